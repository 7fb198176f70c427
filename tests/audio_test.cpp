/*
 * Checks two audio back ends against the same contract: RecordingAudio, which logs what was asked
 * of it and fades on the loop's virtual clock, and SdlAudio, which drives SDL_mixer in real time.
 * Both fixtures build a loop around the audio object and then attach the audio to the loop's
 * runtime. A fade-out's callback must come from the running loop, not from inside the call, and
 * must not come at all once the fade is cut short. Without a sound device, ids are still handed
 * out and fades still end.
 */
#include "core/sounds.h"
#include "media_loop.h"
#include "platform/headless/recording_audio.h"
#include "platform/sdl/sdl_audio.h"
#include "test_paths.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace audio_test {

using platform::RecordingAudio;
using platform::SdlAudio;
using platform::SoundId;

namespace {

// The loop is given a plain pointer to the audio, so it is declared last and destroyed first,
// while the audio still exists.
struct RecordingAudioTest : ::testing::Test {
    media_test::TempDir dir;
    RecordingAudio audio;
    std::unique_ptr<media_test::Loop> loop;

    void SetUp() override {
        platform::Services services;
        services.audio = &audio;
        loop = std::make_unique<media_test::Loop>(std::move(services));
        audio.attach(*loop->runtime);
    }
    // Four bytes are enough because these tests need the file to exist, not to decode. The
    // temporary stream closes it before the path is returned.
    std::string file(const std::string& name) {
        auto path = dir.path / name;
        std::ofstream(path) << "RIFF";
        return path.string();
    }
};

// Both calls ask for the same path, yet stderr must hold exactly one line, so effects and streams
// share the memory of what was already reported.
TEST_F(RecordingAudioTest, MissingFileGivesNoHandleAndIsReportedOnce) {
    std::string missing = (dir.path / "gone.wav").string();
    testing::internal::CaptureStderr();
    EXPECT_EQ(audio.loadEffect(missing), 0);
    EXPECT_EQ(audio.openStream(missing), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "missing asset: " + missing + "\n");
}

TEST_F(RecordingAudioTest, RecordsEffectsPlayedUntilTaken) {
    SoundId a = audio.loadEffect(file("a.wav"));
    SoundId b = audio.loadEffect(file("b.wav"));
    SoundId music = audio.openStream(file("title.wav"));
    ASSERT_NE(a, 0);
    ASSERT_NE(b, a);
    audio.playEffect(a);
    audio.playEffect(b);
    audio.playEffect(a);
    audio.playEffect(0);
    audio.playEffect(music);  // a stream is no effect
    EXPECT_EQ(audio.takeSounds(), (std::vector<SoundId>{a, b, a}));
    EXPECT_EQ(audio.takeSounds(), std::vector<SoundId>{});
    EXPECT_EQ(audio.fileOf(b), (dir.path / "b.wav").string());
}

// All three files hold the same bytes, so the state can only come from the name. Each round plays
// over the former piece without a stop, and the newest must win.
TEST_F(RecordingAudioTest, MusicStateNamesThePiece) {
    struct Case {
        const char* file;
        const char* state;
    };
    for (const Case& c : {Case{"title.wav", "title"}, Case{"title3.wav", "gameover"},
                          Case{"jingle.wav", "jingle"}}) {
        audio.playStream(audio.openStream(file(c.file)), 1, -1, 0);
        EXPECT_EQ(audio.musicState(), c.state);
    }
    audio.stop(1);
    EXPECT_EQ(audio.musicState(), "none");
    EXPECT_FALSE(audio.isPlaying(1));
}

TEST_F(RecordingAudioTest, OnlyChannelOneCarriesMusic) {
    SoundId music = audio.openStream(file("title.wav"));
    audio.playStream(music, 2, -1, 0);
    audio.playStream(audio.loadEffect(file("a.wav")), 1, -1, 0);
    EXPECT_EQ(audio.musicState(), "none");
    audio.playStream(music, 1, -1, 0);
    audio.stop(2);
    EXPECT_TRUE(audio.isPlaying(1));
}

TEST_F(RecordingAudioTest, FadeOutEndsOnTheVirtualClock) {
    audio.playStream(audio.openStream(file("title.wav")), 1, -1, 3000);
    int done = 0;
    audio.fadeOut(1, 500, [&] { ++done; });
    EXPECT_TRUE(audio.isPlaying(1));
    EXPECT_EQ(audio.musicState(), "fading");
    // 480 ms falls short of the 500 ms fade and 40 more make 520, so the end is bracketed without
    // needing a tick at exactly 500.
    loop->runFor(480);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(audio.isPlaying(1));
    loop->runFor(40);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(audio.musicState(), "none");
    loop->runFor(1000);
    EXPECT_EQ(done, 1);
}

// Covers both ways to cut a fade: a stop, and another piece on the channel. The 1000 ms run
// outlasts both 500 ms fades, so a timer left behind would raise the count.
TEST_F(RecordingAudioTest, FadeCutShortNeverReportsItsEnd) {
    SoundId title = audio.openStream(file("title.wav"));
    SoundId gameOver = audio.openStream(file("title3.wav"));
    int done = 0;
    audio.playStream(title, 1, -1, 0);
    audio.fadeOut(1, 500, [&] { ++done; });
    audio.stop(1);
    audio.playStream(title, 1, -1, 0);
    audio.fadeOut(1, 500, [&] { ++done; });
    audio.playStream(gameOver, 1, -1, 0);
    loop->runFor(1000);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(audio.musicState(), "gameover");
}

// A second fade-out restarts the time but keeps the first callback. It starts at 300 ms and so
// ends at 800: at 700 nothing is reported, though the first fade's 500 ms are over, and by 820
// both callbacks have run, oldest first.
TEST_F(RecordingAudioTest, SecondFadeOutTakesOverTheFirstsTime) {
    audio.playStream(audio.openStream(file("title.wav")), 1, -1, 0);
    std::vector<int> done;
    audio.fadeOut(1, 500, [&] { done.push_back(1); });
    loop->runFor(300);
    audio.fadeOut(1, 500, [&] { done.push_back(2); });
    loop->runFor(400);
    EXPECT_TRUE(done.empty());
    loop->runFor(120);
    EXPECT_EQ(done, (std::vector<int>{1, 2}));
}

TEST_F(RecordingAudioTest, AudioGoingMidFadeLeavesNoTimerAndNeverReportsTheEnd) {
    auto gone = std::make_unique<RecordingAudio>();
    gone->attach(*loop->runtime);
    // Counted after attach and before the fade, so only the fade's own timer can change it. The
    // destructor must withdraw that timer, or it would later fire for a destroyed object.
    const std::size_t before = loop->runtime->timers().pendingCount();
    gone->playStream(gone->openStream(file("title.wav")), 1, -1, 0);
    int done = 0;
    gone->fadeOut(1, 500, [&] { ++done; });
    gone.reset();
    EXPECT_EQ(loop->runtime->timers().pendingCount(), before);
    loop->runFor(1000);
    EXPECT_EQ(done, 0);
}

// With nothing playing, the 2000 ms are skipped and the callback runs in the next frame, which
// lets the caller finish its own work first.
TEST_F(RecordingAudioTest, FadeOutOfSilenceEndsAtOnce) {
    int done = 0;
    audio.fadeOut(1, 2000, [&] { ++done; });
    EXPECT_EQ(done, 0);  // never inside the call
    loop->runtime->frame();
    EXPECT_EQ(done, 1);
}

/// Runs with a given SDL audio driver for the length of a test.
struct ScopedAudioDriver {
    // SDL reads the variable when its audio starts, so this must be built before the SdlAudio it
    // is meant for. The old value is copied because setenv may invalidate getenv's pointer.
    explicit ScopedAudioDriver(const char* driver) {
        if (const char* old = std::getenv("SDL_AUDIODRIVER")) saved = old;
        setenv("SDL_AUDIODRIVER", driver, 1);
    }
    ~ScopedAudioDriver() {
        if (saved.empty())
            unsetenv("SDL_AUDIODRIVER");
        else
            setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    }
    std::string saved;
};

/// SDL_mixer on SDL's dummy driver: the mixer runs in real time, nothing is heard.
struct SdlAudioTest : ::testing::Test {
    // Declared before the audio, so the driver is chosen before SdlAudio's constructor runs and
    // restored only after its destructor.
    ScopedAudioDriver driver{"dummy"};
    media_test::TempDir dir;
    SdlAudio audio;
    std::unique_ptr<media_test::Loop> loop;

    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test uses a loop that
        // was never made.
        ASSERT_TRUE(audio.hasDevice());
        platform::Services services;
        services.audio = &audio;
        loop = std::make_unique<media_test::Loop>(std::move(services));
        audio.attach(*loop->runtime);
        media_test::writeWav(dir.path / "tone.wav", 0.5);
        std::ofstream(dir.path / "broken.wav") << "RIFF but no sound";
    }
    std::string path(const char* name) { return (dir.path / name).string(); }
};

// Ids are kept per file and kind: the same wav has one id as an effect and another as a stream,
// and a repeated request returns the id already given.
TEST_F(SdlAudioTest, LoadsWavEffectsAndReportsBadFilesOnce) {
    SoundId tone = audio.loadEffect(path("tone.wav"));
    EXPECT_NE(tone, 0);
    EXPECT_EQ(audio.loadEffect(path("tone.wav")), tone) << "loaded once, not twice";
    const SoundId stream = audio.openStream(path("tone.wav"));
    EXPECT_NE(stream, tone);
    EXPECT_EQ(audio.openStream(path("tone.wav")), stream);
    audio.playEffect(tone);
    audio.playEffect(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(audio.loadEffect(path("gone.wav")), 0);
    EXPECT_EQ(audio.loadEffect(path("gone.wav")), 0);
    EXPECT_EQ(audio.loadEffect(path("broken.wav")), 0);
    EXPECT_EQ(audio.openStream(path("broken.wav")), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("missing asset: " + path("gone.wav") + "\n", 0), 0u) << err;
    std::string broken = "missing asset: " + path("broken.wav");
    auto first = err.find(broken);
    EXPECT_NE(first, std::string::npos) << err;
    // Searching on from one character past the first hit would find a second report, such as one
    // from openStream after loadEffect had already failed on the file.
    EXPECT_EQ(err.find(broken, first + 1), std::string::npos) << err;
}

// The desktop's SDL_mixer decodes the build's Ogg sounds, every one the game asks for.
TEST_F(SdlAudioTest, LoadsEveryCatalogueSoundOfTheBuild) {
    // The assets must have been built before this test runs, since they are read from the build
    // directory.
    const std::filesystem::path assets = std::filesystem::path(KELVARRO_BINARY_DIR) / "assets";
    testing::internal::CaptureStderr();
    for (const core::SoundEntry& e : core::soundCatalogue()) {
        SCOPED_TRACE(e.file);
        const std::string file = (assets / e.file).string();
        const SoundId id =
            e.kind == core::SoundKind::Effect ? audio.loadEffect(file) : audio.openStream(file);
        EXPECT_NE(id, 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// SDL_mixer can signal the end of music on a thread of its own. Comparing thread ids checks that
// the callback was handed to the thread running the loop, which is also why a plain bool is enough
// for the flag.
TEST_F(SdlAudioTest, FadeOutEndsOnTheEventThread) {
    SoundId music = audio.openStream(path("tone.wav"));
    ASSERT_NE(music, 0);
    audio.setVolume(1, 1.0);
    audio.playStream(music, 1, -1, 0);
    EXPECT_TRUE(audio.isPlaying(1));
    EXPECT_FALSE(audio.isPlaying(2));
    std::thread::id doneOn;
    bool done = false;
    audio.fadeOut(1, 100, [&] {
        done = true;
        doneOn = std::this_thread::get_id();
    });
    EXPECT_TRUE(audio.isPlaying(1));  // fading still counts as playing
    ASSERT_TRUE(loop->runUntil([&] { return done; }));
    EXPECT_EQ(doneOn, std::this_thread::get_id());
    EXPECT_FALSE(audio.isPlaying(1));
}

TEST_F(SdlAudioTest, FadeCutShortNeverReportsItsEnd) {
    SoundId music = audio.openStream(path("tone.wav"));
    int done = 0;
    audio.playStream(music, 1, -1, 0);
    audio.fadeOut(1, 100, [&] { ++done; });
    audio.stop(1);
    EXPECT_FALSE(audio.isPlaying(1));
    audio.playStream(music, 1, -1, 0);
    // At 1000 ms this fade is still running when the next piece starts over it.
    audio.fadeOut(1, 1000, [&] { ++done; });
    audio.playStream(music, 1, 0, 0);  // over a running fade-out
    EXPECT_TRUE(audio.isPlaying(1));
    // The last piece plays once (0.5 s) and ends by itself: still no fade reported.
    EXPECT_TRUE(loop->runUntil([&] { return !audio.isPlaying(1); }));
    // A wrong report could still be on its way when the piece ends, so a few more frames give it
    // time to arrive.
    for (int i = 0; i < 20; ++i) loop->runtime->frame();
    EXPECT_EQ(done, 0);
}

TEST(SdlAudioWithoutDevice, CarriesOnSilently) {
    ScopedAudioDriver driver{"no-such-driver"};
    media_test::TempDir dir;
    media_test::writeWav(dir.path / "tone.wav", 0.1);
    // Capturing starts before the object exists because the constructor itself prints the message.
    testing::internal::CaptureStderr();
    SdlAudio audio;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(audio.hasDevice());
    EXPECT_NE(err.find("no sound device"), std::string::npos) << err;

    platform::Services services;
    services.audio = &audio;
    media_test::Loop loop(std::move(services));
    audio.attach(*loop.runtime);
    std::string tone = (dir.path / "tone.wav").string();
    SoundId effect = audio.loadEffect(tone), music = audio.openStream(tone);
    EXPECT_NE(effect, 0);
    EXPECT_NE(music, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(audio.loadEffect((dir.path / "gone.wav").string()), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("missing asset"), std::string::npos);
    audio.playEffect(effect);
    audio.playStream(music, 1, -1, 3000);
    EXPECT_FALSE(audio.isPlaying(1));
    int done = 0;
    // Nothing plays without a device, so the end comes with the next frame, and code that waits
    // for a fade before going on is not held up.
    audio.fadeOut(1, 2000, [&] { ++done; });
    loop.runtime->frame();
    EXPECT_EQ(done, 1);
}

}  // namespace

}  // namespace audio_test
