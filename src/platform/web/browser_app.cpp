#include "browser_app.h"

#include "build_settings.h"
#include "version.h"
#include "fetch_http.h"
#include "platform/ads_logging.h"
#include "platform/files.h"
#include "platform/scene.h"
#include "platform/sdl/sdl_app.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_open_url.h"
#include "web_host.h"

#include <ctime>
#include <memory>

namespace platform {

SdlApp* createBrowserApp() {
    SdlAppDef def;
    def.assetsDir = "/assets";  // packed into the page's data file
    def.backKeyQuits = false;   // Escape on the title menu must not freeze the page
    def.highDensity = true;     // a phone's canvas at its devicePixelRatio, not scaled up blurred

    auto audio = std::make_unique<SdlAudio>();
    auto http = std::make_unique<FetchHttp>(kWebDocumentsDir);
    http->setServiceBase(ServiceBase(settings::scoreServiceBase, pageServiceAddress()));
    auto ads = std::make_unique<LoggingAds>();
    auto files = std::make_unique<Files>(kWebDocumentsDir);
    files->setOnChange(&syncDocuments);
    SdlAudio* audioPtr = audio.get();
    FetchHttp* httpPtr = http.get();
    LoggingAds* adsPtr = ads.get();

    SdlServices services;
    services.audio = std::move(audio);
    services.http = std::move(http);
    services.ads = std::move(ads);
    services.files = std::move(files);
    // Links open in a new tab, but the new-version notice's button reloads the page: the newest
    // build is the page itself, not an app store's. It asks while the notice still stands.
    auto created = std::make_shared<SdlApp*>(nullptr);
    services.openUrl = [created](const std::string& url) {
        if (*created && (*created)->runtime().scenes().overlayName() == "update") {
            reloadPage();
        } else {
            openUrlInSystem(url);
        }
    };
    services.device.model = "browser";
    services.device.appVersion = settings::version;
    std::time_t now = std::time(nullptr);
    services.seed = static_cast<std::uint32_t>(now);
    std::tm tm{};
    localtime_r(&now, &tm);
    services.date = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};

    auto* app = new SdlApp(def, std::move(services));
    if (!app->isReady()) {
        delete app;
        return nullptr;
    }
    *created = app;
    audioPtr->attach(app->runtime());
    httpPtr->attach(app->runtime());
    adsPtr->attach(app->runtime());
    return app;
}

}  // namespace platform
