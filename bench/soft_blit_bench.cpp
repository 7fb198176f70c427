// One sprite of each kind the heavy match scene draws, copied onto a 960 by 540 software target
// once by SDL's software renderer and once by the copies that reproduce it: what each kind costs
// a frame, and what it cost before.
#include "platform/sdl/soft_blit.h"

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <string>

namespace {

struct Sprite {
    const char* file;
    SDL_BlendMode blend;
    Uint8 r, g, b, a;
    float scale;
    double angle;  // 0: an unturned copy, of the same size every frame
};

// Turned particles grow as they fly: a size of their own each frame.
SDL_FRect sized(SDL_FRect dst, const Sprite& s, int frame) {
    if (s.angle == 0) return dst;
    const float grow = static_cast<float>(frame % 10);
    return {dst.x - grow / 2, dst.y - grow / 2, dst.w + grow, dst.h + grow};
}

// The explosion's flare, fireballs and smoke, the fire's flames, a member of the crowd, the
// stadium, at sizes and paints from the middle of their lives.
const Sprite kSprites[] = {
    {"flare.png", SDL_BLENDMODE_ADD, 255, 255, 255, 190, 2.6f, 37},
    {"fireball_bright.png", SDL_BLENDMODE_ADD, 255, 255, 255, 220, 1.4f, 123},
    {"smoke5.png", SDL_BLENDMODE_ADD, 255, 255, 255, 120, 1.2f, 211},
    {"smoke1_light_dark.png", SDL_BLENDMODE_BLEND, 255, 255, 255, 150, 1.3f, 64},
    {"flame9.png", SDL_BLENDMODE_ADD, 230, 150, 90, 200, 0.7f, 0},
    {"guy-deer_1.png", SDL_BLENDMODE_BLEND, 255, 255, 255, 255, 0.64f, 0},
    {"gameplayscreen6.png", SDL_BLENDMODE_NONE, 255, 255, 255, 255, 0.75f, 0},
};

struct Target {
    SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 960, 540, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* image;
    SDL_FRect dst;
    explicit Target(const Sprite& s) {
        SDL_Surface* raw = IMG_Load((std::string(KELVARRO_ASSETS_DIR) + "/" + s.file).c_str());
        image = raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
        SDL_FreeSurface(raw);
        SDL_FillRect(screen, nullptr, 0xFF305080u);
        const float w = image ? static_cast<float>(image->w) * s.scale : 0;
        const float h = image ? static_cast<float>(image->h) * s.scale : 0;
        dst = {480 - w / 2, 270 - h / 2, w, h};
    }
    ~Target() {
        SDL_FreeSurface(image);
        SDL_FreeSurface(screen);
    }
};

void BM_SpriteBySdl(benchmark::State& state) {
    const Sprite& s = kSprites[state.range(0)];
    Target t(s);
    if (!t.image) return state.SkipWithError("no image");
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(t.screen);
    SDL_Texture* tex = SDL_CreateTextureFromSurface(r, t.image);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(tex, s.blend);
    SDL_SetTextureColorMod(tex, s.r, s.g, s.b);
    SDL_SetTextureAlphaMod(tex, s.a);
    int frame = 0;
    for (auto _ : state) {
        const SDL_FRect dst = sized(t.dst, s, frame++);
        if (s.angle != 0)
            SDL_RenderCopyExF(r, tex, nullptr, &dst, s.angle, nullptr, SDL_FLIP_NONE);
        else
            SDL_RenderCopyF(r, tex, nullptr, &dst);
        SDL_RenderFlush(r);
        benchmark::DoNotOptimize(t.screen->pixels);
    }
    state.SetLabel(s.file);
    SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(r);
}
BENCHMARK(BM_SpriteBySdl)->DenseRange(0, std::size(kSprites) - 1)->Unit(benchmark::kMicrosecond);

// A frame each iteration: a size drawn frame after frame keeps its scaled pixels.
void BM_SpriteSoftly(benchmark::State& state) {
    const Sprite& s = kSprites[state.range(0)];
    Target t(s);
    if (!t.image) return state.SkipWithError("no image");
    using namespace platform::soft;
    const Blend blend = s.blend == SDL_BLENDMODE_NONE  ? Blend::None
                        : s.blend == SDL_BLENDMODE_ADD ? Blend::Add
                                                       : Blend::Blend;
    const Pixels px{static_cast<const std::uint32_t*>(t.image->pixels), t.image->w, t.image->h,
                    t.image->pitch / 4, 1};
    Canvas canvas{static_cast<std::uint32_t*>(t.screen->pixels), 960, 540, t.screen->pitch / 4};
    Blitter blitter;
    int frame = 0;
    for (auto _ : state) {
        const SDL_FRect dst = sized(t.dst, s, frame++);
        const CopyDef def{.x = dst.x,
                          .y = dst.y,
                          .w = dst.w,
                          .h = dst.h,
                          .angle = s.angle,
                          .rotated = s.angle != 0};
        blitter.copy(px, def, {.blend = blend, .r = s.r, .g = s.g, .b = s.b, .a = s.a}, canvas);
        blitter.endFrame();
        benchmark::DoNotOptimize(t.screen->pixels);
    }
    state.SetLabel(s.file);
}
BENCHMARK(BM_SpriteSoftly)->DenseRange(0, std::size(kSprites) - 1)->Unit(benchmark::kMicrosecond);

}  // namespace
