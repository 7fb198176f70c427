#pragma once
// Where the real backend keeps the player's files.
#include <filesystem>

namespace platform {

/// The app's private documents directory (SDL_GetPrefPath), created when missing; the current
/// directory when the system gives none.
std::filesystem::path defaultDocumentsDir();

}  // namespace platform
