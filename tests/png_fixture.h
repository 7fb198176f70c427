#pragma once
// Writes small PNG fixtures for the image tests.
#include <SDL.h>
#include <SDL_image.h>
#include <filesystem>
#include <gtest/gtest.h>

namespace png_test {

// Writes a PNG whose pixels come from fn(x, y) as 0xAARRGGBB.
template <class Fn> void writePng(const std::filesystem::path& file, int w, int h, Fn fn) {
    std::filesystem::create_directories(file.parent_path());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(s, nullptr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x] = fn(x, y);
    ASSERT_EQ(IMG_SavePNG(s, file.string().c_str()), 0);
    SDL_FreeSurface(s);
}

}  // namespace png_test
