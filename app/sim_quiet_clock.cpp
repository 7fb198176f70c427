#include "app/sim_quiet_clock.h"

#include <cstring>
#include <ctime>

#include <sys/time.h>

namespace sim {
namespace {
thread_local bool tQuiet = false;
}

QuietClock::QuietClock() : m_was(tQuiet) {
    tQuiet = true;
}

QuietClock::~QuietClock() {
    tQuiet = m_was;
}

}  // namespace sim

// Defined in the program, so the libraries' calls come here first (Box2D's b2Timer among them).
// Elsewhere it reads the clock as the C library does, the obsolete time zone zeroed.
extern "C" int gettimeofday(struct timeval* __restrict tv, void* __restrict tz) noexcept {
    if (tz) std::memset(tz, 0, sizeof(struct timezone));
    if (sim::tQuiet) {
        *tv = {};
        return 0;
    }
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return -1;
    tv->tv_sec = now.tv_sec;
    tv->tv_usec = static_cast<suseconds_t>(now.tv_nsec / 1000);
    return 0;
}
