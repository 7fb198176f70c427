/*
 * Runs the screen after a match: it records the result, uploads the score, shows the world rank
 * that comes back and leads on to the next scene. create() records the match before didShow()
 * starts the upload, whose outcome arrives in uploadFailed() or uploadEnded() and ends in the
 * retry face or in showRank(). A showing with paramFinal set skips recording and upload and starts
 * with the rank known. The exits go through leave(), which notes the choice in exitChoice for
 * didHide() to pass to the parent scene.
 */
#include "online/gameover_overlay.h"
#include "online/worldscore_overlay.h"

#include "core/languages.h"
#include "core/options.h"
#include "core/sounds.h"
#include "online/overlay_parents.h"
#include "online/text_fit.h"
#include "platform/numbers.h"
#include "platform/runtime.h"

#include <algorithm>
#include <climits>

namespace online {

using platform::Params;
using platform::Text;

using platform::Transition;

namespace {

/// A whole number from a record's double, held to int's range.
int whole(double v, int fallback) {
    return platform::clampedInt(v, INT_MIN, INT_MAX, fallback);
}

const char* buttonName(GameOverOverlay::RankButton b) {
    using B = GameOverOverlay::RankButton;
    // There is no default label, so a compiler can warn when a new enumerator has no name here;
    // the empty string is for values outside the enumeration.
    switch (b) {
    case B::Uploading:
        return "uploading";
    case B::Skipped:
        return "skipped";
    case B::Ranked:
        return "ranked";
    case B::NotRanked:
        return "notRanked";
    case B::Retry:
        return "retry";
    }
    return "";
}

}  // namespace

void registerScenes(platform::SceneManager& scenes) {
    scenes.registerScene("gameover", [] { return std::make_unique<GameOverOverlay>(); });
    registerRankingScenes(scenes);
}

// Scores and counts below zero are raised to 0 and the level to at least 1, so a paramLevel of -3
// becomes 1. Balls and the two ranks are taken as they come, and -1 stands for a last saved rank
// that wasn't passed.
GameOverParams GameOverParams::from(const Params& p) {
    GameOverParams g;
    g.paramScore = std::max(0, platform::wholeParam(p, "paramScore", 0));
    g.paramBalls = platform::wholeParam(p, "paramBalls", 0);
    g.paramLevel = std::max(1, platform::wholeParam(p, "paramLevel", 1));
    g.paramGoals = std::max(0, platform::wholeParam(p, "paramGoals", 0));
    g.paramCoins = std::max(0, platform::wholeParam(p, "paramCoins", 0));
    g.paramBoosts = std::max(0, platform::wholeParam(p, "paramBoosts", 0));
    g.paramLevelsCompleted = std::max(0, platform::wholeParam(p, "paramLevelsCompleted", 0));
    g.paramFinal = platform::get(p, "paramFinal").boolean(false);
    g.paramRank = platform::wholeParam(p, "paramRank", 0);
    g.paramLastSavedWorldRank = platform::wholeParam(p, "paramLastSavedWorldRank", -1);
    return g;
}

GameOverOverlay::~GameOverOverlay() = default;

// Timers started here are kept in m_timers so that willHide() can cancel them together.
void GameOverOverlay::after(double ms, std::function<void()> fn) {
    m_timers.push_back(scope().after(ms, std::move(fn)));
}

void GameOverOverlay::create(const Params& params) {
    m_params = GameOverParams::from(params);
    m_options = core::loadOptions(runtime().files());
    m_lang = m_options.getString("language");
    m_fxOn = m_options.getString("fxOn");

    // The rank to compare with. The final showing takes it from the parameters, because showRank()
    // has saved the record again by the time a rank is known.
    previousWorldRank = m_params.paramFinal
                            ? m_params.paramLastSavedWorldRank
                            : whole(m_options.getNumber("lastSavedWorldRank", -1), -1);
    m_options.set("boosts", m_params.paramBoosts);
    // Must be read before recordMatch() adds the match's coins: with 100 on record and 5 earned,
    // m_oldCoins stays 100 while the record goes to 105.
    m_oldCoins = whole(m_options.getNumber("coins"), 0);

    if (!m_params.paramFinal) core::playGameOverMusic(m_fxOn);
    buildScreen();
    // Skipped with paramFinal set, as is the upload in didShow(), so showing the result again adds
    // no further game or coins to the record.
    if (!m_params.paramFinal) recordMatch();
    startMedals();
    if (m_params.paramFinal) {
        // With rankKnown set, a tap on a face leads straight to the world ranking instead of
        // starting an upload.
        rankKnown = true;
        m_button = RankButton::Ranked;
        showFace(Face::Plain, false);
        startRankCycle();
    }
    startCoins();
    m_frame = scope().onFrame([this] { onFrame(); });
}

void GameOverOverlay::recordMatch() {
    core::OptionsRecord& r = m_options;
    const GameOverParams& p = m_params;
    // An equal score leaves the old entry alone. The four values change together, so they describe
    // one and the same match.
    if (p.paramScore > r.getNumber("HSscore")) {
        r.set("HSscore", p.paramScore);
        r.set("HSlevel", p.paramLevel);
        r.set("HSballs", p.paramBalls);
        r.set("HSGoals", p.paramGoals);
    }
    r.set("totalNoOfGames", r.getNumber("totalNoOfGames") + 1);
    r.set("coins", r.getNumber("coins") + p.paramCoins);
    core::saveData(runtime().files(), r, core::optionsFileName);
    // The second save is made just when the match reached a level above the recorded one.
    if (p.paramLevel > r.getNumber("maxLevel")) {
        r.set("maxLevel", p.paramLevel);
        core::saveData(runtime().files(), r, core::optionsFileName);
    }
}

void GameOverOverlay::didShow() {
    if (!m_params.paramFinal) startUpload();
}

// Used for the upload that follows the showing and again for taps on a face while no rank is
// known. The attempt is counted before the test below, so a skipped upload counts too.
void GameOverOverlay::startUpload() {
    ++uploadAttempts;
    uploadBusy = true;
    m_button = RankButton::Uploading;
    const std::string username = m_options.getString("username");
    // Nothing is sent without a username, or for a score of 0 when the previous rank is 0 as well.
    // The plain face is faded to show this.
    if (username == noUsername || (m_params.paramScore == 0 && previousWorldRank == 0)) {
        uploadBusy = false;
        m_button = RankButton::Skipped;
        if (auto* plain = m_faces[static_cast<std::size_t>(Face::Plain)].get()) plain->alpha = 0.3;
        return;
    }
    const platform::DeviceInfo& device = runtime().device();
    const UploadFields fields{
        .username = username,
        .deviceId = device.uniqueId,
        .password = m_options.getString("password"),
        .score = m_params.paramScore,
        .level = m_params.paramLevel,
        .goalsShot = m_params.paramGoals,
        .levelsCompleted = m_params.paramLevelsCompleted,
        .playerSkin = m_options.getString("playerSkin"),
        .appVersion = device.appVersion,
        .architecture = device.architecture,
        .model = device.model,
        .platformName = device.platformName,
        .uploads = whole(m_options.getNumber("uploads"), 0),
    };
    // Attempts count over the whole showing: only the very first upload retries by itself.
    startScoreUpload(runtime(), scoreUpload(fields), retriesAfter(uploadAttempts),
                     scope().ref<UploadListener>(this));
}

// Keeps uploadAttempts in step with retries made by the upload itself, which don't pass through
// startUpload().
void GameOverOverlay::uploadRetried() {
    ++uploadAttempts;
}

void GameOverOverlay::uploadFailed() {
    uploadBusy = false;
    enterRetryState();
}

void GameOverOverlay::uploadEnded(const ScoreAnswer& answer) {
    uploadBusy = false;
    const auto rank =
        answer.kind == ScoreAnswer::Kind::Body ? readWholeNumber(answer.body) : std::nullopt;
    // This tests whether a number was read, not its value: an answer of 0 goes on to showRank() as
    // "not ranked", while an error or an unreadable body leads to the retry face.
    if (!rank) return enterRetryState();
    showRank(*rank);
}

// rankKnown stays false here, so the next tap on a face uploads again.
void GameOverOverlay::enterRetryState() {
    m_button = RankButton::Retry;
    showFace(Face::Plain, false);
    showFace(Face::Retry, true);
    core::playSound(core::Sound::denied, m_fxOn);
}

void GameOverOverlay::showRank(int rank) {
    showFace(Face::Plain, false);
    showFace(Face::Rank, true);
    // Positive when the player climbed, since a smaller rank is better: from 120 to 100 gives 20,
    // from 100 to 130 gives -30.
    const int d = previousWorldRank - rank;
    core::playSound(d > 0    ? core::Sound::crowdCheerALot
                    : d == 0 ? core::Sound::crowdClapMedium2
                             : core::Sound::crowdCheerVeryFew,
                    m_fxOn);
    Text* text = m_rankText.get();
    // Rank 0 returns early: rankKnown stays false, nothing is saved, and taps on the rank face are
    // ignored from here on.
    if (rank == 0) {
        m_button = RankButton::NotRanked;
        m_rankTapsIgnored = true;
        // A text's size is fixed when it is made: the smaller one takes its place in the
        // face's slot, under the face's own words, shrunk where the language makes it longer.
        if (text) {
            platform::Text& small =
                view().newText({.text = core::languages::text("tryHarder", m_lang),
                                .size = 29,
                                .align = platform::Align::Center});
            // The old text's position is copied before the text is removed.
            small.setPosition(text->x, text->y);
            fitToWidth(small, runtime().stage().measurer(), rankSlotWidth);
            text->removeSelf();
            m_rankText = small.ref<platform::Text>();
        }
        return;
    }
    m_button = RankButton::Ranked;
    rankKnown = true;
    m_lastRank = rank;
    if (text) {
        text->setText(std::to_string(rank));
        text->isVisible = true;
    }
    if (Text* c = m_changeText.get()) c->setText(changeText(d));
    startRankCycle();
    // previousWorldRank keeps its old value, so the world ranking opened from here is still given
    // the rank from before this one.
    recordRank(m_options, rank);
    core::saveData(runtime().files(), m_options, core::optionsFileName);
}

// Only the plus sign has to be added, as to_string writes the minus itself: 20 gives "+20", 0
// gives "0" and -30 gives "-30".
std::string GameOverOverlay::changeText(int change) const {
    return (change > 0 ? "+" : "") + std::to_string(change);
}

// Taps are dropped once an exit is chosen, while the level grid is open or while an upload runs.
// After that a known rank opens the world ranking; otherwise the faces go back to the plain one
// and a new upload starts.
void GameOverOverlay::onFaceTap(Face face) {
    if (!exitChoice.empty() || m_levelGridOpen) return;
    if (face == Face::Rank && m_rankTapsIgnored) return;
    if (uploadBusy) return;
    if (rankKnown) {
        core::playSound(core::Sound::tipped1, m_fxOn);
        leave("toWorldScore", Transition::fade(10));
        return;
    }
    for (Face f : {Face::Retry, Face::Rank, Face::Up, Face::Down}) showFace(f, false);
    showFace(Face::Plain, true);
    startUpload();
}

void GameOverOverlay::onMainMenu() {
    if (!exitChoice.empty() || m_levelGridOpen) return;
    core::stopMusic();
    core::playSound(core::Sound::tipped1, m_fxOn);
    pauseMatchPhysics();
    leave("toMainMenu", Transition::fade(400));
}

void GameOverOverlay::onRetryButton() {
    if (!exitChoice.empty() || m_levelGridOpen) return;
    core::playSound(core::Sound::tipped1, m_fxOn);
    m_levelGridOpen = true;
    m_grid = std::make_unique<core::LevelGrid>(
        view(), scope(),
        core::LevelGridDef{.lang = m_lang,
                           .maxLevel = whole(m_options.getNumber("maxLevel"), 0),
                           .onLevel = [this](int level) { onGridLevel(level); },
                           .onClose = [this] { onGridClose(); }});
}

// The grid is removed at once, but m_levelGridOpen stays true for another 500 ms, so the buttons
// beneath don't react in that time. The lock also stops a second close or a level choice
// meanwhile.
void GameOverOverlay::onGridClose() {
    if (m_levelGridLocked) return;
    core::playSound(core::Sound::tipped1, m_fxOn);
    m_levelGridLocked = true;
    m_grid->remove();
    scope().after(500, [this] {
        m_levelGridOpen = false;
        m_levelGridLocked = false;
    });
}

void GameOverOverlay::onGridLevel(int level) {
    // Setting the lock keeps a second tap on a level, or on close, from acting while the overlay
    // fades out.
    if (m_levelGridLocked || !exitChoice.empty()) return;
    m_levelGridLocked = true;
    core::stopMusic();
    core::playSound(core::Sound::whistleStart, m_fxOn);
    chosenStartLevel = level;
    pauseMatchPhysics();
    leave("restartFromGameOver", Transition::crossFade(400));
}

void GameOverOverlay::leave(const std::string& choice, Transition t) {
    // Set before hiding starts: a non-empty choice blocks further taps during the fade, and
    // didHide() reads it to pick the parent's call.
    exitChoice = choice;
    runtime().scenes().hideOverlay(t);
}

void GameOverOverlay::pauseMatchPhysics() {
    if (auto* match = dynamic_cast<GameOverParent*>(parentScene())) match->pauseMatchPhysics();
}

// Pending timers are dropped as the fade begins, so their steps don't run on a screen that is
// leaving; the cycle tween goes on until didHide().
void GameOverOverlay::willHide() {
    for (platform::ScopedTimer& t : m_timers) t.cancel();
    m_timers.clear();
    m_counting = false;
}

void GameOverOverlay::didHide() {
    m_cycleTween.cancel();
    auto* match = dynamic_cast<GameOverParent*>(parentScene());
    // Nothing is called when the parent isn't a GameOverParent or when the overlay was hidden
    // without a choice.
    if (!match) return;
    if (exitChoice == "restartFromGameOver") {
        match->restartFromGameOver(std::nullopt, chosenStartLevel);
    } else if (exitChoice == "toMainMenu") {
        match->backToMainMenu();
    } else if (exitChoice == "toWorldScore") {
        match->goToWorldScore(previousWorldRank);
    }
}

void GameOverOverlay::destroy() {
    m_frame.cancel();  // the rest goes with the scope
}

platform::Json GameOverOverlay::state() const {
    platform::Json j = platform::Json::object();
    j.set("paramFinal", m_params.paramFinal);
    j.set("previousWorldRank", previousWorldRank);
    j.set("rankKnown", rankKnown);
    j.set("uploadBusy", uploadBusy);
    j.set("uploadAttempts", uploadAttempts);
    j.set("exitChoice", exitChoice);
    j.set("chosenStartLevel", chosenStartLevel);
    j.set("shakeCounter", shakeCounter);
    j.set("levelGridOpen", m_levelGridOpen);
    j.set("levelGridLocked", m_levelGridLocked);
    j.set("rankButton", buttonName(m_button));
    const platform::Text* rank = m_rankText.get();
    // A rank or change text that is missing or hidden is reported as an empty Json, which tells it
    // apart from a shown one; the coin total is reported whenever its text exists.
    j.set("rankText", rank && rank->isVisible ? platform::Json(rank->text()) : platform::Json());
    const platform::Text* change = m_changeText.get();
    j.set("changeText",
          change && change->isVisible ? platform::Json(change->text()) : platform::Json());
    const platform::Text* total = m_totalText.get();
    j.set("coinTotal", total ? platform::Json(total->text()) : platform::Json());
    return j;
}

}  // namespace online
