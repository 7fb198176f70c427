#pragma once
// The runtime's queue of posted tasks, shared with the threads that post into it (the HTTP
// worker, the mixer), so that one outliving the runtime never writes into freed memory.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class PostQueue {
public:
    /// Any thread. False, with the task dropped, once the queue is closed.
    bool post(std::function<void()> task);
    /// Event thread: what was posted since the last call, in order.
    std::vector<std::function<void()>> take();
    /// Refuses further posts and drops what waits (its tasks are destroyed, never run).
    void close();

private:
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_tasks;
    bool m_open = true;
};

/// A way into a runtime's queue for code on other threads. Copyable; it may outlive the runtime,
/// whose end closes the queue: posts then return false and drop their task.
class Poster {
public:
    Poster() = default;
    explicit Poster(std::shared_ptr<PostQueue> queue) : m_queue(std::move(queue)) {}
    /// Runs task on the event thread at the start of the next frame. False (the task dropped)
    /// when the runtime has gone or the poster was never given one.
    bool post(std::function<void()> task) const {
        return m_queue && m_queue->post(std::move(task));
    }

private:
    std::shared_ptr<PostQueue> m_queue;
};

}  // namespace platform
