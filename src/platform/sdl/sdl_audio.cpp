#include "sdl_audio.h"

#include "platform/runtime.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>

namespace platform {

namespace {

constexpr int kFrequency = 44100;
constexpr int kEffectChannels = 16;
constexpr int kChunkSize = 1024;

// SDL_mixer's music hook takes no user data.
std::atomic<SdlAudio*> s_instance{nullptr};

bool fileExists(const std::string& file) {
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec);
}

}  // namespace

SdlAudio::SdlAudio() {
    s_instance = this;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::cerr << "audio: no sound device (" << SDL_GetError() << "); playing silently\n";
        return;
    }
    if (Mix_OpenAudio(kFrequency, MIX_DEFAULT_FORMAT, 2, kChunkSize) != 0) {
        std::cerr << "audio: no sound device (" << Mix_GetError() << "); playing silently\n";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(kEffectChannels);
    Mix_HookMusicFinished(&SdlAudio::onMusicFinished);
    m_device = true;
}

SdlAudio::~SdlAudio() {
    close();
    s_instance = nullptr;
}

void SdlAudio::close() {
    if (m_closed) return;
    m_closed = true;
    m_life.kill();
    m_fadeDone.clear();
    if (m_device) {
        // Takes the mixer's lock: once it returns, no hook runs or will run.
        Mix_HookMusicFinished(nullptr);
        Mix_HaltMusic();
        Mix_HaltChannel(-1);
        for (auto& [id, chunk] : m_chunks) Mix_FreeChunk(chunk);
        for (auto& [id, music] : m_streams) Mix_FreeMusic(music);
        m_chunks.clear();
        m_streams.clear();
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_device = false;
    }
}

void SdlAudio::attach(Runtime& runtime) {
    std::lock_guard lock(m_posterMutex);
    m_poster = runtime.poster();
}

bool SdlAudio::post(std::function<void()> task) {
    Poster poster;
    {
        std::lock_guard lock(m_posterMutex);
        poster = m_poster;
    }
    return poster.post([alive = m_life.token(), task = std::move(task)] {
        auto a = alive.lock();
        if (a && *a) task();
    });
}

SoundId SdlAudio::reportMissing(const std::string& file, const char* why) {
    if (m_reportedMissing.insert(file).second) {
        std::cerr << "missing asset: " << file;
        if (why && *why) std::cerr << " (" << why << ")";
        std::cerr << "\n";
    }
    return 0;
}

template <class Clip>
SoundId SdlAudio::loadOnce(const std::string& file, std::map<std::string, SoundId>& byFile,
                           std::map<SoundId, Clip*>& clips, Clip* (*load)(const char*)) {
    if (!fileExists(file)) return reportMissing(file, nullptr);
    // Loaded once, whoever asks again.
    if (auto it = byFile.find(file); it != byFile.end()) return it->second;
    SoundId id = 0;
    if (!m_device) {
        id = *m_silent.insert(m_nextId++).first;
    } else if (Clip* clip = load(file.c_str())) {
        id = m_nextId++;
        clips[id] = clip;
    } else {
        return reportMissing(file, Mix_GetError());
    }
    byFile[file] = id;
    return id;
}

SoundId SdlAudio::loadEffect(const std::string& file) {
    return loadOnce(
        file, m_effectFiles, m_chunks, +[](const char* path) { return Mix_LoadWAV(path); });
}

SoundId SdlAudio::openStream(const std::string& file) {
    return loadOnce(file, m_streamFiles, m_streams, &Mix_LoadMUS);
}

void SdlAudio::playEffect(SoundId id) {
    auto it = m_chunks.find(id);
    if (it == m_chunks.end()) return;
    // Every channel busy: the effect is skipped, as a phone's sound pool would.
    Mix_PlayChannel(-1, it->second, 0);
}

void SdlAudio::playStream(SoundId id, int channel, int loops, int fadeInMs) {
    auto it = m_streams.find(id);
    if (channel != kMusicChannel || it == m_streams.end()) return;
    ++m_musicGeneration;
    m_fadeDone.clear();
    // The mixer would wait for a running fade-out to end before it starts the new piece,
    // blocking the event thread; cut the old piece off instead.
    if (Mix_FadingMusic() == MIX_FADING_OUT) Mix_HaltMusic();
    // The mixer counts plays, not repeats: 1 plays once.
    int plays = loops < 0 ? -1 : loops + 1;
    if (Mix_FadeInMusic(it->second, plays, std::max(fadeInMs, 0)) != 0) {
        std::cerr << "audio: cannot play stream: " << Mix_GetError() << "\n";
        return;
    }
    m_playing = id;
}

void SdlAudio::rewind(SoundId id) {
    // A stream always starts from its beginning; only the one playing can be rewound.
    if (id != 0 && id == m_playing && Mix_PlayingMusic()) Mix_RewindMusic();
}

void SdlAudio::setVolume(int channel, double volume) {
    if (channel != kMusicChannel || !m_device) return;
    Mix_VolumeMusic(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * MIX_MAX_VOLUME)));
}

void SdlAudio::stop(int channel) {
    if (channel != kMusicChannel || !m_device) return;
    ++m_musicGeneration;
    m_fadeDone.clear();
    Mix_HaltMusic();
    m_playing = 0;
}

void SdlAudio::fadeOut(int channel, int ms, std::function<void()> done) {
    if (channel != kMusicChannel) return;
    if (!m_device || !Mix_PlayingMusic()) {
        // Nothing to fade: the fade has ended as soon as it began.
        if (done) post(std::move(done));
        return;
    }
    if (done) m_fadeDone.push_back(std::move(done));
    m_fadeGeneration = m_musicGeneration;
    // Should the piece end between the check and this call, the hook reports that end instead.
    Mix_FadeOutMusic(std::max(ms, 1));
}

bool SdlAudio::isPlaying(int channel) const {
    return channel == kMusicChannel && m_device && Mix_PlayingMusic() != 0;
}

void SdlAudio::onMusicFinished() {
    // On the mixer's thread, or inside Mix_HaltMusic on the event thread.
    if (SdlAudio* self = s_instance.load()) self->musicFinished(self->m_musicGeneration.load());
}

void SdlAudio::musicFinished(unsigned generation) {
    post([this, generation] {
        if (generation != m_fadeGeneration || m_fadeDone.empty()) return;
        m_playing = 0;
        auto dones = std::move(m_fadeDone);
        m_fadeDone.clear();
        for (auto& fn : dones) fn();
    });
}

}  // namespace platform
