#pragma once
// A heap that can be copied out and back: while a thread has the arena switched on, everything
// it allocates (the game's objects, Box2D's world, the C library's buffers) comes from one
// reserved region of this process. An image of that region, with the program's own globals and
// thread-local variables, restores the whole world of a run as it was when the image was taken,
// at the same addresses. The level prover plays the frames every run of a level shares once and
// restores them for the next run.
//
// Only where the program replaces the C library's allocator (glibc, no sanitizer that
// replaces it first); elsewhere `available()` is false and nothing changes.
#include <cstddef>
#include <string>

namespace sim::arena {

/// Reserves the region (address space only; pages are taken as they are written). False when
/// the allocator is not replaced here or the region cannot be reserved. Call before any thread
/// but the caller exists, once.
bool reserve(std::size_t bytes);
bool available();

/// While one stands, the thread's allocations come from the arena; frees go wherever the block
/// came from, except that a block from outside freed in the arena's time is kept (a restored
/// world may still point to it).
class On {
public:
    On();
    ~On();
    On(const On&) = delete;
    On& operator=(const On&) = delete;

private:
    [[maybe_unused]] bool m_was;
};

/// The arena's time paused, for work whose allocations outlive any image (caches of loaded
/// assets, the prover's own books).
class Off {
public:
    Off();
    ~Off();
    Off(const Off&) = delete;
    Off& operator=(const Off&) = delete;

private:
    [[maybe_unused]] bool m_was;
};

/// The arena's used part, the program's writable globals and the thread's own thread-local
/// block, as bytes.
struct Image {
    std::string heap;
    std::string globals;
    std::string threadLocals;
    std::size_t bytes() const { return heap.size() + globals.size() + threadLocals.size(); }
};

/// Copies the current state out; call with the arena switched off.
void save(Image& image);
/// Puts an image back; every block allocated in the arena since is gone. Call with the arena
/// switched off.
void restore(const Image& image);
/// The image of an empty arena and the globals as they are now: restoring it forgets every
/// arena block.
Image empty();

}  // namespace sim::arena
