#pragma once
// Contact sheets: a few drawn images composed at their places on the 960 x 540 canvas.
#include <string>

namespace artgen {

/// Composes the named scene from the PNGs in assetsDir into outFile; returns the exit code.
int renderSheet(const std::string& assetsDir, const std::string& scene, const std::string& outFile);

}  // namespace artgen
