/*
 * Forks workers and exchanges length-prefixed strings with them over one socket pair each. The
 * parent keeps one end in a WorkerProcess, while the child runs the body on the other until a
 * receive fails. A request and its answer alternate on the same stream, so calls to one worker
 * must not overlap. Destroying a WorkerProcess closes its socket first and then waits for the
 * child.
 */
#include "app/sim_workers.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sim {
namespace {

// A stream may deliver a message in pieces, so this loops until size bytes have come. End of
// stream midway gives false, and size 0 succeeds without a call.
bool readAll(int fd, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // No SIGPIPE when the other side has gone: the caller hears of it as a failure.
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool Channel::receive(std::string& message) {
    std::uint64_t size = 0;
    if (!readAll(m_fd, &size, sizeof size)) return false;
    message.resize(size);
    return readAll(m_fd, message.data(), message.size());
}

// "abc" travels as eight bytes holding 3, then its three bytes; an empty string is the length
// alone.
bool Channel::send(const std::string& message) {
    const std::uint64_t size = message.size();
    return writeAll(m_fd, &size, sizeof size) && writeAll(m_fd, message.data(), message.size());
}

std::vector<std::unique_ptr<WorkerProcess>> WorkerProcess::start(unsigned count, Body body,
                                                                 const void* context) {
    std::vector<std::unique_ptr<WorkerProcess>> workers;
    // Text still buffered here would be copied into each child and could be written again from
    // there.
    std::fflush(nullptr);
    for (unsigned i = 0; i < count; ++i) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            throw std::runtime_error("cannot make a socket for a prover worker");
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            throw std::runtime_error("cannot start a prover worker");
        }
        if (pid == 0) {
            // The earlier workers' sockets stay open only in the parent, or a worker would
            // never hear its parent's end.
            for (const auto& w : workers) ::close(w->m_fd);
            ::close(fds[0]);
            int status = 0;
            // An exception caught here cannot unwind into the child's copy of the caller's stack.
            try {
                Channel requests(fds[1]);
                body(requests, context);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "kelvarro-sim: prover worker: %s\n", e.what());
                status = 1;
            }
            ::_exit(status);
        }
        ::close(fds[1]);
        workers.push_back(std::unique_ptr<WorkerProcess>(new WorkerProcess(pid, fds[0])));
    }
    return workers;
}

WorkerProcess::~WorkerProcess() {
    ::close(m_fd);  // the worker's requests end, and it leaves
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string WorkerProcess::ask(const std::string& request) {
    // Channel does not close the descriptor, so the socket outlives this call.
    Channel channel(m_fd);
    std::string answer;
    if (!channel.send(request) || !channel.receive(answer))
        throw std::runtime_error("a prover worker stopped");
    return answer;
}

}  // namespace sim
