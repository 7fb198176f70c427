/*
 * Asks SDL for a per-user writable directory and copies the path before freeing SDL's string.
 */
#include "platform/sdl/sdl_paths.h"

#include <SDL.h>

namespace platform {

std::filesystem::path defaultDocumentsDir() {
    char* p = SDL_GetPrefPath("Brightfen", "Kelvarro");
    if (!p) return std::filesystem::current_path();
    std::filesystem::path dir(p);
    SDL_free(p);
    return dir;
}

}  // namespace platform
