#pragma once
// Files in the app's documents directory.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform {

class Files {
public:
    explicit Files(std::filesystem::path documentsDir);

    const std::filesystem::path& documentsDir() const { return m_dir; }
    std::filesystem::path path(const std::string& name) const { return m_dir / name; }

    /// The whole content, or nothing when the file is absent or cannot be read.
    std::optional<std::string> read(const std::string& name) const;
    /// Replaces the file's content so that a crash, power loss or full disk never leaves it
    /// truncated: a temporary file in the same directory is written, synced and renamed over
    /// the old one, then the directory is synced. Returns false (the old file as it was) on any
    /// failure.
    bool write(const std::string& name, const std::string& content) const;
    /// True when a file was there and is gone now.
    bool remove(const std::string& name) const;
    /// True for a regular file (a directory of that name does not count).
    bool exists(const std::string& name) const;

    /// Runs after every successful write and remove, for backends whose directory lives in
    /// memory and must be copied to lasting storage (the browser's IndexedDB).
    void setOnChange(std::function<void()> fn) { m_onChange = std::move(fn); }

private:
    std::filesystem::path m_dir;
    std::function<void()> m_onChange;
};

}  // namespace platform
