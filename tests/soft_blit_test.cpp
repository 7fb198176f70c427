/*
 * Holds platform::soft::Blitter to the exact output of SDL's software renderer. The compare
 * function draws one copy twice onto identical noise, through SDL in bySdl and through the blitter
 * in bySoft, and difference then sets the two surfaces against each other pixel by pixel. The
 * tests feed it a table of shapes and looks, random cases, and repeated frames that make the
 * blitter reuse pixels it has kept. A copy the blitter declines must leave its target as it was.
 */
#include "platform/sdl/soft_blit.h"

#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace soft_blit_test {

using namespace platform::soft;

namespace {

// Pixels of every colour with every kind of alpha: none, full and all between.
SDL_Surface* noise(int w, int h, std::uint32_t seed) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    // The standard fixes the sequence of mt19937, so a seed gives the same picture on every run.
    // The caller owns the surface.
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        // Rows are found by the pitch in bytes, since a surface may pad its rows.
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) {
            Uint32 v = rng();
            // The low three bits choose the alpha: 0 clears it, 1 fills it and the other six
            // values leave it random. For 0x12345678 the pick is 0 and the pixel becomes
            // 0x00345678.
            const Uint32 pick = v % 8;
            if (pick == 0) v &= 0x00FFFFFFu;
            if (pick == 1) v |= 0xFF000000u;
            row[x] = v;
        }
    }
    return s;
}

// Gives a new surface, which the caller must free.
SDL_Surface* copyOf(SDL_Surface* s) {
    return SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
}

// The angle is in degrees. On SDL's side angle and flip count only when rotated is set, because
// only then is the call that takes them used.
struct Geometry {
    const char* what;
    SDL_Rect src;  // w 0: the whole texture
    SDL_FRect dst;
    double angle = 0;
    int flip = SDL_FLIP_NONE;
    bool rotated = false;
};

// A blend mode with its colour and alpha factors, where 255 leaves a channel unchanged.
struct Look {
    const char* what;
    Blend blend;
    Uint8 r, g, b, a;
};

SDL_BlendMode sdlMode(Blend b) {
    switch (b) {
    case Blend::None:
        return SDL_BLENDMODE_NONE;
    case Blend::Blend:
        return SDL_BLENDMODE_BLEND;
    case Blend::Add:
        return SDL_BLENDMODE_ADD;
    case Blend::Mod:
        return SDL_BLENDMODE_MOD;
    case Blend::Mul:
        return SDL_BLENDMODE_MUL;
    }
    return SDL_BLENDMODE_BLEND;
}

// The copy through SDL's software renderer, as the game's renderer asks for it.
void bySdl(SDL_Surface* texture, SDL_Surface* target, const Geometry& g, const Look& l) {
    // This renderer draws straight into the target's pixels, so nothing has to be read back
    // afterwards.
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
    ASSERT_NE(r, nullptr);
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, texture);
    ASSERT_NE(t, nullptr);
    // SDL picks the nearest pixel by default; the comparison is about linear filtering, so it has
    // to be asked for.
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(t, sdlMode(l.blend));
    SDL_SetTextureColorMod(t, l.r, l.g, l.b);
    SDL_SetTextureAlphaMod(t, l.a);
    const SDL_Rect* src = g.src.w > 0 ? &g.src : nullptr;
    // The null centre makes SDL turn the copy about the middle of dst.
    if (g.rotated)
        SDL_RenderCopyExF(r, t, src, &g.dst, g.angle, nullptr,
                          static_cast<SDL_RendererFlip>(g.flip));
    else
        SDL_RenderCopyF(r, t, src, &g.dst);
    // SDL may queue drawing commands; the flush carries them out while the texture and the
    // renderer still exist.
    SDL_RenderFlush(r);
    SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r);
}

// Puts the same request to the blitter and returns whether it took the copy. The test of kept
// pixels gives each texture its own id, while the others pass 0.
bool bySoft(Blitter& blitter, SDL_Surface* texture, std::uint64_t id, SDL_Surface* target,
            const Geometry& g, const Look& l) {
    // Pitches are handed over in pixels, not bytes: an unpadded row of 40 pixels is 160 bytes, and
    // 160 / 4 = 40.
    const Pixels px{static_cast<const std::uint32_t*>(texture->pixels), texture->w, texture->h,
                    texture->pitch / 4, id};
    Canvas canvas{static_cast<std::uint32_t*>(target->pixels), target->w, target->h,
                  target->pitch / 4};
    // The definition holds the address of this rectangle, so it must live until the copy has been
    // made.
    const IntRect part{g.src.x, g.src.y, g.src.w, g.src.h};
    const CopyDef def{.src = g.src.w > 0 ? &part : nullptr,
                      .x = g.dst.x,
                      .y = g.dst.y,
                      .w = g.dst.w,
                      .h = g.dst.h,
                      .angle = g.angle,
                      .flipX = (g.flip & SDL_FLIP_HORIZONTAL) != 0,
                      .flipY = (g.flip & SDL_FLIP_VERTICAL) != 0,
                      .rotated = g.rotated};
    return blitter.copy(px, def, {.blend = l.blend, .r = l.r, .g = l.g, .b = l.b, .a = l.a},
                        canvas);
}

// Empty when the surfaces hold the same bytes; else where and how they differ.
std::string difference(SDL_Surface* a, SDL_Surface* b) {
    int count = 0;
    std::ostringstream first;
    for (int y = 0; y < a->h; ++y) {
        // Going row by row up to the width keeps padding bytes out of the comparison. The bounds
        // come from a alone, so both surfaces must have the same size.
        const auto* ra =
            reinterpret_cast<const Uint32*>(static_cast<Uint8*>(a->pixels) + y * a->pitch);
        const auto* rb =
            reinterpret_cast<const Uint32*>(static_cast<Uint8*>(b->pixels) + y * b->pitch);
        for (int x = 0; x < a->w; ++x) {
            if (ra[x] == rb[x]) continue;
            if (count++ == 0)
                first << std::hex << "first at (" << std::dec << x << ", " << y << "): SDL "
                      << std::hex << ra[x] << ", here " << rb[x];
        }
    }
    if (count == 0) return {};
    return std::to_string(count) + " pixels differ, " + first.str();
}

// Draws the copy both ways onto the same noise and compares every byte. Returns whether the
// blitter took the case.
bool compare(Blitter& blitter, SDL_Surface* texture, std::uint64_t id, const Geometry& g,
             const Look& l, const std::string& label) {
    // Noise behind the copy makes the result depend on the target's colour and alpha too. This
    // surface is never drawn on, so it can show what a declined copy should have left.
    SDL_Surface* back = noise(120, 90, 7);
    SDL_Surface* sdl = copyOf(back);
    SDL_Surface* soft = copyOf(back);
    bySdl(texture, sdl, g, l);
    const bool taken = bySoft(blitter, texture, id, soft, g, l);
    if (taken) {
        EXPECT_EQ(difference(sdl, soft), "") << label;
    } else {
        EXPECT_EQ(difference(back, soft), "") << label << ": drew though it declined";
    }
    SDL_FreeSurface(back);
    SDL_FreeSurface(sdl);
    SDL_FreeSurface(soft);
    return taken;
}

// The test of kept pixels picks looks 2 and 5 by index, plain blending and plain adding, so a new
// look belongs at the end.
const Look kLooks[] = {
    {"copied", Blend::None, 255, 255, 255, 255},
    {"copied tinted", Blend::None, 200, 120, 40, 255},
    {"blended", Blend::Blend, 255, 255, 255, 255},
    {"blended tinted and faded", Blend::Blend, 90, 250, 160, 150},
    {"blended faded", Blend::Blend, 255, 255, 255, 77},
    {"added", Blend::Add, 255, 255, 255, 255},
    {"added tinted and faded", Blend::Add, 255, 200, 100, 180},
    {"modulated", Blend::Mod, 220, 180, 90, 255},
    {"multiplied", Blend::Mul, 140, 230, 70, 200},
};

// True when the copy really has to be turned or mirrored. Whole turns without a flip do not count:
// 360 / 360 is 1, equal to its integer part, while 90 / 360 is 0.25 against 0.
bool turns(const Geometry& g) {
    return g.rotated &&
           (g.flip != SDL_FLIP_NONE || static_cast<int>(g.angle / 360) != g.angle / 360);
}

struct SoftBlitTest : ::testing::Test {
    SDL_Surface* texture = noise(40, 30, 3);
    void TearDown() override { SDL_FreeSurface(texture); }
};

TEST_F(SoftBlitTest, EveryCopyGivesTheBytesOfSdlsSoftwareRenderer) {
    // The target is 120 by 90, so a 40 by 30 copy at (95, 70) hangs 15 pixels over the right edge
    // and 10 over the bottom.
    const Geometry geometries[] = {
        {"same size inside", {}, {10, 12, 40, 30}},
        {"same size over the top left", {}, {-13, -7, 40, 30}},
        {"same size over the bottom right", {}, {95, 70, 40, 30}},
        {"part of the texture", {5, 4, 20, 15}, {30, 30, 20, 15}},
        {"part reaching past the texture", {30, 20, 20, 20}, {10, 10, 10, 10}},
        {"scaled up", {}, {7, 5, 97, 61}},
        {"scaled down", {}, {20, 20, 17, 11}},
        {"scaled to fractions", {}, {12.7f, 9.4f, 55.6f, 33.2f}},
        {"scaled over the top left", {}, {-20, -15, 90, 70}},
        {"scaled over the bottom right", {}, {80, 60, 70, 50}},
        {"part scaled", {3, 3, 30, 20}, {5, 5, 64, 40}},
        {"a pixel high", {}, {10, 10, 50, 1}},
        {"wholly outside", {}, {130, 10, 20, 20}},
        {"under a pixel", {}, {10, 10, 0.6f, 20}},
        {"turned a little", {}, {30, 25, 40, 30}, 17.3, SDL_FLIP_NONE, true},
        {"turned an eighth", {}, {30, 25, 40, 30}, 45, SDL_FLIP_NONE, true},
        {"turned back", {}, {30, 25, 40, 30}, -120.7, SDL_FLIP_NONE, true},
        {"turned past a half", {}, {30, 25, 40, 30}, 200.25, SDL_FLIP_NONE, true},
        {"turned nearly round", {}, {30, 25, 40, 30}, 359.9, SDL_FLIP_NONE, true},
        {"turned and scaled", {}, {20, 15, 70, 45.5f}, 33, SDL_FLIP_NONE, true},
        {"turned and shrunk", {}, {50, 40, 13.3f, 9.8f}, -71, SDL_FLIP_NONE, true},
        {"a quarter", {}, {30, 25, 40, 30}, 90, SDL_FLIP_NONE, true},
        {"a half", {}, {30, 25, 40, 30}, 180, SDL_FLIP_NONE, true},
        {"three quarters, scaled", {}, {30, 25, 52, 21}, 270, SDL_FLIP_NONE, true},
        {"a quarter back", {}, {30, 25, 40, 30}, -90, SDL_FLIP_NONE, true},
        {"mirrored", {}, {30, 25, 40, 30}, 0, SDL_FLIP_HORIZONTAL, true},
        {"upside down", {}, {30, 25, 52, 33}, 0, SDL_FLIP_VERTICAL, true},
        {"both flips", {}, {30, 25, 40, 30}, 0, SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL, true},
        {"mirrored and turned", {}, {30, 25, 40, 30}, 30, SDL_FLIP_HORIZONTAL, true},
        {"upside down and turned", {}, {30, 25, 46, 28}, 123, SDL_FLIP_VERTICAL, true},
        {"mirrored a quarter", {}, {30, 25, 40, 30}, 90, SDL_FLIP_HORIZONTAL, true},
        {"turned over the top left", {}, {-25, -20, 60, 50}, 30, SDL_FLIP_NONE, true},
        {"turned over the bottom right", {}, {90, 65, 60, 50}, -60, SDL_FLIP_NONE, true},
        {"turned outside", {}, {150, 20, 30, 30}, 10, SDL_FLIP_NONE, true},
        {"part turned", {5, 5, 20, 20}, {40, 30, 20, 20}, 40, SDL_FLIP_NONE, true},
        {"part turned and scaled", {5, 5, 20, 20}, {40, 30, 37, 29}, -15, SDL_FLIP_NONE, true},
        {"tiny and turned", {}, {50, 40, 3.6f, 2.2f}, 71, SDL_FLIP_NONE, true},
        {"turned under a pixel", {}, {50, 40, 0.4f, 12}, 20, SDL_FLIP_NONE, true},
        {"a whole turn", {}, {12.5f, 8, 60, 40}, 360, SDL_FLIP_NONE, true},
    };
    // One blitter serves all the cases, so state leaking from one copy into the next would show up
    // as a difference.
    Blitter blitter;
    for (const Geometry& g : geometries) {
        for (const Look& l : kLooks) {
            const std::string label = std::string(g.what) + ", " + l.what;
            const bool taken = compare(blitter, texture, 0, g, l, label);
            // Turning without blending or adding stays with SDL; everything else is taken.
            const bool expected = !turns(g) || l.blend == Blend::Blend || l.blend == Blend::Add;
            // Without this check a blitter that declined everything would pass, since compare
            // accepts an untouched target.
            EXPECT_EQ(taken, expected) << label;
        }
    }
}

TEST_F(SoftBlitTest, RandomCopiesGiveTheBytesOfSdlsSoftwareRenderer) {
    std::mt19937 rng(2027);
    auto real = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    Blitter blitter;
    int taken = 0;
    for (int i = 0; i < 400; ++i) {
        // Values in braces are evaluated from left to right, so the random numbers are drawn in a
        // settled order.
        Geometry g{"random", {}, {real(-40, 110), real(-40, 80), real(1, 90), real(1, 70)}};
        // Some of these parts run past the 40 by 30 texture on purpose: x can be 19 and the width
        // 29, which ends at 48.
        if (i % 3 == 0)
            g.src = {static_cast<int>(real(0, 20)), static_cast<int>(real(0, 15)),
                     static_cast<int>(real(2, 30)), static_cast<int>(real(2, 20))};
        g.rotated = i % 4 != 0;
        if (g.rotated) {
            g.angle = real(-400, 400);
            // A random angle hardly ever lands on a quarter turn, so some cases are set to one,
            // from -270 to 270 degrees.
            if (i % 7 == 0) g.angle = 90.0 * static_cast<int>(real(-4, 4));
            // The values 0 to 3 are the flip flags themselves: none, horizontal, vertical and
            // both.
            g.flip = static_cast<int>(real(0, 4)) & 3;
        }
        // Stopping 0.01 short of the table's size keeps the index inside it: with nine looks the
        // limit is 8.99, which truncates to 8.
        Look l = kLooks[static_cast<std::size_t>(real(0, std::size(kLooks) - 0.01f))];
        l.r = static_cast<Uint8>(real(0, 256));
        if (i % 2) l.a = static_cast<Uint8>(real(0, 256));
        std::ostringstream label;
        label << "case " << i << ": src " << g.src.x << "," << g.src.y << " " << g.src.w << "x"
              << g.src.h << " dst " << g.dst.x << "," << g.dst.y << " " << g.dst.w << "x" << g.dst.h
              << " angle " << g.angle << " flip " << g.flip << " " << l.what;
        taken += compare(blitter, texture, 0, g, l, label.str());
    }
    // Keeps the test from passing on declined copies: over 250 of the 400 must really have been
    // drawn by the blitter.
    EXPECT_GT(taken, 250);
}

// A scaled copy asked for again is blended from the pixels kept from before, which must still
// be the texture's, and pixels not asked for in a frame are let go.
TEST_F(SoftBlitTest, KeptScaledPixelsGiveTheSameBytesAndAreDroppedWhenUnused) {
    Blitter blitter;
    const Geometry scaled{"scaled", {}, {12, 9, 70, 50}};
    const Geometry turned{"turned", {}, {30, 20, 53, 41}, 21, SDL_FLIP_NONE, true};
    // The bytes must match in every frame, whether the blitter scales afresh or uses what it kept.
    for (int frame = 0; frame < 4; ++frame) {
        compare(blitter, texture, 1, scaled, kLooks[2], "scaled, frame " + std::to_string(frame));
        compare(blitter, texture, 1, turned, kLooks[5], "turned, frame " + std::to_string(frame));
        blitter.endFrame();
    }
    // One entry for each shape, at its size before turning: 70 * 50 + 53 * 41 = 5673 pixels, or
    // 22692 bytes.
    EXPECT_EQ(blitter.keptCount(), 2u);
    EXPECT_EQ(blitter.keptBytes(), (70u * 50 + 53 * 41) * 4);
    // Another texture under another name does not take the first one's pixels.
    SDL_Surface* other = noise(40, 30, 99);
    // Size and place are those used for id 1, so a lookup by size alone would bring back the wrong
    // pixels.
    for (int frame = 0; frame < 3; ++frame) {
        compare(blitter, other, 2, scaled, kLooks[2], "other, frame " + std::to_string(frame));
        blitter.endFrame();
    }
    SDL_FreeSurface(other);
    // Only the entry for id 2 is left; the two for id 1 went unused in these frames.
    EXPECT_EQ(blitter.keptCount(), 1u);
    // A single frame that asks for nothing is enough to drop the last entry.
    blitter.endFrame();
    EXPECT_EQ(blitter.keptCount(), 0u);
}

}  // namespace

}  // namespace soft_blit_test
