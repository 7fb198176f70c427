#pragma once
// Where the real backend keeps the player's files, and where it finds the game's own.
#include <filesystem>
#include <string>

namespace platform {

/// The app's private documents directory (SDL_GetPrefPath), created when missing; the current
/// directory when the system gives none.
std::filesystem::path defaultDocumentsDir();

/// The file in every asset folder that lists, one a line, every other file the folder holds.
inline constexpr const char* kAssetListFile = "kelvarro-assets.txt";

/// What keeps `dir` from being used as the asset folder: "" when it holds every file its list
/// names, else a short sentence ("no such folder", "missing Mecha.otf and 3 more files", ...).
std::string assetFolderProblem(const std::filesystem::path& dir);

struct AssetFolder {
    std::filesystem::path dir;  // empty when no folder will do
    std::string error;          // then: every folder tried and what is wrong with it
};

/// The asset folder: `chosen` when given (it overrides the rest), else the first complete one of
/// `binDir/../share/kelvarro` (an installed game) and `buildTree` (the build's own folder).
AssetFolder findAssetFolder(const std::filesystem::path& chosen,
                            const std::filesystem::path& binDir,
                            const std::filesystem::path& buildTree);

/// The folder of the running program (SDL_GetBasePath), empty when the system cannot tell.
std::filesystem::path programDir();

}  // namespace platform
