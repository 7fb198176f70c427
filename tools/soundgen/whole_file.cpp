/*
 * Writes a temporary file in the target's own folder, then renames it into place.
 */
#include "whole_file.h"

#include <fstream>
#include <stdexcept>

namespace soundgen {

void writeWholeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    const std::filesystem::path temp = path.string() + ".part";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushing here exposes a failed open or write before the rename can replace a good
        // target.
        if (!file.flush()) throw std::runtime_error("cannot write " + temp.string());
    }
    std::filesystem::rename(temp, path);
}

}  // namespace soundgen
