#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <new>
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

// Unique per process and call, so two writers of one name never share a temporary file.
std::string temporaryName(const std::string& name) {
    static std::atomic<unsigned long> counter{0};
    return name + ".tmp" + std::to_string(static_cast<long>(::getpid())) + "-" +
           std::to_string(counter.fetch_add(1));
}

}  // namespace

Files::Files(std::filesystem::path documentsDir) : m_dir(std::move(documentsDir)) {}

std::optional<std::string> Files::read(const std::string& name) const {
    Fd fd(openRetrying(path(name).c_str(), O_RDONLY));
    if (!fd.valid()) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    try {
        std::string content;
        char buffer[16384];
        for (;;) {
            ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::nullopt;
            if (n == 0) break;
            content.append(buffer, static_cast<size_t>(n));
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
    const std::filesystem::path temp = path(temporaryName(name));
    {
        Fd fd(openRetrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC, 0644));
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
    if (::unlink(path(name).c_str()) != 0) return false;  // never a directory
    if (m_onChange) m_onChange();
    return true;
}

bool Files::exists(const std::string& name) const {
    std::error_code ec;
    return std::filesystem::is_regular_file(path(name), ec);
}

}  // namespace platform
