#pragma once
// A runtime for tests of the audio, HTTP and ad services: frames on demand, nothing drawn.
#include "platform/display.h"
#include "platform/runtime.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace media_test {

struct NoMeasurer : platform::Measurer {
    platform::Size imageSize(const std::string&) override { return {1, 1}; }
    platform::Size textSize(const std::string&, const std::string&, double, double) override {
        return {1, 1};
    }
};

/// The backend's services are given filled in; the runtime is built over them.
struct Loop {
    explicit Loop(platform::Services services) {
        services.measurer = &measurer;
        runtime = std::make_unique<platform::Runtime>(std::move(services));
    }
    /// Runs whole frames until at least `ms` of virtual time have passed.
    void runFor(double ms) {
        double until = runtime->now() + ms - 1e-6;
        while (runtime->now() < until) runtime->frame();
    }
    /// Runs frames, a millisecond of real time apart, until `done` holds or `realMs` have
    /// passed; returns whether it held. For services that answer from other threads.
    bool runUntil(const std::function<bool()>& done, int realMs = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            runtime->frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    NoMeasurer measurer;
    std::unique_ptr<platform::Runtime> runtime;
};

/// A directory of its own below the system's temporary directory, removed with the object.
struct TempDir {
    TempDir() {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() /
               ("kelvarro-media-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

/// A mono 16-bit PCM WAV file holding a quiet tone.
inline void writeWav(const std::filesystem::path& file, double seconds) {
    const std::uint32_t rate = 44100, samples = static_cast<std::uint32_t>(seconds * rate);
    const std::uint32_t dataBytes = samples * 2;
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    u32(36 + dataBytes);
    out << "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out << "data";
    u32(dataBytes);
    for (std::uint32_t i = 0; i < samples; ++i) {
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(1000 * std::sin(i * 0.05))));
    }
}

}  // namespace media_test
