// kelvarro: the game in a window.
#include <charconv>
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
#include "version.h"

#ifndef KELVARRO_ASSETS_DIR
// Gives findAssetFolder something to receive as its last argument when the build sets no folder of
// its own.
#define KELVARRO_ASSETS_DIR ""
#endif

namespace {

const char* const kUsage =
    "usage: kelvarro [--docs DIR] [--assets DIR] [--frames N] [--shot FILE] [--software]\n"
    "                [--time-first-frame] [--version] [--help]\n";

// Returns the exit code so that a caller can write "return usageError(...)"; 2 marks a bad command
// line, while main returns 1 when the assets or the app cannot be had.
int usageError(const std::string& why) {
    std::fprintf(stderr, "kelvarro: %s\n%s", why.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Read before anything else, so the time printed by --time-first-frame also covers argument
    // parsing, the asset search and the building of the app.
    const auto launched = std::chrono::steady_clock::now();
    platform::SdlAppDef def;
    std::filesystem::path docs, assets;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool takesValue = a == "--docs" || a == "--assets" || a == "--frames" || a == "--shot";
        // One check for all four flags, made before any branch runs: it is what lets the branches
        // read argv[++i] without passing the end.
        if (takesValue && i + 1 >= argc) return usageError(a + " needs a value");
        if (a == "--docs") {
            docs = argv[++i];
        } else if (a == "--assets") {
            assets = argv[++i];
        } else if (a == "--frames") {
            std::string v = argv[++i];
            std::uint64_t n = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            // from_chars stops at the first character it cannot use and reports no error for it,
            // so "12x" gives n = 12 with end at the x; comparing end with the string's end rejects
            // it. A number too large for 64 bits sets ec.
            if (v.empty() || ec != std::errc() || end != v.data() + v.size())
                return usageError("bad number for --frames: " + v);
            def.maxFrames = n;
        } else if (a == "--shot") {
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
        } else if (a == "--version") {
            std::printf("kelvarro %s\n", settings::version);
            return 0;
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            return usageError("unknown flag: " + a);
        }
    }
    // An installed game's folder beside its binary comes first, then the build's own.
    auto found = platform::findAssetFolder(assets, platform::programDir(), KELVARRO_ASSETS_DIR);
    if (found.dir.empty()) {
        std::fprintf(stderr, "kelvarro: %s\n", found.error.c_str());
        return 1;
    }
    def.assetsDir = found.dir.string();
    def.iconFile = (found.dir / "kelvarro-icon.png").string();
    if (docs.empty()) docs = platform::defaultDocumentsDir();
    std::error_code ec;
    std::filesystem::create_directories(docs, ec);

    auto audio = std::make_unique<platform::SdlAudio>();
    auto http = std::make_unique<platform::CurlHttp>(docs);
    auto ads = std::make_unique<platform::LoggingAds>();
    // The services are about to be moved into the app, but attach needs a runtime that exists only
    // once the app does; these plain pointers still reach the objects after the move and own
    // nothing.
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
    services.device.appVersion = settings::version;
    services.seed = static_cast<std::uint32_t>(std::time(nullptr));
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm counts years from 1900 and months from 0, so tm_year 100 and tm_mon 0 become year 2000,
    // month 1.
    services.date = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};

    platform::SdlApp app(def, std::move(services));
    if (!app.isReady()) return 1;
    // Attached before startGame, so each of the three has its runtime when the game begins.
    audioPtr->attach(app.runtime());
    httpPtr->attach(app.runtime());
    adsPtr->attach(app.runtime());
    game::startGame(app.runtime());
    return app.run();
}
