/*
 * A single worker thread takes entries from a map keyed by file name, writes them with the lock
 * released and then announces progress. One mutex guards the map, the name being written, the
 * failure count and the stop flag. m_work wakes the worker for new content or a stop, while
 * m_progress wakes callers blocked in forget() and flush().
 */
#include "platform/file_writer.h"

#include <iostream>

namespace platform {

BackgroundWriter::BackgroundWriter(WriteFn write)
    : m_write(std::move(write)), m_thread([this] { run(); }) {}

BackgroundWriter::~BackgroundWriter() {
    {
        // Setting the flag under the lock keeps the worker from missing it between testing its
        // condition and going to sleep.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    m_thread.join();
}

void BackgroundWriter::store(const std::string& name, std::string content) {
    {
        std::lock_guard lock(m_mutex);
        // The generation tells contents of one name apart: if 2 replaces 1 while 1 is being
        // written, the worker sees the mismatch and keeps the entry.
        m_pending[name] = {std::move(content), ++m_generation};
    }
    m_work.notify_all();
}

std::optional<std::string> BackgroundWriter::pending(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    auto it = m_pending.find(name);
    if (it == m_pending.end()) return std::nullopt;
    return it->second.content;
}

bool BackgroundWriter::forget(const std::string& name) {
    std::unique_lock lock(m_mutex);
    // Erasing before the wait keeps the worker from picking this content up afterwards. An entry
    // already being written is still in the map, so it counts as waiting too.
    const bool waited = m_pending.erase(name) > 0;
    m_progress.wait(lock, [&] { return m_writing != name; });
    return waited;
}

void BackgroundWriter::flush() {
    std::unique_lock lock(m_mutex);
    // Both conditions are needed, because forget() can empty the map while a write is still
    // running.
    m_progress.wait(lock, [&] { return m_pending.empty() && m_writing.empty(); });
}

int BackgroundWriter::failures() const {
    std::lock_guard lock(m_mutex);
    return m_failures;
}

void BackgroundWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [&] { return m_stop || !m_pending.empty(); });
        if (m_pending.empty()) return;  // stopping, and everything is written
        // The entry stays in m_pending while it is written, so readers still find it.
        auto it = m_pending.begin();
        // Copies, because store() may replace the entry and forget() may erase it while the lock
        // is released.
        const std::string name = it->first;
        const std::string content = it->second.content;
        const unsigned long generation = it->second.generation;
        m_writing = name;
        lock.unlock();
        const bool ok = m_write(name, content);
        lock.lock();
        m_writing.clear();
        // A newer content stored meanwhile stays for the next round.
        if (auto now = m_pending.find(name);
            now != m_pending.end() && now->second.generation == generation)
            m_pending.erase(now);
        // The written entry has left the map even on failure, so it is counted but not retried.
        if (!ok) {
            ++m_failures;
            std::cerr << "cannot save " << name << "\n";
        }
        m_progress.notify_all();
    }
}

}  // namespace platform
