#include "score_service.h"

#include "platform/crypto.h"

#include <algorithm>
#include <box2d/b2_common.h>
#include <limits>
#include <memory>
#include <optional>
#include <semaphore>

namespace scores {

namespace {

Answer fail(int status, const char* body, std::string player = {}) {
    return Answer{.status = status, .body = body, .player = std::move(player)};
}

// A write the store could not make: a name the database found taken, or the store's failure.
Answer writeFailed(const std::exception_ptr& error, const std::string& player) {
    try {
        std::rethrow_exception(error);
    } catch (const NameTaken&) {
        return fail(409, errors::nameTaken, player);
    } catch (...) {
        return fail(503, errors::storage, player);
    }
}

Answer number(std::int64_t n, std::string player = {}) {
    return Answer{.status = 200, .body = std::to_string(n), .player = std::move(player)};
}

constexpr std::size_t maxPasswordLength = 128;

bool isValidPassword(std::string_view p) {
    return !p.empty() && p.size() <= maxPasswordLength;
}

// The bound follows the physics the game runs: Box2D moves a body at most b2_maxTranslation
// metres in one step, the match steps 60 times a second at 90 canvas units a metre.
constexpr double unitsPerMetre = 90;
constexpr double stepsPerSecond = 60;
static_assert(maxBallSpeed ==
                  static_cast<std::int64_t>(b2_maxTranslation * stepsPerSecond * unitsPerMetre),
              "the fastest ball follows Box2D's largest step");
static_assert(maxGoalBase == 10 * static_cast<std::int64_t>(1.1 * maxBallSpeed / 100 + 0.5),
              "a goal's base at the fastest ball, with a tenth to spare");

}  // namespace

std::int64_t maxMatchScore(std::int64_t goals) {
    if (goals <= 0) return 0;
    // The multiplier is 1 at the first goal of a run and grows by one a goal up to the cap;
    // a miss only starts the ramp again, so the best match is one unbroken run.
    const std::int64_t ramp = maxMultiplier * (maxMultiplier + 1) / 2;
    const std::int64_t perGoalAtCap = maxGoalBase * maxMultiplier;
    if (goals <= maxMultiplier) return maxGoalBase * goals * (goals + 1) / 2;
    const std::int64_t beyond = goals - maxMultiplier;
    const std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    if (beyond > (limit - maxGoalBase * ramp) / perGoalAtCap) return limit;
    return maxGoalBase * ramp + beyond * perGoalAtCap;
}

bool isPlausibleMatch(std::int64_t score, std::int64_t level, std::int64_t goals,
                      std::int64_t levelsCompleted) {
    // A match starts at a level from 1 to the last scripted one and moves one on per completed
    // level, and each completed level took at least one goal.
    const std::int64_t start = level - levelsCompleted;
    return score <= maxMatchScore(goals) && start >= 1 && start <= scriptedLevels &&
           goals >= levelsCompleted;
}

ScoreService::ScoreService(Storage& storage, RankIndex& index, ServiceConfig config)
    : storage_(storage), index_(index), config_(std::move(config)) {}

Answer ScoreService::handle(std::string_view path, std::string_view rawQuery) {
    std::binary_semaphore finished{0};
    Answer out;
    handle(path, rawQuery, [&](Answer a) {
        out = std::move(a);
        finished.release();
    });
    finished.acquire();
    return out;
}

void ScoreService::handle(std::string_view path, std::string_view rawQuery, Reply reply) {
    auto query = Query::parse(rawQuery);
    if (!query) return reply(fail(400, errors::badRequest));
    if (path == "/addscore.php") return addScore(*query, std::move(reply));
    if (path == "/changeusername.php") return changeUserName(*query, std::move(reply));
    reply(read(path, *query));
}

bool ScoreService::writes(std::string_view path) {
    return path == "/addscore.php" || path == "/changeusername.php";
}

Answer ScoreService::read(std::string_view path, const Query& query) {
    try {
        if (path == "/grabrank.php") return grabRank(query);
        if (path == "/topscores.php") return topScores();
        if (path == "/sourroundingranks.php") return surroundingRanks(query);
        if (path == "/checkupdate.php") return checkUpdate(query);
    } catch (const StorageError&) {
        return fail(503, errors::storage);
    }
    return fail(404, errors::notFound);
}

// Callers pass the parameter text, not the parsed number, and the order counts: from "5" and to
// "9" are hashed as "59" followed by the salt.
bool ScoreService::signatureMatches(std::string_view hash,
                                    std::initializer_list<std::string_view> parts) const {
    std::string signed_;
    for (auto p : parts) signed_ += p;
    signed_ += config_.salt;
    return sameText(platform::md5Hex(signed_), hash);
}

void ScoreService::addScore(const Query& q, Reply reply) {
    auto name = q.get("name");
    auto password = q.get("password");
    auto scoreText = q.get("score");
    auto hash = q.get("hash");
    if (!name || !password || !scoreText || !hash) return reply(fail(400, errors::badRequest));
    auto score = parseCount(*scoreText);
    auto level = parseCount(q.get("level").value_or(""));
    auto goals = parseCount(q.get("goalsshot").value_or(""));
    auto completed = parseCount(q.get("levelscompleted").value_or(""));
    if (!score || !level || !goals || !completed) return reply(fail(400, errors::badRequest));
    if (!isValidName(*name)) return reply(fail(400, errors::badName));
    std::string player(*name);
    if (!signatureMatches(*hash, {*name, *scoreText})) {
        return reply(fail(403, errors::badSignature, player));
    }
    if (!isValidPassword(*password)) return reply(fail(403, errors::wrongPassword, player));
    if (!isPlausibleMatch(*score, *level, *goals, *completed)) {
        return reply(fail(422, errors::implausible, player));
    }

    // What the write needs, kept until it is done: the query may be gone by then.
    struct Upload {
        std::string name, password;
        std::int64_t score, level, goals, completed;
        DeviceInfo device;
        StoredPassword ifNew;
        std::optional<Answer> refused;
        std::optional<PlayerState> saved;
    };
    auto u = std::make_shared<Upload>(Upload{
        .name = player,
        .password = std::string(*password),
        .score = *score,
        .level = *level,
        .goals = *goals,
        .completed = *completed,
        .device = {.deviceId = std::string(q.get("deviceid").value_or("")),
                   .headSkin = std::string(q.get("headskin").value_or("")),
                   .legSkin = std::string(q.get("legskin").value_or("")),
                   .appVersion = std::string(q.get("appversionstring").value_or("")),
                   .architecture = std::string(q.get("architectureInfo").value_or("")),
                   .model = std::string(q.get("model").value_or("")),
                   .platform = std::string(q.get("platformname").value_or(""))},
        // Salted and hashed out here, on the request's own thread: the store runs the write
        // on a thread of its own, and the random source keeps state for each thread using it.
        .ifNew = storePassword(*password),
        .refused = {},
        .saved = {}});
    auto work = [u](StoreTransaction& tx) -> std::vector<PlayerState> {
        // A name the service has never seen (a fresh service, or one that lost its data)
        // becomes an account, so the player is not shut out until he renames himself. Another
        // process may create it at the same moment: then its account is found the next time.
        std::optional<Account> account;
        for (int attempt = 0; attempt < 3 && !account; ++attempt) {
            account = tx.findAccount(u->name);
            if (!account) account = tx.createAccount(u->name, u->ifNew);
        }
        if (!account) {
            u->refused = fail(503, errors::storage, u->name);
            return {};
        }
        if (!checkPassword(account->password, u->password)) {
            u->refused = fail(403, errors::wrongPassword, u->name);
            return {};
        }
        const bool better = u->score > account->best;
        // The other processes need to hear of a player new to them or moved in the ranking;
        // an upload below his best changes nothing they hold (a later notice's higher
        // version still wins).
        const bool news = better || account->uploads == 0;
        if (better) {
            account->best = u->score;
            account->level = u->level;
            account->goals = u->goals;
            account->levelsCompleted = u->completed;
        }
        account->uploads += 1;
        account->version += 1;
        tx.saveScore(*account, u->device);
        u->saved = account->state();
        if (!news) return {};
        return {*u->saved};
    };
    storage_.write(std::move(work),
                   [this, u, reply = std::move(reply)](std::exception_ptr error) mutable {
                       if (error) return reply(writeFailed(error, u->name));
                       if (u->refused) return reply(std::move(*u->refused));
                       // The write has brought in every other process's earlier changes.
                       index_.apply(*u->saved);
                       reply(number(index_.rankOfId(u->saved->id), u->name));
                   });
}

void ScoreService::changeUserName(const Query& q, Reply reply) {
    auto oldName = q.get("nameold");
    auto newName = q.get("namenew");
    auto oldPassword = q.get("passwordold");
    auto newPassword = q.get("passwordnew");
    auto hash = q.get("hash");
    if (!oldName || !newName || !hash) return reply(fail(400, errors::badRequest));
    // A first registration carries "passwordnew", a rename "passwordold"; never both.
    bool registering = oldName->empty();
    if (registering ? (!newPassword || oldPassword) : (!oldPassword || newPassword)) {
        return reply(fail(400, errors::badRequest));
    }
    if (!isValidName(*newName) || (!registering && !isValidName(*oldName))) {
        return reply(fail(400, errors::badName));
    }
    std::string player(*newName);
    if (!signatureMatches(*hash, {*newName})) return reply(fail(403, errors::badSignature, player));
    std::string_view password = registering ? *newPassword : *oldPassword;
    if (!isValidPassword(password)) return reply(fail(403, errors::wrongPassword, player));

    struct Rename {
        bool registering;
        std::string oldName, newName, password;
        StoredPassword ifNew;
        std::optional<Answer> answer;
        std::optional<PlayerState> saved;
    };
    auto r = std::make_shared<Rename>(Rename{.registering = registering,
                                             .oldName = std::string(*oldName),
                                             .newName = player,
                                             .password = std::string(password),
                                             .ifNew = storePassword(password),  // as for an upload
                                             .answer = {},
                                             .saved = {}});
    auto work = [r](StoreTransaction& tx) -> std::vector<PlayerState> {
        std::optional<Account> account;
        if (!r->registering) account = tx.findAccount(r->oldName);
        if (!account) {
            // A rename of a name this service never held registers the new name, so a
            // player whose service lost its data can still name himself.
            auto made = tx.createAccount(r->newName, r->ifNew);
            if (!made) {
                r->answer = fail(409, errors::nameTaken, r->newName);
                return {};
            }
            r->saved = made->state();
            return {*r->saved};
        }
        if (!checkPassword(account->password, r->password)) {
            r->answer = fail(403, errors::wrongPassword, r->newName);
            return {};
        }
        if (account->name == r->newName) return {};
        // The database's unique name decides (NameTaken), without locking the other
        // player's row: two players swapping names at once would otherwise wait on each
        // other.
        account->name = r->newName;
        account->version += 1;
        tx.saveName(*account);
        r->saved = account->state();
        return {*r->saved};
    };
    storage_.write(std::move(work),
                   [this, r, reply = std::move(reply)](std::exception_ptr error) mutable {
                       if (error) return reply(writeFailed(error, r->newName));
                       if (r->answer) return reply(std::move(*r->answer));
                       if (r->saved) index_.apply(*r->saved);
                       reply(Answer{.status = 200, .body = "OK", .player = r->newName});
                   });
}

Answer ScoreService::grabRank(const Query& q) {
    auto name = q.get("name");
    auto hash = q.get("hash");
    if (!name || !hash) return fail(400, errors::badRequest);
    if (!isValidName(*name)) return fail(400, errors::badName);
    std::string player(*name);
    if (!signatureMatches(*hash, {*name})) return fail(403, errors::badSignature, player);
    storage_.sync();
    auto found = index_.find(*name);
    if (!found) return fail(404, errors::unknownPlayer, player);
    // A known player without a score above 0 gets 200 with the body "0"; only an unknown name gets
    // 404.
    return number(found->rank, player);
}

Answer ScoreService::topScores() {
    storage_.sync();
    return Answer{.body = formatRows(index_.rows(1, topListRows))};
}

Answer ScoreService::surroundingRanks(const Query& q) {
    auto fromText = q.get("from");
    auto toText = q.get("to");
    auto hash = q.get("hash");
    if (!fromText || !toText || !hash) return fail(400, errors::badRequest);
    auto from = parseCount(*fromText);
    auto to = parseCount(*toText);
    // The order of the tests matters: once from is at least 1 and to is not below it, the
    // difference cannot overflow. From 1, the last to accepted is 100.
    if (!from || !to || *from < 1 || *to < *from || *to - *from >= maxPageRanks) {
        return fail(400, errors::badRequest);
    }
    if (!signatureMatches(*hash, {*fromText, *toText})) return fail(403, errors::badSignature);
    storage_.sync();
    // Adds one neighbour on each side, clamped at the top. From 5 to 9 gives first 4 and count 9 +
    // 1 - 4 + 1 = 7, positions 4 to 10; from 1 to 10 gives first 1 and count 11. Past the end of
    // the ranking, rows() returns fewer.
    std::int64_t first = std::max<std::int64_t>(1, *from - 1);
    return Answer{.body = formatRows(index_.rows(first, *to + 1 - first + 1))};
}

Answer ScoreService::checkUpdate(const Query& q) {
    auto which = q.get("q");
    // A missing q equals neither text and falls through to 400.
    if (which == "currentVersion") return number(config_.versionAndroid);
    if (which == "currentVersionIOS") return number(config_.versionIos);
    return fail(400, errors::badRequest);
}

// Every row ends in a newline, the last one too, and an empty list gives an empty body.
std::string ScoreService::formatRows(const std::vector<RankRow>& rows) {
    std::string out;
    for (const auto& r : rows) {
        out += std::to_string(r.rank);
        out += '\t';
        out += r.name;
        out += '\t';
        out += std::to_string(r.score);
        out += '\t';
        out += std::to_string(r.level);
        out += '\n';
    }
    return out;
}

}  // namespace scores
