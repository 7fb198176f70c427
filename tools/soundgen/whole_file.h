#pragma once
// Output files that appear whole or not at all.
#include <filesystem>
#include <string>

namespace soundgen {

/// Writes `bytes` beside `path` and renames the copy over it, so a reader never sees half a
/// file; creates the folders on the way. Throws std::runtime_error on failure.
void writeWholeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace soundgen
