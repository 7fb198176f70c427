/*
 * Drives the sound module through a recording audio backend and checks what reaches it: which
 * effects play, which are dropped by their throttle window, and how the one music channel starts,
 * fades and stops. The fixture writes a file for each catalogue entry, builds a loop on that
 * folder, attaches the backend to the loop's runtime and only then loads the sounds. Tests call
 * the core functions, move time on with runFor and read the result from the backend. The module
 * keeps its loaded sounds and throttle flags outside the fixture, so the last tests cover loading
 * twice and outliving the runtime.
 */
#include "core/sounds.h"
#include "platform/headless/headless_env.h"
#include "media_loop.h"
#include "platform/headless/recording_audio.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace sounds_test {

using core::Sound;
using core::SoundKind;

namespace {

/// The catalogue loaded from a folder of stand-in files, through the recording backend.
struct SoundsTest : ::testing::Test {
    // Members are destroyed in reverse order, so the loop and its runtime go first, while the
    // backend and the folder they were given still exist. Keep the loop last.
    media_test::TempDir assets;
    platform::RecordingAudio audio;
    std::unique_ptr<media_test::Loop> loop;

    void SetUp() override { load({}); }

    // Takes file paths as the catalogue spells them, such as "sounds/title.ogg". SetUp has already
    // loaded the full set, so a test calling this again replaces both the files and the runtime.
    void load(const std::set<std::string>& missingFiles) {
        // Without this, a second load would still find the files written by the first, and none
        // would be missing.
        std::filesystem::remove_all(assets.path / "sounds");
        std::filesystem::create_directories(assets.path / "sounds");
        for (const auto& e : core::soundCatalogue()) {
            if (missingFiles.count(e.file) == 0) std::ofstream(assets.path / e.file) << "RIFF";
        }
        platform::Services services;
        services.audio = &audio;
        services.assetsDir = assets.path.string();
        // On a repeated load the assignment destroys the previous loop here, before the backend is
        // attached to the new runtime and the sounds are loaded into it.
        loop = std::make_unique<media_test::Loop>(std::move(services));
        audio.attach(*loop->runtime);
        core::loadSounds(*loop->runtime);
    }
    // Taking the sounds also empties the record, so each call gives only what played since the one
    // before.
    std::vector<std::string> played() { return core::soundNames(audio.takeSounds()); }
    void runFor(double ms) { loop->runFor(ms); }
};

using Names = std::vector<std::string>;

TEST(SoundCatalogue, HoldsEveryEntryInEnumOrder) {
    const auto& catalogue = core::soundCatalogue();
    ASSERT_EQ(catalogue.size(), 53u);
    std::set<std::string> names, files, throttled;
    int effects = 0;
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const auto& e = catalogue[i];
        // Handles are looked up by the enum's value, so the table must follow it.
        EXPECT_EQ(static_cast<std::size_t>(e.sound), i) << e.name;
        // insert reports false for a value already in the set, so a repeated name fails here, and
        // a repeated file on the next line.
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
        EXPECT_TRUE(files.insert(e.file).second) << e.file;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix check.
        EXPECT_EQ(std::string(e.file).rfind("sounds/", 0), 0u) << e.file;
        if (e.kind == SoundKind::Effect) ++effects;
        if (e.throttled) throttled.insert(e.name);
    }
    // The other two of the 53 entries are the music streams.
    EXPECT_EQ(effects, 51);
    EXPECT_EQ(throttled, (std::set<std::string>{"ballHitsGrass", "ballHitsStone", "ballHitsTopPost",
                                                "ballHitsGoalieEasy", "ballHitsGoalieHard",
                                                "ballOrLegHitsGoaliesHead", "playerShootsBallEasy",
                                                "playerShootsBallMedium", "playerShootsBallHard"}));
    EXPECT_STREQ(catalogue.back().file, "sounds/title3.ogg");
}

TEST_F(SoundsTest, LoadsEffectsWholeAndOpensBothStreams) {
    for (const auto& e : core::soundCatalogue()) {
        if (e.kind == SoundKind::Effect) {
            core::playSound(e.sound, "true");
            EXPECT_EQ(played(), Names{e.name});
        }
    }
    // chicken3 is never asked for by the game, but it is there.
    core::playSound(Sound::chicken3, "true");
    // The loop above has just played this one and no time has passed; it sounds again because it
    // is not among the throttled effects.
    EXPECT_EQ(played(), Names{"chicken3"});
    EXPECT_EQ(audio.fileOf(audio.music().stream), "");
    core::playTitleMusic("true");
    EXPECT_EQ(audio.fileOf(audio.music().stream), (assets.path / "sounds/title.ogg").string());
}

TEST_F(SoundsTest, ThrottledEffectPlaysOncePerWindow) {
    core::playSound(Sound::ballHitsTopPost, "true");
    EXPECT_TRUE(core::isThrottleSet(Sound::ballHitsTopPost));
    runFor(50);
    core::playSound(Sound::ballHitsTopPost, "true");  // dropped, not queued
    EXPECT_EQ(played(), Names{"ballHitsTopPost"});
    // Now 120 ms after the first call. The flag was up at 50 ms and must be down here, and the
    // call dropped in between must not have lengthened the window.
    runFor(70);
    EXPECT_FALSE(core::isThrottleSet(Sound::ballHitsTopPost));
    core::playSound(Sound::ballHitsTopPost, "true");
    EXPECT_EQ(played(), Names{"ballHitsTopPost"});
    runFor(200);
    // A call held back instead of dropped would turn up by now.
    EXPECT_EQ(played(), Names{});
}

TEST_F(SoundsTest, WindowsAreCountedPerEffect) {
    core::playSound(Sound::ballHitsGrass, "true");
    core::playSound(Sound::ballHitsStone, "true");
    core::playSound(Sound::ballHitsGrass, "true");
    core::playSound(Sound::playerShootsBallHard, "true");
    // The second ballHitsGrass falls into the window opened by the first, while the other two
    // effects have windows of their own.
    EXPECT_EQ(played(), (Names{"ballHitsGrass", "ballHitsStone", "playerShootsBallHard"}));
    runFor(60);
    // A window opened later ends later.
    core::playSound(Sound::playerShootsBallEasy, "true");
    runFor(60);
    core::playSound(Sound::ballHitsGrass, "true");
    core::playSound(Sound::playerShootsBallEasy, "true");
    // At 120 ms the grass window from 0 has ended, but the one playerShootsBallEasy opened at 60
    // is only 60 ms old, so its second call is dropped.
    EXPECT_EQ(played(), (Names{"playerShootsBallEasy", "ballHitsGrass"}));
}

TEST_F(SoundsTest, UnthrottledEffectsPlayEveryTime) {
    core::playSound(Sound::tipped1, "true");
    core::playSound(Sound::tipped1, "true");
    core::playSound(Sound::headshot, "true");
    core::playSound(Sound::headshot, "true");
    EXPECT_EQ(played(), (Names{"tipped1", "tipped1", "headshot", "headshot"}));
}

TEST_F(SoundsTest, SoundSwitchOtherThanTruePlaysNothingAndSetsNoFlag) {
    // The switch is compared as exact text: other case, a trailing space or "1" all count as off.
    for (const char* fxOn : {"false", "", "TRUE", "true ", "1"}) {
        core::playSound(Sound::ballHitsGrass, fxOn);
        core::playSound(Sound::tipped1, fxOn);
        core::playTitleMusic(fxOn);
        core::playGameOverMusic(fxOn);
        EXPECT_FALSE(core::isThrottleSet(Sound::ballHitsGrass)) << fxOn;
        EXPECT_EQ(played(), Names{}) << fxOn;
        EXPECT_EQ(audio.musicState(), "none") << fxOn;
    }
    // No time has run since the refused calls, so a flag set by any of them would silence this
    // one.
    core::playSound(Sound::ballHitsGrass, "true");
    EXPECT_EQ(played(), Names{"ballHitsGrass"});
}

TEST_F(SoundsTest, MusicStopsAndFadesWhateverTheSwitch) {
    core::playTitleMusic("true");
    // Stopping and fading take no switch, so music can still be ended after sound has been turned
    // off.
    core::stopMusic();
    EXPECT_EQ(audio.musicState(), "none");
    core::playGameOverMusic("true");
    core::fadeOutMusic();
    EXPECT_EQ(audio.musicState(), "fading");
}

TEST_F(SoundsTest, TitleMusicDoesNotRestartWhileTheChannelPlays) {
    // Lowered beforehand, so that the 1.0 expected below shows that starting the music sets the
    // volume itself.
    audio.setVolume(1, 0.25);
    core::playTitleMusic("true");
    const auto& music = audio.music();
    EXPECT_EQ(audio.musicState(), "title");
    EXPECT_EQ(music.volume, 1.0);
    EXPECT_EQ(music.loops, -1);
    EXPECT_EQ(music.fadeInMs, 3000);
    EXPECT_EQ(music.rewinds, 1);
    // Longer than the 3000 ms fade-in, so the second call meets music at full play.
    runFor(5000);
    core::playTitleMusic("true");  // the menu entered again from the shop
    EXPECT_EQ(music.starts, 1);
    EXPECT_EQ(music.rewinds, 1);
}

TEST_F(SoundsTest, TitleMusicTurnedOnAgainStartsFromItsBeginning) {
    core::playTitleMusic("true");
    core::stopMusic();  // the sound button turns sound off
    core::playTitleMusic("true");
    const auto& music = audio.music();
    // Stopping freed the channel, so the same call that does nothing during play now starts,
    // rewinds and fades in afresh.
    EXPECT_EQ(music.starts, 2);
    EXPECT_EQ(music.rewinds, 2);
    EXPECT_EQ(music.fadeInMs, 3000);
    EXPECT_EQ(audio.musicState(), "title");
}

TEST_F(SoundsTest, FadeOutCountsAsPlayingUntilItEnds) {
    core::playTitleMusic("true");
    core::fadeOutMusic();
    EXPECT_EQ(audio.musicState(), "fading");
    // The fade is still running at 1900 ms and over by 2050, so the call between them falls near
    // its end. That call must neither start the music nor cancel the fade.
    runFor(1900);
    core::playTitleMusic("true");  // still fading: nothing starts
    EXPECT_EQ(audio.music().starts, 1);
    EXPECT_EQ(audio.musicState(), "fading");
    runFor(150);
    EXPECT_EQ(audio.musicState(), "none");
    core::playTitleMusic("true");
    EXPECT_EQ(audio.music().starts, 2);
    EXPECT_EQ(audio.musicState(), "title");
}

TEST_F(SoundsTest, GameOverMusicReplacesWhateverPlays) {
    core::playTitleMusic("true");
    audio.setVolume(1, 0.5);
    // Unlike the title music, this does not hold back while the channel is busy.
    core::playGameOverMusic("true");
    EXPECT_EQ(audio.musicState(), "gameover");
    EXPECT_EQ(audio.music().volume, 1.0);
    EXPECT_EQ(audio.music().fadeInMs, 3000);
    EXPECT_EQ(audio.music().loops, -1);
    EXPECT_EQ(audio.music().rewinds, 1);  // only the title music is rewound
}

TEST_F(SoundsTest, SoundThatDidNotLoadPlaysNothingAndSetsNoFlag) {
    // Leaves out one effect and the title stream; ballHitsStone stays as the control that the rest
    // still loads.
    load({"sounds/Ball_Knee_03.ogg", "sounds/title.ogg"});
    core::playSound(Sound::ballHitsGrass, "true");
    // The flag goes up only for an effect that really plays.
    EXPECT_FALSE(core::isThrottleSet(Sound::ballHitsGrass));
    core::playSound(Sound::ballHitsStone, "true");
    EXPECT_EQ(played(), Names{"ballHitsStone"});
    core::playTitleMusic("true");
    EXPECT_EQ(audio.musicState(), "none");
}

TEST_F(SoundsTest, LoadingAgainStartsWithClearFlags) {
    core::playSound(Sound::ballHitsGrass, "true");
    // Also empties the record. The backend is shared by both loads, so this play would otherwise
    // show up in the last check as well.
    EXPECT_EQ(played(), Names{"ballHitsGrass"});
    load({});
    // No time has run, so only the new load can have cleared the flag.
    EXPECT_FALSE(core::isThrottleSet(Sound::ballHitsGrass));
    core::playSound(Sound::ballHitsGrass, "true");
    EXPECT_EQ(played(), Names{"ballHitsGrass"});
}

// Does without the fixture, because the runtime has to die in the middle of the test while the
// module's own state lives on.
TEST(SoundsAfterTheirRuntime, PlayNothingOnceTheRuntimeIsGone) {
    {
        platform::HeadlessEnv env;
        core::loadSounds(env.runtime());
        core::playSound(core::Sound::ballHitsGrass, "true");  // leaves a throttle timer behind
    }
    // The module still holds what it loaded; nothing of it may reach the runtime now.
    core::playSound(core::Sound::tipped1, "true");
    // A throttled effect as well as the plain one above, since playing it would also need a timer
    // from the runtime.
    core::playSound(core::Sound::ballHitsStone, "true");
    core::playTitleMusic("true");
    core::fadeOutMusic();
    core::stopMusic();
    // There is no backend left to ask, so the test passes by getting through the calls above
    // without a crash.
    SUCCEED();
}

}  // namespace

}  // namespace sounds_test
