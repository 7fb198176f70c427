#include "recording_audio.h"

#include "platform/runtime.h"

#include <filesystem>
#include <iostream>

namespace platform {

void RecordingAudio::attach(Runtime& runtime) {
    // A fade of an earlier runtime went with its timers.
    m_fadeTimer = {};
    m_fadeDone.clear();
    m_music.fading = false;
    m_runtime = runtime.ref();
}

RecordingAudio::~RecordingAudio() {
    endFade();
}

SoundId RecordingAudio::load(const std::string& file, Kind kind) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        if (m_reportedMissing.insert(file).second) std::cerr << "missing asset: " << file << "\n";
        return 0;
    }
    // Loading a file again gives its first handle: a catalogue loaded at every start never grows.
    for (const auto& [id, loaded] : m_loaded)
        if (loaded.file == file && loaded.kind == kind) return id;
    SoundId id = m_nextId++;
    m_loaded[id] = {file, kind};
    return id;
}

SoundId RecordingAudio::loadEffect(const std::string& file) {
    return load(file, Kind::Effect);
}

SoundId RecordingAudio::openStream(const std::string& file) {
    return load(file, Kind::Stream);
}

void RecordingAudio::playEffect(SoundId id) {
    auto it = m_loaded.find(id);
    if (it != m_loaded.end() && it->second.kind == Kind::Effect) m_played.push_back(id);
}

void RecordingAudio::playStream(SoundId id, int channel, int loops, int fadeInMs) {
    auto it = m_loaded.find(id);
    if (channel != kMusicChannel || it == m_loaded.end() || it->second.kind != Kind::Stream) return;
    // A new stream replaces whatever played, and with it a fade-out that had not ended.
    endFade();
    m_music.stream = id;
    m_music.loops = loops;
    m_music.fadeInMs = fadeInMs;
    ++m_music.starts;
}

void RecordingAudio::rewind(SoundId id) {
    auto it = m_loaded.find(id);
    if (it != m_loaded.end() && it->second.kind == Kind::Stream) ++m_music.rewinds;
}

void RecordingAudio::setVolume(int channel, double volume) {
    if (channel == kMusicChannel) m_music.volume = volume;
}

void RecordingAudio::stop(int channel) {
    if (channel != kMusicChannel) return;
    endFade();
    m_music.stream = 0;
}

void RecordingAudio::fadeOut(int channel, int ms, std::function<void()> done) {
    if (channel != kMusicChannel || !m_runtime) return;
    if (m_music.stream == 0) {
        // Nothing to fade: the fade has ended as soon as it began.
        if (done) m_runtime->post(std::move(done));
        return;
    }
    auto& timers = m_runtime->timers();
    // A second fade-out takes over the first one's time; every `done` runs at its end.
    timers.cancel(m_fadeTimer);
    m_music.fading = true;
    if (done) m_fadeDone.push_back(std::move(done));
    m_fadeTimer = timers.after(ms, [this] {
        m_fadeTimer = {};
        m_music.stream = 0;
        m_music.fading = false;
        auto dones = std::move(m_fadeDone);
        m_fadeDone.clear();
        for (auto& fn : dones) fn();
    });
}

void RecordingAudio::endFade() {
    if (m_fadeTimer && m_runtime) m_runtime->timers().cancel(m_fadeTimer);
    m_fadeTimer = {};
    m_fadeDone.clear();
    m_music.fading = false;
}

bool RecordingAudio::isPlaying(int channel) const {
    return channel == kMusicChannel && m_music.stream != 0;
}

std::vector<SoundId> RecordingAudio::takeSounds() {
    std::vector<SoundId> out;
    out.swap(m_played);
    return out;
}

std::string RecordingAudio::musicState() const {
    if (m_music.stream == 0) return "none";
    if (m_music.fading) return "fading";
    std::string stem = std::filesystem::path(fileOf(m_music.stream)).stem().string();
    if (stem == "title") return "title";
    if (stem == "title3") return "gameover";
    return stem;
}

const std::string& RecordingAudio::fileOf(SoundId id) const {
    static const std::string none;
    auto it = m_loaded.find(id);
    return it == m_loaded.end() ? none : it->second.file;
}

}  // namespace platform
