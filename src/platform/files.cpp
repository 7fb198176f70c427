#include "platform/files.h"

#include "platform/file_writer.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

namespace platform {

namespace {

// Closes on every path out; reports close's own result for the writer, where a late error
// (NFS, quota) shows only there.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    bool close() {
        int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

int openRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, const std::string& content) {
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // ENOSPC, EFBIG, EIO, or a write that makes no progress
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool syncRetrying(int fd) {
    int r;
    do {
        r = ::fsync(fd);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

constexpr const char* kTempMark = ".tmp";

// "<name>.tmp<pid>-<n>": the pid tells at start-up whether the writer may still be alive.
std::string temporaryName(const std::string& name, unsigned long n) {
    return name + kTempMark + std::to_string(static_cast<long>(::getpid())) + "-" +
           std::to_string(n);
}

// The writer's pid when file is a temporary of ours, else 0.
long temporaryOwner(const std::string& file) {
    size_t mark = file.rfind(kTempMark);
    if (mark == std::string::npos || mark == 0) return 0;
    size_t pos = mark + std::char_traits<char>::length(kTempMark);
    size_t dash = file.find('-', pos);
    if (dash == std::string::npos || dash == pos || dash + 1 == file.size()) return 0;
    auto digitsOnly = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (file[i] < '0' || file[i] > '9') return false;
        return true;
    };
    if (!digitsOnly(pos, dash) || !digitsOnly(dash + 1, file.size()) || dash - pos > 9) return 0;
    return std::stol(file.substr(pos, dash - pos));
}

bool processAlive(long pid) {
    if (pid == static_cast<long>(::getpid())) return true;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Beyond a file-size limit, write() fails with EFBIG once the signal is ignored, and the write
// fails like any other.
void ignoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

Files::Files(std::filesystem::path documentsDir) : m_dir(std::move(documentsDir)) {
    ignoreFileSizeSignal();
}

bool Files::store(const std::string& name, const std::string& content) const {
    if (!m_writer) return write(name, content);
    m_writer->store(name, content);
    return true;
}

void Files::startBackgroundWriter() {
    if (m_writer) return;
    m_writer = std::make_shared<BackgroundWriter>(
        [plain = Files(m_dir)](const std::string& name, const std::string& content) {
            return plain.write(name, content);
        });
}

void Files::flush() const {
    if (m_writer) m_writer->flush();
}

std::optional<std::string> Files::read(const std::string& name, std::size_t maxBytes) const {
    if (m_writer) {
        if (auto waiting = m_writer->pending(name)) {
            if (waiting->size() > maxBytes) return std::nullopt;
            return waiting;
        }
    }
    // Without O_NONBLOCK, opening a FIFO waits for a writer that never comes.
    Fd fd(openRetrying(path(name).c_str(), O_RDONLY | O_NONBLOCK));
    if (!fd.valid()) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) return std::nullopt;
    try {
        std::string content;
        char buffer[16384];
        for (;;) {
            ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::nullopt;
            if (n == 0) break;
            content.append(buffer, static_cast<size_t>(n));
            if (content.size() > maxBytes) return std::nullopt;  // it grew while being read
        }
        return content;
    } catch (const std::bad_alloc&) {
        return std::nullopt;  // a file larger than memory counts as unreadable
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

bool Files::write(const std::string& name, const std::string& content) const {
    const std::filesystem::path target = path(name);
    std::filesystem::path temp;
    {
        Fd fd(createTemporary(name, temp));
        if (!fd.valid()) return false;
        bool ok = writeAll(fd.get(), content) && syncRetrying(fd.get());
        ok = fd.close() && ok;
        if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
            ::unlink(temp.c_str());
            return false;
        }
    }
    // The new content is complete under its name; syncing the directory only makes the rename
    // itself durable. Some file systems refuse to sync a directory, and the old file is gone
    // already, so a failure here is not reported as a failed write.
    Fd dir(openRetrying(m_dir.c_str(), O_RDONLY | O_DIRECTORY));
    if (dir.valid()) syncRetrying(dir.get());
    if (m_onChange) m_onChange();
    return true;
}

bool Files::remove(const std::string& name) const {
    // A waiting write would bring the file back; one that never happened still counts as the
    // file that was there.
    const bool waited = m_writer && m_writer->forget(name);
    if (::unlink(path(name).c_str()) != 0) return waited;  // never a directory
    if (m_onChange) m_onChange();
    return true;
}

bool Files::exists(const std::string& name) const {
    if (m_writer && m_writer->pending(name)) return true;
    std::error_code ec;
    return std::filesystem::is_regular_file(path(name), ec);
}

bool Files::present(const std::string& name) const {
    if (m_writer && m_writer->pending(name)) return true;
    struct stat st {};
    return ::lstat(path(name).c_str(), &st) == 0;
}

bool Files::rename(const std::string& name, const std::string& newName) const {
    flush();  // what waits for either name lands before the move
    return ::rename(path(name).c_str(), path(newName).c_str()) == 0;
}

int Files::createTemporary(const std::string& name, std::filesystem::path& out) const {
    // Unique per process and call, so two writers of one name never share a temporary file; a
    // name taken by a leftover (a killed writer whose pid came round again) moves on to the next.
    static std::atomic<unsigned long> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path temp = path(temporaryName(name, counter.fetch_add(1)));
        int fd = openRetrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            out = std::move(temp);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

int Files::removeStaleTemporaries() const {
    int removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(m_dir, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string file = it->path().filename().string();
        long owner = temporaryOwner(file);
        if (owner <= 0 || processAlive(owner)) continue;
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace platform
