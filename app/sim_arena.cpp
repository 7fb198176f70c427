/*
 * Replaces the program's memory allocator with one that can serve a thread from a single mapped
 * region whose used part can be copied out and put back. On and Off set a thread-local switch that
 * malloc and its relatives consult; take and give then hand out and recycle blocks by size class,
 * with their bookkeeping at the region's start. save and restore copy that region together with
 * the globals and the thread's own variables. reserve must succeed first, or the switch stays off.
 * Where the allocator cannot be replaced, stubs stand in that do nothing.
 */
#include "app/sim_arena.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(thread_sanitizer)
#define KELVARRO_ARENA_OFF 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__)
// May repeat the definition above; the same value twice is allowed. The __GLIBC__ test relies on
// the headers included before it.
#define KELVARRO_ARENA_OFF 1
#endif

#ifndef KELVARRO_ARENA_OFF
#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* p);
void* __libc_calloc(std::size_t n, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t align, std::size_t size);
// The bounds of the program's own writable data, from the linker.
extern char __data_start[];
extern char _end[];
}

namespace sim::arena {
namespace {

constexpr std::size_t kHeader = 16;
// Payloads of 16 to 1024 bytes in steps of 16, then powers of two.
constexpr int kSmall = 64;
// Sizes above 1024 use powers of two; take stops at 2^40, which is class 93, so the 104 lists
// cover every size it accepts.
constexpr int kClasses = kSmall + 40;

std::size_t payloadOf(int cls) {
    if (cls < kSmall) return static_cast<std::size_t>(cls + 1) * 16;
    return std::size_t{2048} << (cls - kSmall);
}

// Finds the smallest class that fits, the inverse of payloadOf: 16 gives class 0, 17 gives class 1
// (32 bytes), 1024 gives class 63 and 1025 gives class 64 (2048 bytes).
int classOf(std::size_t size) {
    if (size <= 1024) return size == 0 ? 0 : static_cast<int>((size - 1) / 16);
    int cls = kSmall;
    while (payloadOf(cls) < size) ++cls;
    return cls;
}

struct Header {
    std::uint32_t cls;
    std::uint32_t offset;  // from the block's own header, for aligned payloads
    std::uint64_t unused;
};
static_assert(sizeof(Header) == kHeader);

// The allocator's books live at the arena's start, so an image carries them with the blocks.
struct Books {
    std::size_t top;  // bytes in use from the arena's start, the books included
    // Heads of the lists of freed blocks, one for each class. They point at headers; the link to
    // the next block lies in the freed payload's first bytes.
    char* free[kClasses];
};

char* gBase = nullptr;
std::size_t gSize = 0;
thread_local bool tOn = false;
using UsableSize = std::size_t (*)(void*);
UsableSize gLibcUsable = nullptr;

Books& books() {
    return *reinterpret_cast<Books*>(gBase);
}

// Rounded up to 16 so that the blocks after it, all multiples of 16 long, keep their payloads
// aligned to 16: with 8-byte pointers 840 bytes become 848.
constexpr std::size_t kBooks = (sizeof(Books) + 15) / 16 * 16;

bool inArena(const void* p) {
    const auto* c = static_cast<const char*>(p);
    return c >= gBase && c < gBase + gSize;
}

// Uses plain write and _exit, since stdio or exit handlers could ask for memory that is no longer
// there.
[[noreturn]] void full() {
    static const char kMessage[] = "kelvarro-sim: the prover's arena is full\n";
    (void)!::write(2, kMessage, sizeof kMessage - 1);
    ::_exit(1);
}

// Reuses the last freed block of the class, or cuts a new one at top. A request for 100 bytes is
// class 6: 112 bytes of payload, 128 with the header.
void* take(std::size_t size) {
    if (size > (std::size_t{1} << 40)) return nullptr;
    const int cls = classOf(size);
    Books& b = books();
    char* block = b.free[cls];
    if (block) {
        std::memcpy(&b.free[cls], block + kHeader, sizeof(char*));
    } else {
        const std::size_t need = kHeader + payloadOf(cls);
        if (need > gSize - b.top) full();
        block = gBase + b.top;
        b.top += need;
    }
    const Header h{static_cast<std::uint32_t>(cls), 0, 0};
    std::memcpy(block, &h, sizeof h);
    return block + kHeader;
}

Header headerOf(const void* p) {
    Header h;
    std::memcpy(&h, static_cast<const char*>(p) - kHeader, sizeof h);
    return h;
}

void give(void* p) {
    const Header h = headerOf(p);
    char* block = static_cast<char*>(p) - kHeader - h.offset;
    Books& b = books();
    std::memcpy(block + kHeader, &b.free[h.cls], sizeof(char*));
    b.free[h.cls] = block;
}

std::size_t usable(const void* p) {
    const Header h = headerOf(p);
    return payloadOf(static_cast<int>(h.cls)) - h.offset;
}

// Asks for align extra bytes and moves up to the next multiple. For align 64, size 100 and p % 64
// = 16, the gap is 48; a second header just before the aligned payload records it, so give and
// usable can find the real block.
void* takeAligned(std::size_t align, std::size_t size) {
    if (align <= 16) return take(size);
    if (size > (std::size_t{1} << 40)) return nullptr;
    char* p = static_cast<char*>(take(size + align));
    const Header h = headerOf(p);
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    char* aligned = p + ((align - at % align) % align);
    if (aligned != p) {
        const Header inner{h.cls, static_cast<std::uint32_t>(aligned - p), 0};
        std::memcpy(aligned - kHeader, &inner, sizeof inner);
    }
    return aligned;
}

std::size_t libcUsable(void* p) {
    return gLibcUsable ? gLibcUsable(p) : 0;
}

struct Segment {
    char* at = nullptr;
    std::size_t size = 0;
};

// The program's own thread-local block on this thread.
Segment threadLocals() {
    Segment s;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* seg = static_cast<Segment*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type != PT_TLS) continue;
                seg->at = static_cast<char*>(info->dlpi_tls_data);
                seg->size = info->dlpi_phdr[i].p_memsz;
            }
            return 1;  // the program comes first
        },
        &s);
    return s;
}

Segment globals() {
    return {__data_start, static_cast<std::size_t>(_end - __data_start)};
}

}  // namespace

void resolveGuards();

bool reserve(std::size_t bytes) {
    if (gBase) return true;
    resolveGuards();  // no lookup of the library's own later, in the arena's time
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    gLibcUsable = reinterpret_cast<UsableSize>(::dlsym(RTLD_NEXT, "malloc_usable_size"));
    if (!gLibcUsable) {
        ::munmap(p, bytes);
        return false;
    }
    gBase = static_cast<char*>(p);
    gSize = bytes;
    // Fresh anonymous pages read as zero, so the free lists already start empty and only top needs
    // a value.
    books().top = kBooks;
    return true;
}

bool available() {
    return gBase != nullptr;
}

On::On() : m_was(tOn) {
    tOn = available();
}
On::~On() {
    tOn = m_was;
}
Off::Off() : m_was(tOn) {
    tOn = false;
}
Off::~Off() {
    tOn = m_was;
}

// The switch goes off first, for two reasons: the image's strings must not grow the heap being
// copied, and the copied thread-local block then holds tOn as false, which is what restore puts
// back.
void save(Image& image) {
    const Off off;
    image.heap.assign(gBase, books().top);
    const Segment g = globals();
    image.globals.assign(g.at, g.size);
    const Segment t = threadLocals();
    image.threadLocals.assign(t.at, t.size);
}

// Bytes above the image's heap stay as they were, but the restored top makes them unused again.
void restore(const Image& image) {
    std::memcpy(gBase, image.heap.data(), image.heap.size());
    const Segment g = globals();
    std::memcpy(g.at, image.globals.data(), std::min(g.size, image.globals.size()));
    const Segment t = threadLocals();
    std::memcpy(t.at, image.threadLocals.data(), std::min(t.size, image.threadLocals.size()));
}

Image empty() {
    const Off off;
    Image image;
    save(image);
    Books fresh{};
    fresh.top = kBooks;
    image.heap.assign(reinterpret_cast<const char*>(&fresh), sizeof fresh);
    image.heap.resize(kBooks);
    return image;
}

}  // namespace sim::arena

// The program's allocator: the arena's while it is on, the C library's otherwise.
extern "C" {

void* malloc(std::size_t size) {
    using namespace sim::arena;
    if (tOn) return take(size);
    return __libc_malloc(size);
}

void free(void* p) {
    using namespace sim::arena;
    if (!p) return;
    // Goes by address, not by the switch: an arena block freed while the arena is off must still
    // return to its list, and the C library must not get it.
    if (inArena(p)) {
        give(p);
        return;
    }
    if (tOn) return;  // kept: a world restored later may still hold it
    __libc_free(p);
}

void* calloc(std::size_t n, std::size_t size) {
    using namespace sim::arena;
    if (!tOn) return __libc_calloc(n, size);
    if (size && n > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    void* p = take(n * size);
    // Needed for new blocks too: a recycled payload or one above a restored top still holds old
    // bytes.
    if (p) std::memset(p, 0, n * size);
    return p;
}

void* realloc(void* p, std::size_t size) {
    using namespace sim::arena;
    if (!p) return malloc(size);
    if (inArena(p)) {
        // Shrinking, and growth within the class, keep the block where it is; past that, the new
        // class is larger, so the old payload fits when copied whole.
        if (size <= usable(p)) return p;
        void* q = take(size);
        if (!q) return nullptr;
        std::memcpy(q, p, usable(p));
        give(p);
        return q;
    }
    if (!tOn) return __libc_realloc(p, size);
    // A block from outside grown in the arena's time moves in; the old one is kept.
    void* q = take(size);
    if (q) std::memcpy(q, p, std::min(size, libcUsable(p)));
    return q;
}

void* reallocarray(void* p, std::size_t n, std::size_t size) {
    if (size && n > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(p, n * size);
}

void* memalign(std::size_t align, std::size_t size) {
    using namespace sim::arena;
    if (tOn) return takeAligned(align, size);
    return __libc_memalign(align, size);
}

void* aligned_alloc(std::size_t align, std::size_t size) {
    return memalign(align, size);
}

int posix_memalign(void** out, std::size_t align, std::size_t size) {
    if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
    void* p = memalign(align, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(std::size_t size) {
    return memalign(4096, size);
}

void* pvalloc(std::size_t size) {
    return memalign(4096, (size + 4095) / 4096 * 4096);
}

std::size_t malloc_usable_size(void* p) {
    using namespace sim::arena;
    if (!p) return 0;
    if (inArena(p)) return usable(p);
    return libcUsable(p);
}

}  // extern "C"

// A function's static made during the arena's time is made outside it: it lives on in every
// world, and the C library's list of what to destroy at exit must not point into an image.
namespace {
using Guard = int (*)(std::int64_t*);
using GuardEnd = void (*)(std::int64_t*);
// Deeper nesting is counted but its switch is not kept, so guardEnds leaves tOn alone there.
constexpr int kGuardDepth = 32;
thread_local bool tGuardWas[kGuardDepth];
thread_local int tGuardDepth = 0;

template <class F> F libstdcxx(F& cached, const char* name) {
    if (!cached) cached = reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
    return cached;
}
Guard gAcquire = nullptr;
GuardEnd gRelease = nullptr, gAbort = nullptr;

}  // namespace

void sim::arena::resolveGuards() {
    libstdcxx(gAcquire, "__cxa_guard_acquire");
    libstdcxx(gRelease, "__cxa_guard_release");
    libstdcxx(gAbort, "__cxa_guard_abort");
}

namespace {

void guardEnds() {
    using namespace sim::arena;
    if (tGuardDepth == 0) return;
    --tGuardDepth;
    if (tGuardDepth < kGuardDepth) tOn = tGuardWas[tGuardDepth];
}
}  // namespace

extern "C" {

int __cxa_guard_acquire(std::int64_t* guard) {
    using namespace sim::arena;
    const int first = libstdcxx(gAcquire, "__cxa_guard_acquire")(guard);
    // Only the caller told to run the initialiser gets nonzero and later calls release or abort;
    // saving the switch in other cases would leave the depth too high.
    if (first) {
        if (tGuardDepth < kGuardDepth) tGuardWas[tGuardDepth] = tOn;
        ++tGuardDepth;
        tOn = false;
    }
    return first;
}

void __cxa_guard_release(std::int64_t* guard) {
    libstdcxx(gRelease, "__cxa_guard_release")(guard);
    guardEnds();
}

void __cxa_guard_abort(std::int64_t* guard) {
    libstdcxx(gAbort, "__cxa_guard_abort")(guard);
    guardEnds();
}

}  // extern "C"

#else

namespace sim::arena {

bool reserve(std::size_t) {
    return false;
}
bool available() {
    return false;
}
On::On() : m_was(false) {}
On::~On() = default;
Off::Off() : m_was(false) {}
Off::~Off() = default;
void save(Image&) {}
void restore(const Image&) {}
Image empty() {
    return {};
}

}  // namespace sim::arena

#endif
