// Feeds arbitrary requests to the score service (path chosen by the first byte, the rest as the
// raw query) over a SQLite store in memory, and checks every answer is one of the protocol's.
#include "fuzz_support.h"
#include "rank_index.h"
#include "score_service.h"
#include "storage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr const char* target = "scores_request_fuzz";
constexpr const char* paths[] = {"/addscore.php",  "/changeusername.php",    "/grabrank.php",
                                 "/topscores.php", "/sourroundingranks.php", "/checkupdate.php",
                                 "/other.php"};

struct Service {
    scores::RankIndex index;
    std::unique_ptr<scores::Storage> storage = scores::openSqliteStorage(":memory:");
    scores::ScoreService service{*storage, index, {.salt = "k3lv4rr"}};
};

bool isNumber(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Rows of four tab-separated fields, the first and the third numbers, each ended by "\n".
bool isRows(const std::string& s) {
    std::size_t at = 0;
    while (at < s.size()) {
        auto end = s.find('\n', at);
        if (end == std::string::npos) return false;
        std::string line = s.substr(at, end - at);
        std::string fields[4];
        std::size_t from = 0;
        for (int i = 0; i < 4; ++i) {
            auto tab = i < 3 ? line.find('\t', from) : line.size();
            if (tab == std::string::npos) return false;
            fields[i] = line.substr(from, tab - from);
            from = tab + 1;
        }
        if (!isNumber(fields[0]) || fields[1].empty() || !isNumber(fields[2]) ||
            fields[3].find('\t') != std::string::npos) {
            return false;
        }
        at = end + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One store across many inputs, so requests meet earlier players; started afresh now and
    // then, so a long run does not grow without end.
    static std::unique_ptr<Service> service;
    static unsigned runs = 0;
    if (runs++ % 20000 == 0) {
        service.reset();
        service = std::make_unique<Service>();
    }
    Service& s = *service;
    if (size == 0) return 0;
    const std::string path = paths[data[0] % std::size(paths)];
    const std::string query(reinterpret_cast<const char*>(data + 1), size - 1);
    scores::Answer a = s.service.handle(path, query);
    bool listPath = path == "/topscores.php" || path == "/sourroundingranks.php";
    bool ok = a.body.rfind("error: ", 0) == 0 ||
              (listPath ? isRows(a.body) : isNumber(a.body) || a.body == "OK");
    if (!ok) fuzz::fail(target, "an answer outside the protocol");
    if (a.body.rfind("error: ", 0) == 0 && a.status == 200) fuzz::fail(target, "an error as 200");
    return 0;
}
