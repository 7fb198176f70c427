#include "platform/memory.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVARRO_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KELVARRO_ASAN 1
#endif

#if defined(KELVARRO_ASAN)
#include <sanitizer/allocator_interface.h>
#elif defined(__EMSCRIPTEN__) || defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

std::size_t heapBytesInUse() {
#if defined(KELVARRO_ASAN)
    // The sanitizer's allocator stands in for the C library's and keeps its own count.
    return __sanitizer_get_current_allocated_bytes();
#elif defined(__EMSCRIPTEN__)
    // The browser build's dlmalloc keeps the old interface.
    return static_cast<std::size_t>(mallinfo().uordblks);
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    // Main arena and mmapped blocks: what the program holds, not what the allocator keeps.
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#else
    return 0;
#endif
}

}  // namespace platform
