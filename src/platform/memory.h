#pragma once
// What the program holds in memory, by the allocator's own count, for diagnostics.
#include <cstddef>

namespace platform {

/// Bytes of heap the program has in use, as the allocator counts them (glibc's mallinfo2 on
/// Linux, the sanitizer's under AddressSanitizer, malloc's figures in WebAssembly); 0 where
/// no allocator tells.
std::size_t heapBytesInUse();

}  // namespace platform
