#pragma once
// Short sound effects and streamed music on mixer channels.
#include <functional>
#include <string>

namespace platform {

/// A loaded effect or opened stream; 0 means nothing was loaded.
using SoundId = int;

class Audio {
public:
    virtual ~Audio() = default;
    /// Loads a whole effect into memory; 0 when it cannot be loaded (reported on stderr). A file
    /// loaded before gives the same handle again, without a second copy.
    virtual SoundId loadEffect(const std::string& file) = 0;
    /// Opens a music stream; 0 when it cannot be opened. The same file gives the same handle.
    virtual SoundId openStream(const std::string& file) = 0;
    /// Starts an effect at once on any free channel other than the music channel.
    virtual void playEffect(SoundId id) = 0;
    /// Plays a stream on a channel, looping `loops` extra times (-1: without end), fading in.
    virtual void playStream(SoundId id, int channel, int loops, int fadeInMs) = 0;
    virtual void rewind(SoundId id) = 0;
    virtual void setVolume(int channel, double volume) = 0;
    virtual void stop(int channel) = 0;
    /// Fades a channel out; `done` runs on the event thread when the fade has ended.
    virtual void fadeOut(int channel, int ms, std::function<void()> done) = 0;
    /// True while something plays on the channel, including during a fade-out.
    virtual bool isPlaying(int channel) const = 0;
};

}  // namespace platform
