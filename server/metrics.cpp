/*
 * Tallies answered requests in fixed arrays of atomic counters and renders them as the metrics
 * page. countRequest files each request under a path, a status and a latency slot; exposition
 * later reads the same counters and builds the text from them. The notice lag comes another way:
 * reportNoticeLag sets a process-wide value that the page picks up. Nothing takes a lock, so one
 * page can mix counts from slightly different moments.
 */
#include "metrics.h"

#include "score_service.h"

#include <algorithm>
#include <cstdio>

namespace scores {

namespace {

// Nanoseconds; negative until a PostgreSQL storage has reported one.
std::atomic<std::int64_t> noticeLagNanos{-1};

// Gives N, one past the last index, when the value is absent, so callers must clamp before
// indexing.
template <std::size_t N, typename T>
std::size_t indexOf(const std::array<T, N>& table, const T& value) {
    return static_cast<std::size_t>(std::find(table.begin(), table.end(), value) - table.begin());
}

// Nine significant digits without trailing zeros, so 0.00025 prints as "0.00025". The bucket
// labels come from here too, and another format would rename those series.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// The help text goes out unescaped, so it must hold no backslash or line break.
void header(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

}  // namespace

void reportNoticeLag(std::chrono::steady_clock::duration lag) {
    noticeLagNanos.store(std::chrono::duration_cast<std::chrono::nanoseconds>(lag).count(),
                         std::memory_order_relaxed);
}

void Metrics::countRequest(std::string_view path, int status, std::string_view body,
                           std::chrono::steady_clock::duration took) {
    // Unknown values land in the last slot: an unlisted path gives min(8, 7) = 7, "other", and
    // status 418 gives min(12, 11) = 11, the entry 0.
    auto p = std::min(indexOf(paths, path), paths.size() - 1);
    auto s = std::min(indexOf(statuses, status), statuses.size() - 1);
    requests_[p][s].fetch_add(1, std::memory_order_relaxed);
    double seconds = std::chrono::duration<double>(took).count();
    // The first bound not below the time, so bounds are inclusive as "le" demands: exactly 0.001 s
    // goes to slot 3, and 3 s goes to slot 14, above every bound.
    auto bucket = static_cast<std::size_t>(
        std::lower_bound(latencyBounds.begin(), latencyBounds.end(), seconds) -
        latencyBounds.begin());
    latency_[bucket].fetch_add(1, std::memory_order_relaxed);
    latencyMicros_.fetch_add(
        static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(took).count()),
        std::memory_order_relaxed);
    if (path == "/addscore.php" && status == 200) uploads_.fetch_add(1, std::memory_order_relaxed);
    // Recognised by the answer's text alone, whatever the path or status.
    if (body == errors::storage) storageErrors_.fetch_add(1, std::memory_order_relaxed);
}

std::string Metrics::exposition() const {
    auto load = [](const Counter& c) { return c.load(std::memory_order_relaxed); };
    std::string out;
    out.reserve(4096);

    header(out, "kelvarro_scores_requests_total", "counter",
           "Requests answered, by path (\"other\" for any path outside the protocol) and status.");
    for (std::size_t p = 0; p < paths.size(); ++p) {
        for (std::size_t s = 0; s < statuses.size(); ++s) {
            auto n = load(requests_[p][s]);
            // Pairs not yet seen are left out, which keeps up to 96 mostly zero lines off the
            // page.
            if (n == 0) continue;
            out += "kelvarro_scores_requests_total{path=\"";
            out += paths[p];
            out += "\",status=\"";
            out += statuses[s] ? std::to_string(statuses[s]) : std::string("other");
            out += "\"} " + std::to_string(n) + '\n';
        }
    }

    header(out, "kelvarro_scores_request_duration_seconds", "histogram",
           "Time from a request's last byte to its answer being queued.");
    // Slots hold separate counts but the format wants running totals: 3, 2, 0 is printed as 3, 5,
    // 5.
    std::uint64_t cumulative = 0;
    for (std::size_t b = 0; b <= latencyBounds.size(); ++b) {
        cumulative += load(latency_[b]);
        out += "kelvarro_scores_request_duration_seconds_bucket{le=\"";
        out += b < latencyBounds.size() ? number(latencyBounds[b]) : std::string("+Inf");
        out += "\"} " + std::to_string(cumulative) + '\n';
    }
    out += "kelvarro_scores_request_duration_seconds_sum " +
           number(static_cast<double>(load(latencyMicros_)) / 1e6) + '\n';
    // Reuses the running total, so the count equals the +Inf bucket even while requests are being
    // counted.
    out += "kelvarro_scores_request_duration_seconds_count " + std::to_string(cumulative) + '\n';

    auto single = [&](const char* name, const char* type, const char* help, std::string value) {
        header(out, name, type, help);
        out += name;
        out += ' ' + value + '\n';
    };
    single("kelvarro_scores_players", "gauge", "Players ranked.", std::to_string(players_()));
    single("kelvarro_scores_uploads_total", "counter", "Uploads stored and answered with a rank.",
           std::to_string(load(uploads_)));
    single("kelvarro_scores_storage_errors_total", "counter",
           "Requests answered \"error: storage unavailable\".",
           std::to_string(load(storageErrors_)));
    single("kelvarro_scores_open_connections", "gauge", "Client connections open.",
           std::to_string(open_.load(std::memory_order_relaxed)));
    single("kelvarro_scores_refused_connections_total", "counter",
           "Connections closed at once: their address had as many open as it may.",
           std::to_string(load(refused_)));
    single("kelvarro_scores_deadline_closes_total", "counter",
           "Connections closed because a request's headers or the whole request missed its "
           "deadline.",
           std::to_string(load(timeouts_)));
    // Without a report the value stays at -1 and the gauge is omitted; a lag of 0 is still shown.
    if (auto lag = noticeLagNanos.load(std::memory_order_relaxed); lag >= 0) {
        single("kelvarro_scores_notice_lag_seconds", "gauge",
               "PostgreSQL: how long the last round trip on the listening connection took to "
               "bring every change committed before it.",
               number(static_cast<double>(lag) / 1e9));
    }
    return out;
}

}  // namespace scores
