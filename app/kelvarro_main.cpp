// kelvarro: the game in a window.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "game/game.h"
#include "platform/ads_logging.h"
#include "platform/files.h"
#include "platform/http_curl.h"
#include "platform/sdl/sdl_app.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_open_url.h"
#include "platform/sdl/sdl_paths.h"

#ifndef KELVARRO_ASSETS_DIR
#define KELVARRO_ASSETS_DIR "assets"
#endif

namespace {

void usage() {
    std::fprintf(stderr, "usage: kelvarro [--docs DIR] [--assets DIR] [--frames N] [--shot FILE] "
                         "[--software] [--time-first-frame]\n");
}

}  // namespace

int main(int argc, char** argv) {
    const auto launched = std::chrono::steady_clock::now();
    platform::SdlAppDef def;
    def.assetsDir = KELVARRO_ASSETS_DIR;
    std::filesystem::path docs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--docs" && hasValue) {
            docs = argv[++i];
        } else if (a == "--assets" && hasValue) {
            def.assetsDir = argv[++i];
        } else if (a == "--frames" && hasValue) {
            def.maxFrames = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--shot" && hasValue) {
            def.shotFile = argv[++i];
        } else if (a == "--time-first-frame") {
            def.onFirstPresent = [launched] {
                auto ms = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - launched)
                              .count();
                std::fprintf(stderr, "first frame after %.1f ms\n", ms);
            };
        } else if (a == "--software") {
            def.softwareRenderer = true;
        } else {
            usage();
            return a == "-h" || a == "--help" ? 0 : 2;
        }
    }
    if (docs.empty()) docs = platform::defaultDocumentsDir();
    std::error_code ec;
    std::filesystem::create_directories(docs, ec);

    auto audio = std::make_unique<platform::SdlAudio>();
    auto http = std::make_unique<platform::CurlHttp>(docs);
    auto ads = std::make_unique<platform::LoggingAds>();
    platform::SdlAudio* audioPtr = audio.get();
    platform::CurlHttp* httpPtr = http.get();
    platform::LoggingAds* adsPtr = ads.get();

    platform::SdlServices services;
    services.audio = std::move(audio);
    services.http = std::move(http);
    services.ads = std::move(ads);
    services.files = std::make_unique<platform::Files>(docs);
    // A synced save takes milliseconds, at times tens of them: not on the frame's thread.
    services.files->startBackgroundWriter();
    services.openUrl = platform::openUrlInSystem;
    services.device.model = "desktop";
    services.device.appVersion = "2.4.3";
    services.seed = static_cast<std::uint32_t>(std::time(nullptr));
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    services.date = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};

    platform::SdlApp app(def, std::move(services));
    if (!app.isReady()) return 1;
    audioPtr->attach(app.runtime());
    httpPtr->attach(app.runtime());
    adsPtr->attach(app.runtime());
    game::startGame(app.runtime());
    return app.run();
}
