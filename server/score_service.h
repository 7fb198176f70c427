#pragma once
// The six requests of the game's score protocol, from path and raw query to answer body. Knows
// nothing of HTTP, so tests and fuzzers call it directly.
#include "query.h"
#include "rank_index.h"
#include "storage.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace scores {

struct ServiceConfig {
    std::string salt;  // the game's requestSalt
    std::int64_t versionAndroid = 242;
    std::int64_t versionIos = 242;
};

struct Answer {
    int status = 200;  // the game reads only the body; the status helps people and proxies
    std::string body;
    std::string player;  // the name the request was about, for the log; never a secret
};

/// Error bodies; the one for a taken name is the text the game looks for.
namespace errors {
inline constexpr const char* badRequest = "error: bad request";
inline constexpr const char* badName = "error: bad name";
inline constexpr const char* badSignature = "error: bad signature";
inline constexpr const char* wrongPassword = "error: wrong password";
inline constexpr const char* nameTaken = "error: username already exists";
inline constexpr const char* unknownPlayer = "error: unknown player";
inline constexpr const char* storage = "error: storage unavailable";
inline constexpr const char* notFound = "error: not found";
inline constexpr const char* tooMany = "error: too many requests";
inline constexpr const char* implausible = "error: implausible score";
}  // namespace errors

/// Rows of a top list: ranks 1 to 11. A page from..to answers from-1 .. to+1.
inline constexpr std::int64_t topListRows = 11;
inline constexpr std::int64_t maxPageRanks = 100;

/// What a match can score, from the game's own rules (docs/score-service.md, "Plausible
/// scores"): a goal is worth at most `maxGoalBase` times the multiplier, which is the goal's
/// place in a run of goals, capped at 10.
inline constexpr std::int64_t maxBallSpeed = 10800;  // canvas units per second
inline constexpr std::int64_t maxGoalBase = 1190;    // 10 × round(1.1 × maxBallSpeed / 100)
inline constexpr std::int64_t maxMultiplier = 10;
inline constexpr std::int64_t scriptedLevels = 66;  // the last level a match can start at

/// The most points `goals` goals can make in one match; saturates instead of overflowing.
std::int64_t maxMatchScore(std::int64_t goals);

/// Whether a match's totals, as the game uploads them, can come from a real match.
bool isPlausibleMatch(std::int64_t score, std::int64_t level, std::int64_t goals,
                      std::int64_t levelsCompleted);

class ScoreService {
public:
    /// `storage` and `index` are the caller's and must outlive the service. Safe to call from
    /// many threads at once.
    ScoreService(Storage& storage, RankIndex& index, ServiceConfig config);

    /// Answers a GET of `path` ("/addscore.php", ...) with the raw query (after "?").
    Answer handle(std::string_view path, std::string_view rawQuery);

    using Reply = std::function<void(Answer)>;
    /// The same, answered through `reply`: before it returns for a request that only reads;
    /// for an upload or a rename (see writes) from a thread of the store's once its write is
    /// done, with no thread waiting meanwhile.
    void handle(std::string_view path, std::string_view rawQuery, Reply reply);

    /// Whether a request of `path` writes to the store.
    static bool writes(std::string_view path);

    /// The ranking rows as the game reads them: rank, name, score, level, tab-separated.
    static std::string formatRows(const std::vector<RankRow>& rows);

private:
    void addScore(const Query& q, Reply reply);
    void changeUserName(const Query& q, Reply reply);
    Answer read(std::string_view path, const Query& q);
    Answer grabRank(const Query& q);
    Answer topScores();
    Answer surroundingRanks(const Query& q);
    Answer checkUpdate(const Query& q);

    /// Whether `hash` is the MD5 of the parts written back to back and the salt.
    bool signatureMatches(std::string_view hash,
                          std::initializer_list<std::string_view> parts) const;

    Storage& storage_;
    RankIndex& index_;
    ServiceConfig config_;
};

}  // namespace scores
