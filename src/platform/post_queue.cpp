#include "platform/post_queue.h"

namespace platform {

bool PostQueue::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        if (m_open) {
            m_tasks.push_back(std::move(task));
            return true;
        }
    }
    return false;  // the task goes here, outside the lock: its captures may take locks of their own
}

std::vector<std::function<void()>> PostQueue::take() {
    std::vector<std::function<void()>> tasks;
    std::lock_guard lock(m_mutex);
    tasks.swap(m_tasks);
    return tasks;
}

void PostQueue::close() {
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
        dropped.swap(m_tasks);
    }
}

}  // namespace platform
