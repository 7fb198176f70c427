// Shutting down with work still under way on other threads: a transfer in flight and a music
// fade-out running at exit, in both orders the backends tear down in. The window goes from the
// runtime to the services it used; the driver lets go of the real HTTP client first and of the
// runtime last. Neither order may post into a freed runtime or run a completion on a freed
// client (AddressSanitizer reports both).
#include "loopback_server.h"
#include "media_loop.h"
#include "platform/http_curl.h"
#include "platform/sdl/sdl_audio.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace shutdown_test {

namespace {

using namespace std::chrono_literals;

enum class Order { RuntimeFirst, ServiceFirst };
const char* nameOf(Order o) {
    return o == Order::RuntimeFirst ? "the runtime first (window)" : "the service first (driver)";
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Runs frames for a while in real time, so whatever was posted gets its chance to run.
void runFrames(media_test::Loop& loop, std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
        loop.runtime->frame();
        std::this_thread::sleep_for(1ms);
    }
}

TEST(Shutdown, TransfersInFlightNeverReachAFreedRuntimeOrClient) {
    loopback_test::LoopbackServer server{{
        {"/addscore.php", {200, "42\n"}},
        {"/slow.php", {200, "", true}},
    }};
    for (Order order : {Order::RuntimeFirst, Order::ServiceFirst}) {
        SCOPED_TRACE(nameOf(order));
        media_test::TempDir docs;
        auto http = std::make_unique<platform::CurlHttp>(docs.path);
        platform::Services services;
        services.http = http.get();
        auto loop = std::make_unique<media_test::Loop>(std::move(services));
        http->attach(*loop->runtime);

        int calls = 0;
        const std::size_t before = server.targets().size();
        // One answered at once, whose completion waits on the loop; one that hangs until its
        // time-out ends it on the worker, while the teardown is under way.
        http->get(server.url("/addscore.php"), "addscore.ss", 5000, [&](auto&) { ++calls; });
        http->get(server.url("/slow.php"), "slow.txt", 150, [&](auto&) { ++calls; });
        ASSERT_TRUE(waitFor([&] { return server.targets().size() == before + 2; }));
        std::this_thread::sleep_for(50ms);

        if (order == Order::RuntimeFirst) {
            loop.reset();
            std::this_thread::sleep_for(300ms);  // the time-out ends the slow one meanwhile
            http.reset();
        } else {
            http.reset();
            runFrames(*loop, 300ms);
            loop.reset();
        }
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(std::filesystem::is_empty(docs.path)) << "no answer or partial file left";
    }
}

TEST(Shutdown, AFadeOutRunningAtExitNeverReachesAFreedRuntimeOrClient) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // the mixer runs in real time, nothing is heard
    media_test::TempDir dir;
    media_test::writeWav(dir.path / "tone.wav", 2);
    for (Order order : {Order::RuntimeFirst, Order::ServiceFirst}) {
        SCOPED_TRACE(nameOf(order));
        auto audio = std::make_unique<platform::SdlAudio>();
        ASSERT_TRUE(audio->hasDevice());
        platform::Services services;
        services.audio = audio.get();
        auto loop = std::make_unique<media_test::Loop>(std::move(services));
        audio->attach(*loop->runtime);

        platform::SoundId music = audio->openStream((dir.path / "tone.wav").string());
        ASSERT_NE(music, 0);
        audio->playStream(music, 1, -1, 0);
        int done = 0;
        audio->fadeOut(1, 60, [&] { ++done; });

        if (order == Order::RuntimeFirst) {
            loop.reset();
            std::this_thread::sleep_for(300ms);  // the fade ends on the mixer's thread meanwhile
            audio.reset();
        } else {
            std::this_thread::sleep_for(300ms);  // its end is posted, not yet run
            audio.reset();
            runFrames(*loop, 100ms);
            loop.reset();
        }
        EXPECT_EQ(done, 0);
    }
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace

}  // namespace shutdown_test
