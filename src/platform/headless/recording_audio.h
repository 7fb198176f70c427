#pragma once
// Audio for the driver and tests: nothing is heard, every play is recorded.
#include "platform/audio.h"
#include "platform/ref.h"
#include "platform/timers.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform {

class Runtime;

/// Effects are "loaded" when their file exists; streams play on channel 1 only, the one channel
/// the game uses. Fade-outs end on the loop's virtual clock.
class RecordingAudio : public Audio {
public:
    static constexpr int kMusicChannel = 1;

    /// Fade-outs need the loop's timers; call once the runtime exists. A fade still running
    /// when the audio goes is cancelled; one whose runtime has gone went with its timers.
    void attach(Runtime& runtime);
    ~RecordingAudio() override;

    SoundId loadEffect(const std::string& file) override;
    SoundId openStream(const std::string& file) override;
    void playEffect(SoundId id) override;
    void playStream(SoundId id, int channel, int loops, int fadeInMs) override;
    void rewind(SoundId id) override;
    void setVolume(int channel, double volume) override;
    void stop(int channel) override;
    void fadeOut(int channel, int ms, std::function<void()> done) override;
    bool isPlaying(int channel) const override;

    /// The effects started since the last call, in order; the list is cleared.
    std::vector<SoundId> takeSounds();
    /// "none", "fading", or what plays on channel 1: "title" for "title.ogg", "gameover" for
    /// "title3.ogg", any other stream by its file's stem.
    std::string musicState() const;

    /// Channel 1 as the last calls left it, for tests.
    struct MusicChannel {
        SoundId stream = 0;  // 0 while idle
        bool fading = false;
        int loops = 0;
        int fadeInMs = 0;
        double volume = 1.0;
        int starts = 0;   // playStream calls that started something
        int rewinds = 0;  // rewinds of the stream playing or about to play
    };
    const MusicChannel& music() const { return m_music; }
    /// Effects and streams loaded so far (for leak checks).
    std::size_t loadedCount() const { return m_loaded.size(); }
    /// The file a handle was loaded from; empty for 0 or an unknown handle.
    const std::string& fileOf(SoundId id) const;

private:
    enum class Kind { Effect, Stream };
    struct Loaded {
        std::string file;
        Kind kind;
    };
    SoundId load(const std::string& file, Kind kind);
    void endFade();

    Ref<Runtime> m_runtime;
    std::map<SoundId, Loaded> m_loaded;
    std::set<std::string> m_reportedMissing;
    SoundId m_nextId = 1;
    std::vector<SoundId> m_played;
    MusicChannel m_music;
    TimerHandle m_fadeTimer;
    std::vector<std::function<void()>> m_fadeDone;
};

}  // namespace platform
