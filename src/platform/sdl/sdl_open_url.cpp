/*
 * Opens URLs through SDL; failure is only logged, so callers cannot detect it.
 */
#include "sdl_open_url.h"

#include <SDL.h>
#include <iostream>

namespace platform {

void openUrlInSystem(const std::string& url) {
    if (SDL_OpenURL(url.c_str()) != 0) {
        std::cerr << "cannot open " << url << ": " << SDL_GetError() << "\n";
    }
}

}  // namespace platform
