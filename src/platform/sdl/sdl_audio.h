#pragma once
// Audio on SDL2_mixer: effects held in memory, music streamed from its file.
#include "platform/audio.h"
#include "platform/post_queue.h"
#include "platform/ref.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace platform {

class Runtime;

/// Channel 1 is the mixer's music stream; effects play on sixteen mixer channels of their own.
/// Without an audio device (no sound card, CI) it carries on as a silent device: files are still
/// checked, streams never play and fade-outs end at once. One instance at a time.
class SdlAudio : public Audio {
public:
    static constexpr int kMusicChannel = 1;

    SdlAudio();
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    /// Fade-out completions are posted to the runtime's event thread; call once it exists.
    /// Either may go first: a fade that ends after the runtime has gone reports nowhere, and one
    /// whose report still waits on the loop when this object closes is dropped.
    void attach(Runtime& runtime);
    /// Stops the music and the mixer's callbacks and drops fade-out completions not yet run.
    /// Event thread; the destructor closes too.
    void close();
    /// False when no device could be opened and nothing will be heard.
    bool hasDevice() const { return m_device; }

    SoundId loadEffect(const std::string& file) override;
    SoundId openStream(const std::string& file) override;
    void playEffect(SoundId id) override;
    void playStream(SoundId id, int channel, int loops, int fadeInMs) override;
    void rewind(SoundId id) override;
    void setVolume(int channel, double volume) override;
    void stop(int channel) override;
    void fadeOut(int channel, int ms, std::function<void()> done) override;
    bool isPlaying(int channel) const override;

private:
    static void onMusicFinished();
    /// Posts task to the loop, to run there only while this object is open. Any thread.
    bool post(std::function<void()> task);
    void musicFinished(unsigned generation);
    SoundId reportMissing(const std::string& file, const char* why);
    /// A file's handle, loaded by load on the first ask (and not at all without a device).
    template <class Clip>
    SoundId loadOnce(const std::string& file, std::map<std::string, SoundId>& byFile,
                     std::map<SoundId, Clip*>& clips, Clip* (*load)(const char*));

    mutable std::mutex m_posterMutex;  // the mixer's thread posts too
    Poster m_poster;
    Lifetime m_life;  // posted completions run only while it lives
    bool m_closed = false;
    bool m_device = false;
    std::map<SoundId, Mix_Chunk*> m_chunks;
    std::map<SoundId, Mix_Music*> m_streams;
    std::set<SoundId> m_silent;  // handles of files that exist, loaded without a device
    std::map<std::string, SoundId> m_effectFiles, m_streamFiles;  // handles by file
    std::set<std::string> m_reportedMissing;
    SoundId m_nextId = 1;
    SoundId m_playing = 0;  // the stream last started on channel 1
    // Counts every start and stop of the music stream; the mixer's thread reads it when the
    // music ends, so a late report about an earlier piece is told apart.
    std::atomic<unsigned> m_musicGeneration{0};
    unsigned m_fadeGeneration = 0;
    std::vector<std::function<void()>> m_fadeDone;
};

}  // namespace platform
