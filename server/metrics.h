#pragma once
// Counters for GET /metrics, in Prometheus's text format. Written from every thread with relaxed
// atomics only: a request pays a few increments, and a scrape may read a count one behind.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace scores {

class Metrics {
public:
    /// `players` answers the number of ranked players; called on each scrape.
    explicit Metrics(std::function<std::size_t()> players) : players_(std::move(players)) {}

    /// One answered request. `path` is the request's, any text: paths outside the protocol
    /// share one label, so hostile paths cannot grow the page.
    void countRequest(std::string_view path, int status, std::string_view body,
                      std::chrono::steady_clock::duration took);
    void countTimeout() { timeouts_.fetch_add(1, std::memory_order_relaxed); }
    void countRefused() { refused_.fetch_add(1, std::memory_order_relaxed); }
    void openConnection() { open_.fetch_add(1, std::memory_order_relaxed); }
    void closeConnection() { open_.fetch_sub(1, std::memory_order_relaxed); }

    /// The page GET /metrics answers.
    std::string exposition() const;

    static constexpr std::array<std::string_view, 8> paths{
        "/addscore.php",          "/changeusername.php", "/grabrank.php", "/topscores.php",
        "/sourroundingranks.php", "/checkupdate.php",    "/metrics",      "other"};
    static constexpr std::array<int, 12> statuses{200, 400, 403, 404, 405, 408,
                                                  409, 413, 429, 500, 503, 0};  // 0: any other
    // Upper bounds in seconds; a rank from memory takes tens of microseconds, an upload a sync.
    static constexpr std::array<double, 14> latencyBounds{
        0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5};

private:
    using Counter = std::atomic<std::uint64_t>;

    std::function<std::size_t()> players_;
    std::array<std::array<Counter, statuses.size()>, paths.size()> requests_{};
    std::array<Counter, latencyBounds.size() + 1> latency_{};  // the last: above every bound
    Counter latencyMicros_{0};
    Counter uploads_{0};
    Counter storageErrors_{0};
    Counter timeouts_{0};
    Counter refused_{0};
    std::atomic<std::int64_t> open_{0};
};

/// For the PostgreSQL storage: how long the last round trip on the listening connection took to
/// bring every change notice committed before it, i.e. how far behind a rank may wait. Process
/// wide, since the storage knows nothing of the front.
void reportNoticeLag(std::chrono::steady_clock::duration lag);

}  // namespace scores
