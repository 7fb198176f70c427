#pragma once
// Files in the app's documents directory.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class BackgroundWriter;

/// Ignores SIGXFSZ for the whole process when made, so that a file-size limit fails a write
/// instead of killing the game.
class Files {
public:
    explicit Files(std::filesystem::path documentsDir);

    const std::filesystem::path& documentsDir() const { return m_dir; }
    std::filesystem::path path(const std::string& name) const { return m_dir / name; }

    /// The whole content, or nothing when the file is absent, is not a regular file (a FIFO
    /// never blocks the caller), cannot be read or holds more than maxBytes.
    std::optional<std::string> read(const std::string& name, std::size_t maxBytes = SIZE_MAX) const;
    /// Replaces the file's content so that a crash, power loss or full disk never leaves it
    /// truncated: a temporary file in the same directory is written, synced and renamed over
    /// the old one, then the directory is synced. Returns false (the old file as it was) on any
    /// failure.
    bool write(const std::string& name, const std::string& content) const;
    /// Replaces the file's content as write() does; with a background writer started, the write
    /// happens on the writer's thread and this returns true at once. Either way read() sees the
    /// new content from here on. False when a write at once failed.
    bool store(const std::string& name, const std::string& content) const;
    /// From now on store() hands its writes to a thread of their own, which keeps only the
    /// newest content per file. flush() waits for it; the destructor flushes too.
    void startBackgroundWriter();
    /// Waits until everything stored is on disk (before a suspend, at exit). Event thread.
    void flush() const;

    /// True when a file was there and is gone now.
    bool remove(const std::string& name) const;
    /// True for a regular file (a directory of that name does not count).
    bool exists(const std::string& name) const;
    /// True when anything at all has the name: a file, a directory, a FIFO, a dangling link.
    bool present(const std::string& name) const;
    /// Renames name to newName, replacing a file there. False when nothing was moved.
    bool rename(const std::string& name, const std::string& newName) const;

    /// Creates a temporary file for the content of name, exclusively and under a name nobody
    /// else uses (a leftover of an earlier run is skipped, never reused). Returns the open
    /// descriptor, which the caller closes, and sets path; -1 when none can be made.
    int createTemporary(const std::string& name, std::filesystem::path& path) const;
    /// Removes the temporary files that writers of earlier runs left behind when they were
    /// killed; those of live processes stay. Returns how many went.
    int removeStaleTemporaries() const;

    /// Runs after every successful write and remove, for backends whose directory lives in
    /// memory and must be copied to lasting storage (the browser's IndexedDB).
    void setOnChange(std::function<void()> fn) { m_onChange = std::move(fn); }

private:
    std::filesystem::path m_dir;
    std::function<void()> m_onChange;
    std::shared_ptr<BackgroundWriter> m_writer;  // shared by copies
};

}  // namespace platform
