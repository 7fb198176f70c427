#pragma once
// A request budget per client address: a bucket of `perMinute` requests that refills evenly.
// The caller passes the time, so tests need no clock.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace scores {

class RateLimit {
public:
    using Clock = std::chrono::steady_clock;

    /// 0 requests a minute means no limit.
    explicit RateLimit(std::int64_t perMinute) : perMinute_(perMinute) {}

    /// Takes one request from the address's budget; false when it is spent.
    bool allow(std::string_view address, Clock::time_point now);

private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point last;
    };
    // Addresses idle long enough to be full again are forgotten, so the map stays small.
    void forgetIdle(Clock::time_point now);

    // Looked up by string_view, so a request costs no copy of its address.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };

    std::int64_t perMinute_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket, Hash, std::equal_to<>> buckets_;
    std::size_t sinceSweep_ = 0;
};

}  // namespace scores
