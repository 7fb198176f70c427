/*
 * Runs the world ranking from opening to closing: it asks for the player's rank, then for the page
 * of ranks around it, and draws the answer as rows. A player without a name goes straight to the
 * list. Each list request passes through requestList and sendList and comes back in listAnswered,
 * which either retries, shows an error or fills the page. The buttons feed the same path after a
 * short delay, with listLocked holding off further presses meanwhile. Own-rank and list requests
 * share one attempt counter, which an answer sets back to 0.
 */
#include "online/worldscore_overlay.h"

#include "core/languages.h"
#include "core/options.h"
#include "core/overlay_parts.h"
#include "core/sounds.h"
#include "online/csv.h"
#include "online/name_overlay.h"
#include "online/overlay_parents.h"
#include "online/text_fit.h"
#include "platform/http.h"
#include "platform/numbers.h"
#include "platform/runtime.h"

#include <algorithm>
#include <climits>

namespace online {

using platform::Align;
using platform::Color;
using platform::Easing;
using platform::Group;
using platform::Image;
using platform::PushButtonDef;
using platform::Text;
using platform::TouchEvent;
using platform::Transition;

namespace {

constexpr double kCx = platform::Stage::kWidth / 2, kCy = platform::Stage::kHeight / 2;
// Panel-local places (the panel is 900 by 536, centred on the screen, so the tenth row stands
// clear of its bottom frame).
constexpr double kTitleY = -215, kHeadY = -166, kLineY = -144, kRowGap = 38;
constexpr double kStatusY = 10, kStatusBox = 680, kStatusSize = 55;
constexpr double kListUnlockMs = 330, kButtonDelayMs = 100, kMedalScale = 0.62;
const Color kDarkGrey = Color::hex("#3a3a3a");
const Color kOwnRow = Color::hex("#fabe3b");

/// True when the answer holds a line with text that did not read as a ranking row.
bool hasDamagedOnly(const std::vector<csv::Row>& rows, const std::vector<RankingRow>& read) {
    // One readable row is enough to accept the answer. An answer without any text is not damage
    // either: it counts as an empty page.
    if (!read.empty()) return false;
    for (const csv::Row& r : rows)
        if (!r.empty()) return true;
    return false;
}

/// A text of the column, placed and fitted into it.
void placeInColumn(Text& t, const RankingColumn& col, double y, platform::Measurer& measurer) {
    // Anchor and position must come from the same alignment, so that shrinking keeps the text on
    // its column edge or centre.
    t.setAnchor(col.anchorX(), 0.5);
    t.setPosition(col.x(), y);
    fitToWidth(t, measurer, col.width());
}

}  // namespace

// The anchor matches the edge that x() returns: the name column is left-aligned and gives anchor 0
// at -270, the score column is right-aligned and gives anchor 1 at 340.
double RankingColumn::anchorX() const {
    return align == Align::Left ? 0 : align == Align::Right ? 1 : 0.5;
}

double RankingColumn::x() const {
    return align == Align::Left ? left : align == Align::Right ? right : (left + right) / 2;
}

void registerRankingScenes(platform::SceneManager& scenes) {
    scenes.registerScene("name", [] { return std::make_unique<NameOverlay>(); });
    scenes.registerScene("worldscore", [] { return std::make_unique<WorldScoreOverlay>(); });
}

void WorldScoreOverlay::create(const platform::Params& params) {
    m_options = core::loadOptions(runtime().files());
    m_lang = m_options.getString("language", "en");
    m_username = m_options.getString("username", std::string(noUsername));
    // A missing or unusable saved rank becomes -1, the same value that marks an unknown own rank.
    m_lastSavedWorldRank =
        platform::clampedInt(m_options.getNumber("lastSavedWorldRank", -1), INT_MIN, INT_MAX, -1);
    callingFunction = platform::get(params, "callingFunction").string();
    paramLastSavedWorldRank = platform::wholeParam(params, "paramLastSavedWorldRank", -1);

    if (m_username == noUsername)
        requestList(false, std::nullopt);
    else
        requestOwnRank();

    // callingFunction has to be read before this point, since fromMatch() compares it.
    if (!fromMatch()) core::dimScreen(scope(), view());
    buildPanel();
    // Must follow buildPanel(), which creates the ball that setLoading() moves and starts.
    setLoading(true);
    m_frame = scope().onFrame([this] { onFrame(); });
}

void WorldScoreOverlay::buildPanel() {
    Group& p = view().newGroup();
    p.setPosition(kCx, kCy);
    m_panel = p.ref<Group>();
    Image& back = p.newImage("worldscore-back.png");
    // A finger lifted over the panel instead of a button still has to end the press that the
    // button set is tracking.
    back.setTouchHandler([this](const TouchEvent& e) {
        if (e.phase == TouchEvent::Phase::Ended || e.phase == TouchEvent::Phase::Cancelled)
            m_buttons.touchEnded();
        return true;
    });
    p.newImage("worldscore-title_" + m_lang + ".png").setPosition(0, kTitleY);
    // Heads and columns are paired by index, so a new column needs its caption key here at the
    // same position.
    const char* heads[] = {"wsRank", "wsName", "wsLevels", "wsScore"};
    for (std::size_t i = 0; i < kRankingColumns.size(); ++i) {
        const RankingColumn& col = kRankingColumns[i];
        Text& t = p.newText({.text = core::languages::text(heads[i], m_lang),
                             .size = 39,
                             .align = col.align,
                             .color = kDarkGrey});
        placeInColumn(t, col, kHeadY, runtime().stage().measurer());
    }
    platform::Rect& line = p.newRect({.w = 760, .h = 3, .fill = kDarkGrey});
    line.setPosition(-20, kLineY);

    Text& status = p.newText({.text = core::languages::text("wsLoading", m_lang),
                              .size = kStatusSize,
                              .boxWidth = kStatusBox,
                              .align = Align::Center,
                              .color = kDarkGrey});
    status.setPosition(0, kStatusY);
    m_statusText = status.ref<Text>();
    m_status = "wsLoading";
    m_ball = std::make_unique<RockingBall>(scope(), p, 0, kStatusY);
    buildButtons(p);

    scope().from(p, {.xScale = 0.8, .yScale = 0.8, .timeMs = 1000, .easing = Easing::OutElastic});
    scope().from(p, {.alpha = 0, .timeMs = 500, .easing = Easing::OutExpo});
}

void WorldScoreOverlay::buildButtons(Group& panel) {
    auto add = [&](const char* image, const char* pressed, double x, double y,
                   std::function<void()> act) -> Group& {
        return m_buttons.add(
            panel,
            PushButtonDef{
                .image = image, .pressedImage = pressed, .x = x, .y = y, .onAct = std::move(act)});
    };
    add("button-x-small.png", "button-x-small-over.png", 405, -215, [this] { closePressed(); });
    add("button-top10.png", "button-top10-over.png", -390, -215, [this] { topPressed(); });
    Group& up =
        add("button-up-big.png", "button-up-big-over.png", 395, -40, [this] { pagePressed(-10); });
    Group& down = add("button-down-big.png", "button-down-big-over.png", 395, 130,
                      [this] { pagePressed(10); });
    // Both arrows stay hidden until a list answer decides about them; pagePressed() also refuses
    // an arrow that is not visible.
    up.isVisible = down.isVisible = false;
    m_up = up.ref<Group>();
    m_down = down.ref<Group>();
}

// Each call counts as an attempt, the automatic retry included: a first failure leaves the count
// at 1 and is retried, a second leaves it at 2 and ends in the error line.
void WorldScoreOverlay::requestOwnRank() {
    ++rankAttempts;
    m_requests.push_back(
        sendRequest(runtime(), online::ownRank(m_username),
                    scope().guard([this](const ScoreAnswer& a) { ownRankAnswered(a); })));
}

// Three outcomes: a failure is retried or reported, an answer without a whole number is reported,
// and a rank is stored and picks the page to load. A list the player chose in the meantime keeps
// the status line and the page in every case.
void WorldScoreOverlay::ownRankAnswered(const ScoreAnswer& answer) {
    if (answer.kind == ScoreAnswer::Kind::Failed) {
        if (retriesAfter(rankAttempts)) {
            scope().after(retryDelayMs, [this] { requestOwnRank(); });
            return;
        }
        // Once the player has asked for the top list, the status line is that list's.
        if (m_listChosen) return;
        setStatus("wsENoConnection");
        m_ball->stop();
        return;
    }
    rankAttempts = 0;
    const auto rank =
        answer.kind == ScoreAnswer::Kind::Body ? readWholeNumber(answer.body) : std::nullopt;
    if (!rank) {
        if (m_listChosen) return;
        setStatus("wsENoLoad2");
        setLoading(false);
        return;
    }
    ownRank = *rank;
    if (!m_listChosen) requestList(false, std::nullopt);
    // Independent of the list shown: the medals also appear when the player has already switched
    // to the top list.
    if (ownRank == 1) showMedals();
}

// The chosen page is stored before the request leaves, because listAnswered() reads pageFrom and
// pageTo to pick arrows and rows. Whether a list was requested before is taken from pageFrom, so
// chooseList() has to run before the assignment.
void WorldScoreOverlay::requestList(bool topButton, std::optional<RankRange> range) {
    const ListChoice choice = chooseList(topButton, range, pageFrom.has_value(), ownRank);
    pageFrom = choice.page.from;
    pageTo = choice.page.to;
    sendList(choice);
}

void WorldScoreOverlay::sendList(const ListChoice& choice) {
    if (m_listRequest) runtime().http().cancel(*m_listRequest);
    m_listRetry.cancel();
    ++rankAttempts;
    // The choice is captured by value, so a retry asks for the same page again.
    m_listRequest = sendRequest(
        runtime(), listRequest(choice),
        scope().guard([this, choice](const ScoreAnswer& a) { listAnswered(a, choice); }));
    m_requests.push_back(*m_listRequest);
}

void WorldScoreOverlay::listAnswered(const ScoreAnswer& answer, const ListChoice& choice) {
    m_listRequest.reset();
    // Runs for a failure too, so the buttons work again during the wait for the retry; a press
    // then replaces that retry through sendList().
    unlockLater();
    if (answer.kind == ScoreAnswer::Kind::Failed) {
        if (retriesAfter(rankAttempts)) {
            m_listRetry = scope().after(retryDelayMs, [this, choice] { sendList(choice); });
            return;
        }
        // The count is not reset here, so later requests get no automatic retry until one of them
        // is answered.
        setStatus("wsENoConnection");
        setLoading(false);
        return;
    }
    rankAttempts = 0;
    if (answer.kind == ScoreAnswer::Kind::NoFile) {
        setStatus("wsENoLoad");
        setLoading(false);
        return;
    }
    const std::vector<csv::Row> raw = csv::parse(answer.body, '\t', false);
    const std::vector<RankingRow> rows = rankingRows(raw);
    if (hasDamagedOnly(raw, rows)) {
        setStatus("wsENoLoad");
        setLoading(false);
        return;
    }
    // An empty page has no first row to read, hence the rank 0. With no rows, pageArrows() shows
    // the up arrow only.
    setArrows(pageArrows(rows.size(), rows.empty() ? 0 : rows.front().rank, *pageFrom));
    setLoading(false);
    showRows(rows);
}

// Expects the old rows to be cleared already, as the buttons do before they send; it only appends
// to list and m_rows.
void WorldScoreOverlay::showRows(const std::vector<RankingRow>& rows) {
    Group* panel = m_panel.get();
    if (!panel) return;
    int k = 0;
    for (const RankingRow& r : pageRows(rows, *pageFrom, *pageTo)) {
        ++k;
        list.push_back(r);
        // Compared with the full name, since the caption drawn in the row may be cut.
        const bool own = r.name == m_username;
        // Row centres lie 38 apart, half a gap below the line plus 4: the first row is at -144 + 4
        // + 19 = -121, the tenth at 221.
        const double y = kLineY + 4 + kRowGap * (k - 0.5);
        const std::string cells[] = {std::to_string(r.rank), cutCaption(r.name), r.levels, r.score};
        ShownRow shown;
        for (std::size_t i = 0; i < kRankingColumns.size(); ++i) {
            const RankingColumn& col = kRankingColumns[i];
            Text& t = panel->newText({.text = cells[i],
                                      .size = 39,
                                      .align = col.align,
                                      .color = own ? kOwnRow : kDarkGrey});
            placeInColumn(t, col, y, runtime().stage().measurer());
            const double delay = 30.0 * k;
            // The fitted scale is set before this, as the animation grows the text from 0.1 to the
            // scale it already has.
            scope().from(t, {.xScale = 0.1,
                             .yScale = 0.1,
                             .alpha = 0,
                             .timeMs = 500,
                             .delayMs = delay,
                             .easing = Easing::OutExpo});
            // The pulse waits for the entrance to end: in row 3 the delay is 90, the entrance ends
            // at 590 and the pulse starts at 600 ms. The text is held by reference because
            // clearList() may remove it before then.
            if (own)
                scope().after(delay + 510, [this, ref = t.ref<Text>()] {
                    if (Text* text = ref.get()) pulse(*text, true);
                });
            shown.texts[i] = t.ref<Text>();
        }
        m_rows.push_back(std::move(shown));
    }
}

// Each fade starts the opposite one when it completes, so the alpha swings between 0.9 and 1 until
// the text is gone.
void WorldScoreOverlay::pulse(Text& text, bool down) {
    scope().to(text, {.alpha = down ? 0.9 : 1.0,
                      .timeMs = 400,
                      .onComplete = [this, ref = text.ref<Text>(), down] {
                          if (Text* t = ref.get()) pulse(*t, !down);
                      }});
}

void WorldScoreOverlay::showMedals() {
    Group* panel = m_panel.get();
    if (!panel) return;
    for (double x : {-255.0, 255.0}) {
        Image& medal = panel->newImage("medal-worldmaster.png");
        // Drawn smaller, so that the ribbon stays clear of the column heads below.
        medal.setScale(kMedalScale);
        medal.setPosition(x, kTitleY - 10);
        const bool left = x < 0;
        scope().from(medal, {.xScale = 3 * kMedalScale,
                             .yScale = 3 * kMedalScale,
                             .alpha = 0,
                             .timeMs = 800,
                             .delayMs = 30,
                             .easing = Easing::InExpo,
                             .onComplete = [this, left] {
                                 // Both medals land together; only the left one triggers the sound
                                 // and the shake, so they happen once.
                                 if (!left) return;
                                 core::playSound(core::Sound::medal, fxOn());
                                 shakeCounter = 10;
                             }});
        m_medals.push_back(medal.ref<Image>());
    }
}

void WorldScoreOverlay::setLoading(bool on) {
    if (on) {
        setStatus("wsLoading");
        // Beside the text as drawn, not its wrapping box.
        const double w =
            runtime()
                .stage()
                .measurer()
                .textSize(core::languages::text("wsLoading", m_lang), "Mecha", kStatusSize, 0)
                .w;
        // The ball sits 40 left of the centred text: a width of 300 puts it at -190. Text wider
        // than the box counts as 680.
        if (Image* ball = m_ball->image()) ball->x = -std::min(w, kStatusBox) / 2 - 40;
        m_ball->start();
        return;
    }
    m_ball->stop();
    // Only the loading text is hidden. An error set just before stays visible, so callers set the
    // error first and then stop loading.
    if (m_status && std::string_view(m_status) == "wsLoading") setStatus(nullptr);
}

// Keeps the pointer, not a copy, so the key must outlive the overlay; the callers pass string
// literals. Null hides the line.
void WorldScoreOverlay::setStatus(const char* key) {
    m_status = key;
    Text* status = m_statusText.get();
    if (!status) return;
    status->isVisible = key != nullptr;
    if (key) status->setText(core::languages::text(key, m_lang));
}

void WorldScoreOverlay::unlockLater() {
    scope().after(kListUnlockMs, [this] { listLocked = false; });
}

void WorldScoreOverlay::clearList() {
    for (ShownRow& r : m_rows)
        for (auto& t : r.texts)
            if (Text* text = t.get()) text->removeSelf();
    m_rows.clear();
    list.clear();
}

void WorldScoreOverlay::topPressed() {
    if (listLocked || m_closing) return;
    core::playSound(core::Sound::tipped1, fxOn());
    clearList();
    setLoading(true);
    listLocked = true;
    // From now on a late own-rank answer no longer replaces this list with the player's page.
    m_listChosen = true;
    scope().after(kButtonDelayMs, [this] { requestList(true, std::nullopt); });
}

void WorldScoreOverlay::pagePressed(int delta) {
    Group* arrow = (delta < 0 ? m_up : m_down).get();
    if (listLocked || m_closing || !arrow || !arrow->isVisible || !pageFrom) return;
    listLocked = true;
    core::playSound(core::Sound::tipped1, fxOn());
    clearList();
    setLoading(true);
    // The range may start below 1: from page 5 to 14 the up arrow gives -5 to 4, which
    // chooseList() turns into 1 to 10.
    const RankRange range{*pageFrom + delta, *pageTo + delta};
    scope().after(kButtonDelayMs, [this, range] { requestList(false, range); });
}

void WorldScoreOverlay::closePressed() {
    if (m_closing) return;
    m_closing = true;
    core::playSound(core::Sound::tipped1, fxOn());
    runtime().scenes().hideOverlay(Transition::fade(fromMatch() ? 10 : 400));
}

void WorldScoreOverlay::setArrows(PageArrows arrows) {
    if (Group* up = m_up.get()) up->isVisible = arrows.up;
    if (Group* down = m_down.get()) down->isVisible = arrows.down;
}

// The counter falls by one per frame. From 10 down to 2 the panel is offset at random within a
// shrinking bound; at 1 and 0 it returns to the centre, and below 0 nothing happens.
void WorldScoreOverlay::onFrame() {
    Group* panel = m_panel.get();
    if (!panel || shakeCounter < 0) return;
    if (shakeCounter > 1) {
        const int b = runtime().random(1, shakeCounter);
        const int dx = runtime().random(-b, b);
        const int dy = runtime().random(-b, b);
        panel->setPosition(kCx + dx, kCy + dy);
    } else {
        panel->setPosition(kCx, kCy);
    }
    --shakeCounter;
}

void WorldScoreOverlay::willHide() {
    if (Group* p = m_panel.get()) core::shrinkAway(scope(), *p);
}

// Requests are cancelled before the parent takes over. After a match it receives the fresh rank,
// or the saved one if none arrived.
void WorldScoreOverlay::didHide() {
    for (platform::RequestId id : m_requests) runtime().http().cancel(id);
    m_requests.clear();
    if (fromMatch()) {
        if (auto* match = dynamic_cast<GameOverReturn*>(parentScene()))
            match->goFromWorldScoreToGameOver(ownRank != -1 ? ownRank : m_lastSavedWorldRank,
                                              paramLastSavedWorldRank);
    } else if (auto* menu = dynamic_cast<TitleParent*>(parentScene())) {
        menu->toTitleScreen();
    }
}

void WorldScoreOverlay::destroy() {
    for (platform::RequestId id : m_requests) runtime().http().cancel(id);
    m_requests.clear();
    m_frame.cancel();
}

// Reports an unset page or a hidden status as null, and marks own rows by the same name comparison
// as showRows().
platform::Json WorldScoreOverlay::state() const {
    platform::Json s = platform::Json::object();
    s.set("callingFunction", callingFunction);
    s.set("ownRank", ownRank);
    s.set("pageFrom", pageFrom ? platform::Json(*pageFrom) : platform::Json());
    s.set("pageTo", pageTo ? platform::Json(*pageTo) : platform::Json());
    s.set("listLocked", listLocked);
    s.set("rankAttempts", rankAttempts);
    s.set("shakeCounter", shakeCounter);
    s.set("status", m_status ? platform::Json(m_status) : platform::Json());
    platform::Json rows = platform::Json::array();
    for (const RankingRow& r : list) {
        platform::Json row = platform::Json::object();
        row.set("rank", r.rank);
        row.set("name", r.name);
        row.set("levels", r.levels);
        row.set("score", r.score);
        row.set("own", r.name == m_username);
        rows.push(std::move(row));
    }
    s.set("list", std::move(rows));
    const Group* up = m_up.get();
    const Group* down = m_down.get();
    s.set("pageUp", up && up->isVisible);
    s.set("pageDown", down && down->isVisible);
    return s;
}

}  // namespace online
