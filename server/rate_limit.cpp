/*
 * Charges a request to its address's token bucket under one mutex, refilling by the time elapsed
 * since that address's last call.
 */
#include "rate_limit.h"

#include <algorithm>

namespace scores {

namespace {
constexpr std::size_t sweepEvery = 4096;
}

bool RateLimit::allow(std::string_view address, Clock::time_point now) {
    if (perMinute_ <= 0) return true;
    std::lock_guard lock(mutex_);
    // Sweeps before the lookup, as erasing could invalidate the iterator.
    if (++sinceSweep_ >= sweepEvery) forgetIdle(now);
    auto capacity = static_cast<double>(perMinute_);
    auto it = buckets_.find(address);
    bool fresh = it == buckets_.end();
    if (fresh) it = buckets_.emplace(std::string(address), Bucket{capacity, now}).first;
    Bucket& b = it->second;
    if (!fresh) {
        std::chrono::duration<double> elapsed = now - b.last;
        // At 30 a minute, 10 seconds add 5 tokens; fractions carry over.
        b.tokens = std::min(capacity, b.tokens + elapsed.count() * capacity / 60.0);
        b.last = now;
    }
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

void RateLimit::forgetIdle(Clock::time_point now) {
    sinceSweep_ = 0;
    std::erase_if(buckets_, [&](const auto& entry) {
        // A minute refills even an empty bucket, so a fresh one is equivalent.
        return now - entry.second.last >= std::chrono::minutes(1);
    });
}

}  // namespace scores
