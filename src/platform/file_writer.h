#pragma once
// Whole-file writes handed to a thread of their own, so a slow disk (an fsync can take tens of
// milliseconds) never stalls the event thread.
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform {

/// Keeps only the newest content per file name and writes it with the function it was given
/// (the atomic write of Files), one file at a time, on its own thread. Until a content is on
/// disk, pending() hands it to readers, so what was stored reads back at once. Destroying the
/// writer writes what is still pending, then joins.
class BackgroundWriter {
public:
    using WriteFn = std::function<bool(const std::string& name, const std::string& content)>;

    explicit BackgroundWriter(WriteFn write);
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    /// Replaces whatever content of name still waits.
    void store(const std::string& name, std::string content);
    /// The content of name that waits or is being written, if any.
    std::optional<std::string> pending(const std::string& name) const;
    /// Drops the waiting content of name and waits while it is being written, so that the
    /// caller's next step on the file (a removal, a rename) is not undone. True when a content
    /// of name was waiting.
    bool forget(const std::string& name);
    /// Waits until every stored content has been written (or has failed).
    void flush();
    /// Writes that failed so far (each also reported on stderr).
    int failures() const;

private:
    struct Entry {
        std::string content;
        unsigned long generation;
    };
    void run();

    WriteFn m_write;
    mutable std::mutex m_mutex;
    std::condition_variable m_work, m_progress;
    std::map<std::string, Entry> m_pending;
    std::string m_writing;  // the name being written, empty when none
    unsigned long m_generation = 0;
    int m_failures = 0;
    bool m_stop = false;
    std::thread m_thread;  // last: starts once everything above exists
};

}  // namespace platform
