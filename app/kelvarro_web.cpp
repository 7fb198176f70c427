// kelvarro in a web browser: the page's canvas is the window, IndexedDB the documents directory.
#include <ctime>
#include <memory>

#include "core/game.h"
#include "platform/ads_logging.h"
#include "platform/files.h"
#include "platform/sdl/sdl_app.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_open_url.h"
#include "platform/web/fetch_http.h"
#include "platform/web/web_host.h"

int main() {
    platform::SdlAppDef def;
    def.assetsDir = KELVARRO_ASSETS_DIR;
    def.backKeyQuits = false;  // Escape on the title menu must not freeze the page

    const std::string docs = platform::kWebDocumentsDir;
    auto audio = std::make_unique<platform::SdlAudio>();
    auto http = std::make_unique<platform::FetchHttp>(docs);
    auto ads = std::make_unique<platform::LoggingAds>();
    auto files = std::make_unique<platform::Files>(docs);
    files->setOnChange(&platform::syncDocuments);
    platform::SdlAudio* audioPtr = audio.get();
    platform::FetchHttp* httpPtr = http.get();
    platform::LoggingAds* adsPtr = ads.get();

    platform::SdlServices services;
    services.audio = std::move(audio);
    services.http = std::move(http);
    services.ads = std::move(ads);
    services.files = std::move(files);
    services.openUrl = platform::openUrlInSystem;  // a new tab
    services.device.model = "browser";
    services.device.appVersion = "2.4.3";
    services.seed = static_cast<std::uint32_t>(std::time(nullptr));
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    services.date = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};

    // Lives as long as the page: the browser calls its loop after main has returned.
    auto* app = new platform::SdlApp(def, std::move(services));
    if (!app->isReady()) return 1;
    audioPtr->attach(app->runtime());
    httpPtr->attach(app->runtime());
    adsPtr->attach(app->runtime());
    core::startGame(app->runtime());
    platform::runEachDisplayFrame(*app);
}
