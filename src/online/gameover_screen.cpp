// The game-over overlay's screen: the summary, the medals, the coin count, the shake, the
// trembling face and the rank cycle.
#include "core/languages.h"
#include "core/sounds.h"
#include "online/gameover_overlay.h"
#include "platform/runtime.h"

#include <cmath>

namespace online {

using platform::Easing;
using platform::Image;
using platform::Text;
using platform::TouchEvent;

namespace {

constexpr double kCx = platform::Stage::kWidth / 2;
constexpr double kPanelY = platform::Stage::kHeight / 2;
constexpr double kTitleY = 78;
constexpr std::array<double, 3> kSummaryY = {135, 180, 218};
constexpr std::array<double, 3> kSummarySize = {42, 34, 34};
// How far the summary lines move once the coins-won line has gone: 135 becomes 168, 180 becomes
// 213 and 218 becomes 251.
constexpr double kSummaryDrop = 33;
constexpr double kPlusY = 272, kCoinAreaY = 330;
constexpr double kButtonsY = 452, kRetryX = kCx - 152, kMenuX = kCx + 152;
// The number sits right of the globe, under the face's own words.
constexpr double kRankTextX = kCx + 38, kRankTextY = kButtonsY + 13;
// Plates start 120 closer to the middle than they end: the left ones slide from 310 to 190, the
// right ones from 650 to 770.
constexpr double kMedalLeftX = 190, kMedalRightX = 770, kMedalTuck = 120;
constexpr std::array<double, 3> kMedalY = {135, 270, 405};
// When each medal starts to zoom in; plates come at 2400 ms and slide out from 2500 ms.
constexpr std::array<double, 6> kMedalZoomAt = {2700, 2800, 2900, 3000, 3100, 4000};
// Serves as the length of each fade and as the wait before each fade-out, so one full round of the
// rank cycle takes 6000 ms.
constexpr double kCycleFadeMs = 1000;

// Gives the base name that core::langImage combines with the language. A new face needs a case
// here, a place in the loop of buildRankButton and room in m_faces.
const char* faceBase(GameOverOverlay::Face face) {
    using Face = GameOverOverlay::Face;
    switch (face) {
    case Face::Plain:
        return "button-worldrank-1";
    case Face::Retry:
        return "button-worldrank-ttr";
    case Face::Rank:
        return "button-worldrank-2";
    case Face::Up:
        return "button-worldrank-3u";
    case Face::Down:
        return "button-worldrank-3d";
    }
    return "";
}

}  // namespace

// The limits belong to the lower step: 5 coins take 500 ms, 6 and 10 take 800, 11 takes 1000.
// startCoins picks its sound by the same limits, so change both together.
double coinCountMs(int coinsWon) {
    if (coinsWon <= 5) return 500;
    if (coinsWon <= 10) return 800;
    return 1000;
}

// Objects made later lie over earlier ones, so the order of creation here is the order of the
// layers.
void GameOverOverlay::buildScreen() {
    platform::Group& v = view();
    const bool final = m_params.paramFinal;
    buildMedals();  // the plates slide out from under the panel
    v.newImage("gameoverscreen-background.png").setPosition(kCx, kPanelY);
    v.newImage(core::langImage("gameoverscreen-title", m_lang)).setPosition(kCx, kTitleY);

    // The position of each entry picks its height and text size from kSummaryY and kSummarySize,
    // so the three arrays must stay in step.
    const std::array<std::pair<const char*, int>, 3> lines = {
        std::pair{"score", m_params.paramScore}, std::pair{"goalsShot", m_params.paramGoals},
        std::pair{"levelsCompleted", m_params.paramLevelsCompleted}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& [key, value] = lines[i];
        Text& t =
            v.newText({.text = core::languages::text(key, m_lang) + " " + std::to_string(value),
                       .size = kSummarySize[i],
                       .align = platform::Align::Center});
        // A final showing has no coins-won line, so the lines start where moveSummaryDown would
        // have left them.
        t.setPosition(kCx, kSummaryY[i] + (final ? kSummaryDrop : 0));
        m_summary.push_back(t.ref<Text>());
    }

    Text& plus = v.newText({.text = "+" + std::to_string(m_params.paramCoins), .size = 42});
    // The right edge is the fixed point: as the count falls from "+12" to "+9" the text shrinks
    // from the left and keeps its distance from the small coin.
    plus.setAnchor(1, 0.5);
    plus.setPosition(kCx + 10, kPlusY);
    m_plusText = plus.ref<Text>();
    Image& smallCoin = v.newImage("coin-small.png");
    smallCoin.setPosition(kCx + 30, kPlusY);
    m_smallCoin = smallCoin.ref<Image>();
    // Both are hidden rather than left out, so their references are filled in either kind of
    // showing.
    if (final) plus.isVisible = smallCoin.isVisible = false;

    Image& area = v.newImage("gameover-coinarea.png");
    area.setPosition(kCx, kCoinAreaY);
    m_coinArea = area.ref<Image>();
    Image& areaHighlight = v.newImage("gameover-coinarea-hl.png");
    areaHighlight.setPosition(kCx, kCoinAreaY);
    // The highlight lies exactly on the plain area; startCoins and finishCoinCount swap which of
    // the two is visible.
    areaHighlight.isVisible = false;
    m_coinAreaHighlight = areaHighlight.ref<Image>();
    v.newImage("coin.png").setPosition(kCx - 85, kCoinAreaY);
    Text& total = v.newText(
        {.text = std::to_string(m_oldCoins), .size = 42, .align = platform::Align::Center});
    total.setPosition(kCx + 15, kCoinAreaY);
    m_totalText = total.ref<Text>();

    auto button = [&](const char* file, double x, void (GameOverOverlay::*onTap)()) {
        Image& b = v.newImage(file);
        b.setPosition(x, kButtonsY);
        // The handler outlives this function, so it holds its own copies of the overlay pointer
        // and the method to call.
        b.setTouchHandler([this, onTap](const TouchEvent& e) {
            if (e.phase == TouchEvent::Phase::Began) (this->*onTap)();
            return true;
        });
    };
    button("button-retry.png", kRetryX, &GameOverOverlay::onRetryButton);
    buildRankButton();
    button("pause-tomainmenu.png", kMenuX, &GameOverOverlay::onMainMenu);
}

// Stacks all the faces in one place and shows just the plain one; later states are made by
// switching visibility. Each handler passes its own face, which lets onFaceTap treat the rank face
// differently after an unranked answer.
void GameOverOverlay::buildRankButton() {
    platform::Group& v = view();
    for (Face face : {Face::Plain, Face::Retry, Face::Rank, Face::Up, Face::Down}) {
        Image& img = v.newImage(core::langImage(faceBase(face), m_lang));
        img.setPosition(kCx, kButtonsY);
        img.isVisible = face == Face::Plain;
        img.setTouchHandler([this, face](const TouchEvent& e) {
            if (e.phase == TouchEvent::Phase::Began) onFaceTap(face);
            return true;
        });
        m_faces[static_cast<std::size_t>(face)] = img.ref<Image>();
    }
    // The rank and its change share one position above the faces, and the rank cycle fades them in
    // turn.
    Text& rank = v.newText({.size = 40, .align = platform::Align::Center});
    rank.setPosition(kRankTextX, kRankTextY);
    rank.isVisible = false;
    m_rankText = rank.ref<Text>();
    Text& change = v.newText({.size = 35, .align = platform::Align::Center});
    change.setPosition(kRankTextX, kRankTextY);
    change.isVisible = false;
    m_changeText = change.ref<Text>();

    // No upload will fill these texts in a final showing. previousWorldRank must already be set:
    // 120 before and 100 now gives "+20".
    if (m_params.paramFinal) {
        rank.setText(std::to_string(m_params.paramRank));
        change.setText(changeText(previousWorldRank - m_params.paramRank));
    }
}

// Every call puts alpha back to 1, even when hiding, so a dimmed face doesn't stay dim. A face
// whose image is gone is skipped.
void GameOverOverlay::showFace(Face face, bool visible) {
    if (Image* img = m_faces[static_cast<std::size_t>(face)].get()) {
        img->isVisible = visible;
        img->alpha = 1;
    }
}

// Makes plates and sockets only; the medals themselves come in startMedals, after the panel, so
// that they lie on top of it.
void GameOverOverlay::buildMedals() {
    platform::Group& v = view();
    const bool final = m_params.paramFinal;
    for (std::size_t i = 0; i < medalGoals.size(); ++i) {
        // The goals rise from entry to entry, so the first one missed ends the search: 35 goals
        // earn the medals for 10, 20 and 30.
        if (m_params.paramGoals < medalGoals[i]) break;
        Medal m;
        // Medals are added without gaps, so m_medals[index - 1] finds this entry again; the timers
        // in startMedals depend on that.
        m.index = static_cast<int>(i) + 1;
        const bool left = i < 3;
        m.x = left ? kMedalLeftX : kMedalRightX;
        // Three rows a side: the fifth medal has i = 4, which puts it on the right in row 1, at
        // height 270.
        m.y = kMedalY[i % 3];
        // Tucked under the panel until they slide out.
        const double startX = final ? m.x : m.x + (left ? kMedalTuck : -kMedalTuck);
        // The plate is made before the socket, so the socket lies on it. The pairs carry pointers
        // to the references so that the loop can fill them.
        for (auto [ref, file] : {std::pair{&m.plate, "gameover-addonarea.png"},
                                 std::pair{&m.socket, "medal-nomedal.png"}}) {
            Image& img = v.newImage(file);
            img.setPosition(startX, m.y);
            img.isVisible = final;
            *ref = img.ref<Image>();
        }
        m_medals.push_back(std::move(m));
    }
}

// Adds the medal images and, in an ordinary showing, schedules plates, slides and zooms through
// after(), so closing the overlay drops those not yet begun.
void GameOverOverlay::startMedals() {
    // The medals lie over the panel, the plates under it.
    for (Medal& m : m_medals) {
        Image& img = view().newImage(core::langImage(medalNames[m.index - 1], m_lang));
        img.setPosition(m.x, m.y);
        img.isVisible = m_params.paramFinal;
        m.medal = img.ref<Image>();
    }
    if (m_params.paramFinal) return;
    after(2400, [this] {
        for (Medal& m : m_medals)
            for (Image* img : {m.plate.get(), m.socket.get()})
                if (img) img->isVisible = true;
    });
    // The slide ends at 3000 ms, before the first medal lands at 3500: it starts zooming at 2700
    // and takes 800.
    after(2500, [this] {
        for (Medal& m : m_medals)
            for (Image* img : {m.plate.get(), m.socket.get()})
                if (img) scope().to(*img, {.x = m.x, .timeMs = 500, .easing = Easing::OutExpo});
    });
    for (const Medal& m : m_medals) {
        // Only the index goes into the handler, and the image is looked up when the timer fires,
        // so one that has been removed is noticed.
        const int index = m.index;
        after(kMedalZoomAt[index - 1], [this, index] {
            Image* img = m_medals[index - 1].medal.get();
            if (!img) return;
            img->isVisible = true;
            scope().from(*img, {.xScale = 3,
                                .yScale = 3,
                                .alpha = 0,
                                .timeMs = 800,
                                .easing = Easing::InExpo,
                                .onComplete = [this, index] {
                                    core::playSound(core::Sound::medal, m_fxOn);
                                    // Adding instead of assigning lets a medal lengthen a shake
                                    // that is still running. The sixth adds three times as much as
                                    // the others.
                                    shakeCounter += index == 6 ? 30 : 10;
                                }});
        });
    }
}

void GameOverOverlay::startCoins() {
    if (m_params.paramFinal) return;
    const int won = m_params.paramCoins;
    // With nothing won there is no count: the coins-won line fades out from 500 to 1500 ms and the
    // summary starts down at 1000.
    if (won <= 0) {
        for (platform::DisplayObject* o :
             {static_cast<platform::DisplayObject*>(m_plusText.get()),
              static_cast<platform::DisplayObject*>(m_smallCoin.get())})
            if (o) scope().to(*o, {.alpha = 0, .timeMs = 1000, .delayMs = 500});
        moveSummaryDown(1000);
        return;
    }
    after(2000, [this, won] {
        // The length must be set before m_counting, because onFrame divides by it. For 7 coins the
        // count runs from 2000 to 2800 ms.
        m_countMs = coinCountMs(won);
        core::playSound(won <= 5    ? core::Sound::spendcoinsShort
                        : won <= 10 ? core::Sound::multiplier5
                                    : core::Sound::spendcoins,
                        m_fxOn);
        m_counting = true;
        m_countStart = runtime().now();
        if (Image* a = m_coinArea.get()) a->isVisible = false;
        if (Image* a = m_coinAreaHighlight.get()) a->isVisible = true;
        after(m_countMs, [this] { finishCoinCount(); });
    });
}

// Writes the exact end values, since the last counted frame may have stopped short of them.
// Counting is switched off first so that onFrame leaves the texts alone.
void GameOverOverlay::finishCoinCount() {
    m_counting = false;
    if (Text* t = m_plusText.get()) t->setText("+0");
    if (Text* t = m_totalText.get()) t->setText(std::to_string(m_oldCoins + m_params.paramCoins));
    if (Image* a = m_coinArea.get()) a->isVisible = true;
    if (Image* a = m_coinAreaHighlight.get()) a->isVisible = false;
    for (platform::DisplayObject* o : {static_cast<platform::DisplayObject*>(m_plusText.get()),
                                       static_cast<platform::DisplayObject*>(m_smallCoin.get())})
        if (o) scope().to(*o, {.alpha = 0, .timeMs = 1000});
    moveSummaryDown(500);
}

// The target is an absolute height, so calling this twice would not push the lines down further.
void GameOverOverlay::moveSummaryDown(double delayMs) {
    for (std::size_t i = 0; i < m_summary.size(); ++i) {
        if (Text* t = m_summary[i].get())
            scope().to(*t, {.y = kSummaryY[i] + kSummaryDrop,
                            .timeMs = 1000,
                            .delayMs = delayMs,
                            .easing = Easing::OutExpo});
    }
}

void GameOverOverlay::onFrame() {
    if (m_counting) {
        // The share of the time gone by, capped at 1 for a frame that comes before the finishing
        // timer. With 40 coins owned, 7 won and half the time gone, the texts read "+3" and 43.
        const double t = std::min(1.0, (runtime().now() - m_countStart) / m_countMs);
        const double won = m_params.paramCoins;
        // The whole part of each counted value: the fraction is cut off.
        if (Text* p = m_plusText.get())
            p->setText("+" + std::to_string(static_cast<int>(std::floor(won * (1 - t)))));
        if (Text* c = m_totalText.get())
            c->setText(std::to_string(m_oldCoins + static_cast<int>(std::floor(won * t))));
    }
    if (!m_params.paramFinal) shake();
    tremble();
}

// The counter is both the time left, in frames, and the largest possible offset, so a shake
// weakens as it runs. From 9 it moves the view for eight frames, until the counter is 1.
void GameOverOverlay::shake() {
    if (shakeCounter > 1) {
        // One draw a statement: the order of the draws is part of the replay.
        const int bound = runtime().random(1, shakeCounter);
        const int dx = runtime().random(-bound, bound);
        const int dy = runtime().random(-bound, bound);
        view().setPosition(dx, dy);
        --shakeCounter;
    } else if (shakeCounter >= 0) {
        // Reached at 1 and at 0. The counter then rests at -1, and the view is left alone until a
        // medal adds to it.
        view().setPosition(0, 0);
        --shakeCounter;
    }
}

void GameOverOverlay::tremble() {
    Image* plain = m_faces[static_cast<std::size_t>(Face::Plain)].get();
    if (!plain) return;
    // The first frame after an upload ends brings the face back to its exact place and angle.
    if (!uploadBusy) {
        plain->setPosition(kCx, kButtonsY);
        plain->rotation = 0;
        return;
    }
    // The bound is drawn anew each frame, so the offset is at most 4 either way and often less.
    // These draws happen only during an upload.
    const int bound = runtime().random(1, 4);
    const int dx = runtime().random(-bound, bound);
    const int dy = runtime().random(-bound, bound);
    const int angle = runtime().random(-2, 2);
    plain->setPosition(kCx + dx, kButtonsY + dy);
    plain->rotation = angle;
}

// Entered from create in a final showing and from showRank after an answer, each with its own
// source for the new rank. A climb shows the up face, a drop the down face.
void GameOverOverlay::startRankCycle() {
    const int change = m_params.paramFinal ? previousWorldRank - m_params.paramRank
                                           : previousWorldRank - m_lastRank;
    showFace(Face::Rank, true);
    if (Text* r = m_rankText.get()) {
        r->isVisible = true;
        r->alpha = 1;
    }
    // -1 means there is no earlier rank to compare with, so a change would have no meaning.
    if (previousWorldRank == -1 || change == 0) return;  // the rank simply stays
    m_cycleFace = change > 0 ? Face::Up : Face::Down;
    rankCycleStep(1);
}

// Each step starts one fade whose completion calls the next step, and step 4 leads back to 1. The
// round goes on until didHide cancels the tween or one of the texts is gone.
void GameOverOverlay::rankCycleStep(int step) {
    Text* rank = m_rankText.get();
    Text* change = m_changeText.get();
    if (!rank || !change) return;
    auto fade = [this](Text& t, double to, double delayMs, int next) {
        m_cycleTween = scope().to(t, {.alpha = to,
                                      .timeMs = kCycleFadeMs,
                                      .delayMs = delayMs,
                                      .easing = Easing::OutQuart,
                                      .onComplete = [this, next] { rankCycleStep(next); }});
    };
    switch (step) {
    case 1:  // the rank shows; after a second it fades out
        fade(*rank, 0, kCycleFadeMs, 2);
        break;
    case 2:  // the change face and its text come in
        // The faces switch at once and only the texts fade, which is why the rank must be fully
        // out before this step.
        showFace(Face::Rank, false);
        showFace(m_cycleFace, true);
        change->isVisible = true;
        change->alpha = 0;
        fade(*change, 1, 0, 3);
        break;
    case 3:
        fade(*change, 0, kCycleFadeMs, 4);
        break;
    // Both change faces are hidden, so this step needn't know which of them was shown.
    default:  // back to the rank
        showFace(Face::Up, false);
        showFace(Face::Down, false);
        showFace(Face::Rank, true);
        fade(*rank, 1, 0, 1);
        break;
    }
}

}  // namespace online
