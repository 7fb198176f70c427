#pragma once
// Weak references to objects that gameplay may keep after the owner has removed them.
#include <memory>

namespace platform {

/// A liveness token owned by the referenced object. Removing the object marks it dead at once,
/// even while its memory lives on until the end of the frame.
class Lifetime {
public:
    Lifetime() : m_alive(std::make_shared<bool>(true)) {}
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) { return *this; }
    ~Lifetime() { *m_alive = false; }
    void kill() { *m_alive = false; }
    bool alive() const { return *m_alive; }
    std::weak_ptr<bool> token() const { return m_alive; }

private:
    std::shared_ptr<bool> m_alive;
};

/// A handle that fails its check once the object is removed, instead of dangling.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(T* obj, std::weak_ptr<bool> token) : m_ptr(obj), m_token(std::move(token)) {}

    /// The object, or nullptr once it has been removed.
    T* get() const {
        auto alive = m_token.lock();
        return (alive && *alive) ? m_ptr : nullptr;
    }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() { *this = Ref(); }

private:
    T* m_ptr = nullptr;
    std::weak_ptr<bool> m_token;
};

}  // namespace platform
