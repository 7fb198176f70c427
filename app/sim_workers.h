#pragma once
// Worker processes: forked copies of the program that each answer requests one at a time over a
// socket of their own. The level prover plays its trials in them rather than in threads of one
// process, because Box2D counts its distance and time-of-impact calls in globals that every
// thread of a process writes: six threads took 40 % more processor time for the same runs than one.
#include <memory>
#include <string>
#include <vector>

namespace sim {

/// One side of a worker's socket: messages are whole strings.
class Channel {
public:
    explicit Channel(int fd) : m_fd(fd) {}
    /// False at the other side's end (or on an error).
    bool receive(std::string& message);
    bool send(const std::string& message);

private:
    int m_fd;
};

class WorkerProcess {
public:
    /// What a worker does with its requests: receive each, send an answer, return at the end.
    using Body = void (*)(Channel& requests, const void* context);

    /// Forks `count` workers running `body(requests, context)`. Call it while the program has
    /// one thread only: a fork copies no other thread, nor any lock they might hold. A worker
    /// leaves with _exit when its body returns, so nothing of the parent's is flushed twice.
    static std::vector<std::unique_ptr<WorkerProcess>> start(unsigned count, Body body,
                                                             const void* context);
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    /// Sends a request and waits for its answer; throws when the worker has gone.
    std::string ask(const std::string& request);

private:
    WorkerProcess(int pid, int fd) : m_pid(pid), m_fd(fd) {}
    int m_pid;
    int m_fd;
};

}  // namespace sim
