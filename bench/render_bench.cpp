// One frame of a start-up-like screen drawn by the software renderer, as the headless driver's
// shots and the software fallback draw it.
#include "platform/headless/headless_app.h"
#include "platform/sdl/asset_store.h"

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>
#include <string>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Fills the image by calling fn(x, y) for each pixel, which returns a 32-bit ARGB value. Rows are
// found through the pitch, since a surface row can be longer than w * 4 bytes.
template <class Fn> void writePng(const fs::path& file, int w, int h, Fn fn) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x] = fn(x, y);
    IMG_SavePNG(s, file.string().c_str());
    SDL_FreeSurface(s);
}

// Writes its own images to a temporary directory, then builds the store, the stage and the app on
// top of one another. The files have to exist before the store is asked for them.
struct StartupScreen {
    fs::path dir = fs::temp_directory_path() / "kelvarro_render_bench";
    std::unique_ptr<AssetStore> store;
    std::unique_ptr<Stage> stage;
    std::unique_ptr<HeadlessApp> app;
    Text* progress = nullptr;
    Image* ball = nullptr;

    StartupScreen() {
        fs::create_directories(dir);
        // An opaque gradient with red following x and green following y, each wrapping at 256: x =
        // 300 gives red 44.
        writePng(dir / "background.png", 960, 540,
                 [](int x, int y) { return 0xFF000000u | ((x & 0xFF) << 16) | ((y & 0xFF) << 8); });
        // Diagonal stripes 20 pixels wide: in row 0, x from 0 to 19 is red and from 20 to 39
        // white.
        for (const char* flag : {"flag_en.png", "flag_de.png", "flag_vie.png"})
            writePng(dir / flag, 160, 100,
                     [](int x, int y) { return (x + y) % 40 < 20 ? 0xFFC00000u : 0xFFFFFFFFu; });
        // A white disc on transparent corners. The test is strict, so (20, 1) with 361 is inside
        // and (0, 20) with 400 is outside.
        writePng(dir / "ball-small-splash.png", 40, 40, [](int x, int y) {
            int dx = x - 20, dy = y - 20;
            return dx * dx + dy * dy < 400 ? 0xFFFFFFFFu : 0x00000000u;
        });
        // A failed font copy ends up in ec and is not looked at, so it does not throw.
        std::error_code ec;
        // The shipped font, so the umlaut room and baselines are measured as the game has them.
        fs::copy_file(KELVARRO_ASSETS_DIR "/Mecha.otf", dir / "Mecha.otf",
                      fs::copy_options::overwrite_existing, ec);

        store = std::make_unique<AssetStore>(dir.string());
        stage = std::make_unique<Stage>(*store);
        app = std::make_unique<HeadlessApp>(*stage, *store);
        Group& root = stage->root();
        Image& bg = root.newImage("background.png");
        bg.setPosition(480, 270);
        const char* flags[] = {"flag_en.png", "flag_de.png", "flag_vie.png"};
        const char* labels[] = {"English", "Deutsch", "Mundart\nWienerisch"};
        // Rows lie 110 pixels apart, at y 170, 280 and 390. A flag scaled by 0.7 is 112 by 70, so
        // the flags keep clear of each other.
        for (int i = 0; i < 3; ++i) {
            Image& f = root.newImage(flags[i]);
            f.setScale(0.7);
            f.setPosition(400, 170 + 110 * i);
            Text& t = root.newText({.text = labels[i], .size = 40, .boxWidth = 300});
            // Anchored at its left edge, so all labels begin at x 480 whatever their length.
            t.setAnchor(0, 0.5);
            t.setPosition(480, 170 + 110 * i);
        }
        progress = &root.newText({.text = "Lade 0%", .size = 40, .align = Align::Center});
        progress->setPosition(480, 60);
        ball = &root.newImage("ball-small-splash.png");
        ball->setPosition(480, 220);
        ball->rotation = 20;
    }
    // The app refers to the stage and the store, and the stage to the store, so they go in that
    // order. The explicit resets also let go of the store before its directory is removed.
    ~StartupScreen() {
        app.reset();
        stage.reset();
        store.reset();
        fs::remove_all(dir);
    }
};

void BM_StartupScreenFrame(benchmark::State& state) {
    StartupScreen screen;
    screen.app->drawFrame();  // textures made once, as after the first frame
    for (auto _ : state) {
        // Turns the ball before every draw, so successive frames differ; the angles repeat after
        // 18 frames.
        screen.ball->rotation += 20;
        benchmark::DoNotOptimize(screen.app->drawFrame());
    }
}
BENCHMARK(BM_StartupScreenFrame)->Unit(benchmark::kMillisecond);

// The same with the progress read-out changing every frame: one text drawn afresh each time.
void BM_StartupScreenFrameChangingText(benchmark::State& state) {
    StartupScreen screen;
    screen.app->drawFrame();
    int percent = 0;
    for (auto _ : state) {
        // The number runs from 0 to 100 and starts over, so two successive frames never show the
        // same string.
        screen.progress->setText("I lod amoi des Spü " + std::to_string(percent++ % 101) + "%");
        benchmark::DoNotOptimize(screen.app->drawFrame());
    }
}
BENCHMARK(BM_StartupScreenFrameChangingText)->Unit(benchmark::kMillisecond);

}  // namespace
