#pragma once
// Where an image the game names is stored.
#include <string>

namespace platform {

/// The file holding the image the game names `file`: the same, except in the browser, whose
/// data file holds each x.png as a lossless WebP, x.webp (smaller, the very same pixels).
inline std::string storedImageFile(std::string file) {
#ifdef KELVARRO_WEBP_IMAGES
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0)
        file.replace(file.size() - 4, 4, ".webp");
#endif
    return file;
}

}  // namespace platform
