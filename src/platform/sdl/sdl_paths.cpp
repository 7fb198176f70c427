/*
 * Finds the folders the game works from, through SDL's path calls and std::filesystem. An asset
 * folder is accepted when each file named in its own list is there; findAssetFolder runs
 * assetFolderProblem over its candidates in order, stops at the first that yields an empty string
 * and otherwise joins the reasons into one error.
 */
#include "platform/sdl/sdl_paths.h"

#include <SDL.h>
#include <fstream>
#include <vector>

namespace platform {

std::filesystem::path defaultDocumentsDir() {
    char* p = SDL_GetPrefPath("Brightfen", "Kelvarro");
    if (!p) return std::filesystem::current_path();
    std::filesystem::path dir(p);
    // SDL allocated the string, so it is freed here, after the path has copied it.
    SDL_free(p);
    return dir;
}

std::string assetFolderProblem(const std::filesystem::path& dir) {
    // With an error_code these checks don't throw; a failed query counts as absent.
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) return "no such folder";
    if (!std::filesystem::is_directory(dir, ec)) return "not a folder";
    std::ifstream list(dir / kAssetListFile);
    if (!list)
        return std::string("no ") + kAssetListFile + " (not an asset folder, or a partial copy)";
    std::vector<std::string> missing;
    std::size_t listed = 0;
    for (std::string line; std::getline(list, line);) {
        if (line.empty()) continue;
        ++listed;
        if (!std::filesystem::is_regular_file(dir / line, ec)) missing.push_back(line);
    }
    // Without this, an empty list would pass as a complete folder.
    if (listed == 0) return std::string(kAssetListFile) + " lists no files";
    if (missing.empty()) return "";
    std::string s = "missing " + missing.front();
    // Three missing files give the first name "and 2 more files".
    if (missing.size() > 1) s += " and " + std::to_string(missing.size() - 1) + " more files";
    return s;
}

AssetFolder findAssetFolder(const std::filesystem::path& chosen,
                            const std::filesystem::path& binDir,
                            const std::filesystem::path& buildTree) {
    std::vector<std::filesystem::path> tried;
    if (!chosen.empty()) {
        // A chosen folder that fails is reported, with no fallback to the others.
        tried.push_back(chosen);
    } else {
        // Purely textual: /opt/bin becomes /opt/share/kelvarro.
        if (!binDir.empty()) tried.push_back((binDir / "../share/kelvarro").lexically_normal());
        if (!buildTree.empty()) tried.push_back(buildTree);
    }
    std::string error;
    for (const auto& dir : tried) {
        std::string problem = assetFolderProblem(dir);
        if (problem.empty()) return {dir, ""};
        error += "\n  " + dir.string() + ": " + problem;
    }
    if (tried.empty()) error = "\n  (no folder to try)";
    return {{}, "no usable asset folder:" + error};
}

std::filesystem::path programDir() {
    char* p = SDL_GetBasePath();
    if (!p) return {};
    std::filesystem::path dir(p);
    SDL_free(p);
    return dir;
}

}  // namespace platform
