/*
 * Builds a complete runtime without a window and owns everything it runs on. The constructor picks
 * the documents directory, makes the files, assets and scripted services, hands them to the
 * runtime as plain pointers, then attaches audio and HTTP to that runtime and makes the drawing
 * app on its stage. Because the parts point at each other, Impl tears them down in a fixed order.
 * Callers reach the parts through accessors and advance time with runFor().
 */
#include "platform/headless/headless_env.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <random>
#include <system_error>

#include "build_settings.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/headless/headless_app.h"
#include "platform/headless/recording_audio.h"
#include "platform/headless/scripted_ads.h"
#include "platform/headless/scripted_http.h"
#include "platform/http_curl.h"
#include "platform/sdl/asset_store.h"
#include "version.h"

#ifndef KELVARRO_DEFAULT_ASSETS_DIR
// A relative path, so the fallback depends on the working directory.
#define KELVARRO_DEFAULT_ASSETS_DIR "assets"
#endif

namespace platform {

namespace fs = std::filesystem;

namespace {

// Tries up to 100 random names and aborts the process when none can be made.
fs::path makeTempDir() {
    std::random_device rd;
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    for (int i = 0; i < 100; ++i) {
        fs::path p = base / ("kelvarro-docs-" + std::to_string(rd()));
        // create_directory returns false for a directory that already exists, so only a newly made
        // one is accepted; the environment later deletes it with all its content.
        if (fs::create_directory(p, ec)) return p;
    }
    std::cerr << "kelvarro: cannot make a temporary documents directory\n";
    std::abort();
}

}  // namespace

struct HeadlessEnv::Impl {
    fs::path docs;
    // True only for a directory from makeTempDir(); one named by the caller is never deleted.
    bool ownDocs = false;
    std::unique_ptr<Files> files;
    std::shared_ptr<AssetStore> assets;
    RecordingAudio audio;
    std::unique_ptr<ScriptedHttp> http;
    std::unique_ptr<CurlHttp> service;
    ScriptedAds ads;
    std::vector<std::string> opened;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<HeadlessApp> app;

    ~Impl() {
        // Scenes go first, while every service they may use still exists. The runtime is null when
        // construction failed before making it.
        if (runtime) runtime->scenes().clear();
        // The app refers to the runtime's stage and to the asset store, so it goes before both.
        app.reset();
        http.reset();     // cancels what it forwarded while the real client still stands
        service.reset();  // joins its worker before the loop it posts to goes
        runtime.reset();
        if (ownDocs) {
            std::error_code ec;
            fs::remove_all(docs, ec);
        }
    }
};

HeadlessEnv::HeadlessEnv(HeadlessOptions options) : m(std::make_unique<Impl>()) {
    if (options.docsDir.empty()) {
        m->docs = makeTempDir();
        m->ownDocs = true;
    } else {
        m->docs = options.docsDir;
        std::error_code ec;
        fs::create_directories(m->docs, ec);
    }
    // Matters only when the store is made here; a store passed in the options brings its own
    // directory, which is why the runtime's assetsDir is read back from the store below.
    if (options.assetsDir.empty()) options.assetsDir = KELVARRO_DEFAULT_ASSETS_DIR;
    m->files = std::make_unique<Files>(m->docs);
    m->assets = options.assets ? options.assets : std::make_shared<AssetStore>(options.assetsDir);
    m->assets->setDecodeOnMeasure(false);
    m->http = std::make_unique<ScriptedHttp>(m->docs);

    Services s;
    s.measurer = options.measurer ? options.measurer : m->assets.get();
    s.audio = &m->audio;
    s.files = m->files.get();
    s.http = m->http.get();
    s.ads = &m->ads;
    s.device.model = options.model;
    s.device.environment = options.environment;
    s.device.uniqueId = "headless-0000";
    s.device.appVersion = settings::version;
    s.device.architecture = "x86_64";
    s.device.platformName = "Linux";
    s.date = options.date;
    // Called through the runtime, which exists before the app is made and after it is reset, hence
    // the null check. The captured pointer stays valid because Impl never moves.
    s.textureBytes = [impl = m.get()]() -> std::size_t {
        return impl->app ? impl->app->textureBytes() : 0;
    };
    s.seed = options.seed;
    // A new install's password too: same seed, same run.
    seedSecretsForRepeatableRuns(options.seed);
    s.assetsDir = m->assets->assetsDir();
    s.openUrl = [impl = m.get()](const std::string& url) { impl->opened.push_back(url); };
    m->runtime = std::make_unique<Runtime>(s);
    // Audio and HTTP are made before the runtime, which needs their addresses, and get their way
    // back to it only now.
    m->audio.attach(*m->runtime);
    m->http->attach(*m->runtime);
    if (!options.serviceUrl.empty()) {
        m->service = std::make_unique<CurlHttp>(m->docs);
        m->service->attach(*m->runtime);
        const std::string from = settings::scoreServiceBase;
        // With a build base ending in '/', a service URL ending in "/api" becomes "/api/". The URL
        // is not empty here, so back() is valid.
        std::string base = options.serviceUrl;
        // Paths are appended to the base, so both end alike.
        if (!from.empty() && from.back() == '/' && base.back() != '/') base += '/';
        m->http->forwardTo(*m->service, from, base);
    }
    m->app = std::make_unique<HeadlessApp>(m->runtime->stage(), *m->assets);
}

// Defaulted here rather than in the header, because unique_ptr needs the complete Impl to delete
// it.
HeadlessEnv::~HeadlessEnv() = default;

Runtime& HeadlessEnv::runtime() {
    return *m->runtime;
}
RecordingAudio& HeadlessEnv::audio() {
    return m->audio;
}
ScriptedHttp& HeadlessEnv::http() {
    return *m->http;
}
ScriptedAds& HeadlessEnv::ads() {
    return m->ads;
}
Files& HeadlessEnv::files() {
    return *m->files;
}
HeadlessApp& HeadlessEnv::app() {
    return *m->app;
}

// Shared ownership: the store can outlive this environment and serve the next one.
std::shared_ptr<AssetStore> HeadlessEnv::assets() {
    return m->assets;
}

// The swap empties the stored list, so each URL is handed out once.
std::vector<std::string> HeadlessEnv::takeOpened() {
    std::vector<std::string> out;
    out.swap(m->opened);
    return out;
}

// The number of frames is fixed before the first one runs, so nothing a frame does changes how
// many follow.
void HeadlessEnv::runFor(double ms) {
    const long frames = framesFor(ms);
    for (long i = 0; i < frames; ++i) m->runtime->frame();
}

}  // namespace platform
