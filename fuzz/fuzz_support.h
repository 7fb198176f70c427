#pragma once
// What the fuzz targets share: a failure that stops the run, and one scratch directory.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz {

[[noreturn]] inline void fail(const char* target, const char* what) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

/// One directory for the whole run, under TMPDIR, removed at exit.
inline const std::filesystem::path& scratchDir() {
    static const std::filesystem::path dir = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvarro-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) fail("fuzz", "cannot create the scratch directory");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratchDir(), ec);
        });
        return std::filesystem::path(pattern);
    }();
    return dir;
}

}  // namespace fuzz
