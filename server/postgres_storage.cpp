// PostgreSQL: any number of service processes on one database. Each keeps its own index fresh:
// every write sends its new row state with pg_notify inside the transaction, so it reaches every
// listening process in commit order; before a rank is answered, one round trip on the listening
// connection makes sure every notification committed before the request is in the index. Many
// requests waiting at once share one round trip.
#include "metrics.h"
#include "storage.h"
#include "storage_sql.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <libpq-fe.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace scores {

namespace {

constexpr const char* channel = "kelvarro_scores";
constexpr std::size_t maxConnections = 16;
constexpr auto syncTimeout = std::chrono::seconds(3);

std::int64_t toInt(const char* text) {
    std::int64_t n = 0;
    std::from_chars(text, text + std::strlen(text), n);
    return n;
}

/// A result that is cleared when it goes; throws on a failed statement.
class Result {
public:
    Result(PGconn* conn, PGresult* r) : r_(r) {
        auto status = PQresultStatus(r);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ||
            status == PGRES_SINGLE_TUPLE) {
            return;
        }
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        bool taken = state && std::strcmp(state, "23505") == 0;
        std::string why = r ? PQresultErrorMessage(r) : PQerrorMessage(conn);
        PQclear(r);
        r_ = nullptr;
        if (taken) throw NameTaken();
        throw StorageError("postgresql: " + why);
    }
    ~Result() { PQclear(r_); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    int rows() const { return PQntuples(r_); }
    std::string text(int row, int col) const { return PQgetvalue(r_, row, col); }
    std::int64_t integer(int row, int col) const { return toInt(PQgetvalue(r_, row, col)); }

private:
    PGresult* r_;
};

Result exec(PGconn* conn, const char* sql) {
    return Result(conn, PQexec(conn, sql));
}

/// Runs a statement prepared under `name` with the values as text parameters.
Result run(PGconn* conn, const char* name, std::initializer_list<std::string> values) {
    std::vector<const char*> params;
    for (const auto& v : values) params.push_back(v.c_str());
    return Result(conn, PQexecPrepared(conn, name, static_cast<int>(params.size()), params.data(),
                                       nullptr, nullptr, 0));
}

Account readAccount(const Result& r, int row) {
    return Account{.id = r.integer(row, 0),
                   .name = r.text(row, 1),
                   .password = {.salt = r.text(row, 2), .hash = r.text(row, 3)},
                   .best = r.integer(row, 4),
                   .level = r.integer(row, 5),
                   .goals = r.integer(row, 6),
                   .levelsCompleted = r.integer(row, 7),
                   .uploads = r.integer(row, 8),
                   .version = r.integer(row, 9)};
}

// "id version best level name": the name last, since it may hold blanks.
std::string encodeChange(const PlayerState& p) {
    return std::to_string(p.id) + ' ' + std::to_string(p.version) + ' ' + std::to_string(p.best) +
           ' ' + std::to_string(p.level) + ' ' + p.name;
}

std::optional<PlayerState> decodeChange(std::string_view text) {
    std::int64_t numbers[4];
    for (auto& n : numbers) {
        auto space = text.find(' ');
        if (space == std::string_view::npos) return std::nullopt;
        if (std::from_chars(text.data(), text.data() + space, n).ec != std::errc()) {
            return std::nullopt;
        }
        text.remove_prefix(space + 1);
    }
    return PlayerState{.id = numbers[0],
                       .name = std::string(text),
                       .best = numbers[2],
                       .level = numbers[3],
                       .version = numbers[1]};
}

PGconn* connect(const std::string& url) {
    PGconn* conn = PQconnectdb(url.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string why = PQerrorMessage(conn);
        PQfinish(conn);
        throw StorageError("cannot connect to PostgreSQL: " + why);
    }
    // "relation already exists, skipping" and the like are no news for the log.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return conn;
}

// PostgreSQL numbers its placeholders $N where the shared statements write ?N.
std::string dollars(std::string text) {
    for (char& c : text) {
        if (c == '?') c = '$';
    }
    return text;
}

void prepareStatements(PGconn* conn) {
    auto prepare = [&](const char* name, const std::string& text) {
        Result(conn, PQprepare(conn, name, dollars(text).c_str(), 0, nullptr));
    };
    prepare("find", sql::findAccount + " FOR UPDATE");
    prepare("create", sql::createAccount);
    prepare("save_score", sql::saveScore);
    prepare("save_name", sql::saveName);
    prepare("notify", std::string("SELECT pg_notify('") + channel + "', ?1)");
    prepare("load_all", sql::loadAll);
}

class PostgresStorage;

class PostgresTransaction final : public StoreTransaction {
public:
    PostgresTransaction(PostgresStorage& store, PGconn* conn);
    ~PostgresTransaction() override;
    std::optional<Account> findAccount(std::string_view name) override;
    std::optional<Account> createAccount(std::string_view name,
                                         const StoredPassword& password) override;
    void saveScore(const Account& a, const DeviceInfo& d) override;
    void saveName(const Account& a) override;
    void commit(const std::vector<PlayerState>& changes) override;

private:
    PostgresStorage& store_;
    PGconn* conn_;
    bool done_ = false;
};

class PostgresStorage final : public Storage {
public:
    PostgresStorage(const std::string& url, RankIndex& index) : url_(url), index_(index) {
        PGconn* first = connect(url_);
        try {
            // Two services starting at once on a new database must not both create the table.
            exec(first, "SELECT pg_advisory_lock(4242424242)");
            exec(first, sql::playersTable("BIGSERIAL PRIMARY KEY", "BIGINT").c_str());
            exec(first, "SELECT pg_advisory_unlock(4242424242)");
            prepareStatements(first);
        } catch (...) {
            PQfinish(first);
            throw;
        }
        idle_.push_back(first);
        open_ = 1;
        listener_ = connect(url_);
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // Listening starts before the caller loads the table, so no change falls in between.
        exec(listener_, listenStatement().c_str());
        thread_ = std::thread([this] { listen(); });
    }

    ~PostgresStorage() override { close(); }

    std::unique_ptr<StoreTransaction> begin() override {
        PGconn* conn = acquire();
        try {
            exec(conn, "BEGIN");
        } catch (...) {
            release(conn);
            throw;
        }
        return std::make_unique<PostgresTransaction>(*this, conn);
    }

    void loadAll(const std::function<void(const PlayerState&)>& take) override {
        PGconn* conn = acquire();
        struct Give {
            PostgresStorage& s;
            PGconn* c;
            ~Give() { s.release(c); }
        } give{*this, conn};
        if (!PQsendQueryPrepared(conn, "load_all", 0, nullptr, nullptr, nullptr, 0)) {
            throw StorageError(std::string("postgresql: ") + PQerrorMessage(conn));
        }
        PQsetSingleRowMode(conn);  // a million rows arrive one at a time, not all in memory
        std::optional<StorageError> failed;
        while (PGresult* r = PQgetResult(conn)) {
            try {
                Result row(conn, r);
                for (int i = 0; i < row.rows(); ++i) {
                    take(PlayerState{.id = row.integer(i, 0),
                                     .name = row.text(i, 1),
                                     .best = row.integer(i, 2),
                                     .level = row.integer(i, 3),
                                     .version = row.integer(i, 4)});
                }
            } catch (const StorageError& e) {
                failed = e;  // read on to the end, so the connection can be used again
            }
        }
        if (failed) throw *failed;
    }

    void sync() override {
        std::unique_lock lock(syncMutex_);
        std::uint64_t ticket = ++syncAsked_;
        std::uint64_t one = 1;
        if (::write(wake_, &one, sizeof one) < 0 && errno != EAGAIN) {
            throw StorageError("cannot wake the listener");
        }
        if (!syncDoneCv_.wait_for(lock, syncTimeout, [&] { return syncDone_ >= ticket; })) {
            throw StorageError("postgresql: the listening connection does not answer");
        }
    }

    void close() override {
        if (closed_.exchange(true)) return;
        std::uint64_t one = 1;
        stopping_ = true;
        (void)::write(wake_, &one, sizeof one);
        if (thread_.joinable()) thread_.join();
        PQfinish(listener_);
        ::close(wake_);
        std::lock_guard lock(poolMutex_);
        for (PGconn* c : idle_) PQfinish(c);
        idle_.clear();
    }

private:
    friend class PostgresTransaction;

    // Named, so an operator can tell the listening connection in pg_stat_activity.
    static std::string listenStatement() {
        return std::string("SET application_name = 'kelvarro-scores listener'; LISTEN ") + channel;
    }

    PGconn* acquire() {
        std::unique_lock lock(poolMutex_);
        if (closed_) throw StorageError("storage closed");
        if (idle_.empty() && open_ < maxConnections) {
            ++open_;
            lock.unlock();
            try {
                PGconn* conn = connect(url_);
                prepareStatements(conn);
                return conn;
            } catch (...) {
                std::lock_guard again(poolMutex_);
                --open_;
                throw;
            }
        }
        poolCv_.wait(lock, [&] { return !idle_.empty(); });
        PGconn* conn = idle_.front();
        idle_.pop_front();
        return conn;
    }

    void release(PGconn* conn) {
        if (PQstatus(conn) != CONNECTION_OK) {
            // A lost connection is dropped; the next acquire opens a fresh one.
            PQfinish(conn);
            std::lock_guard lock(poolMutex_);
            --open_;
        } else {
            std::lock_guard lock(poolMutex_);
            idle_.push_back(conn);
        }
        poolCv_.notify_one();
    }

    void drainNotifications() {
        while (PGnotify* n = PQnotifies(listener_)) {
            if (auto change = decodeChange(n->extra)) index_.apply(*change);
            PQfreemem(n);
        }
    }

    // A round trip on the listening connection: the server delivers every notification of a
    // transaction committed before the query, ahead of the query's answer.
    bool roundTrip() {
        if (!PQsendQuery(listener_, "SELECT 1")) return false;
        bool ok = true;
        while (PGresult* r = PQgetResult(listener_)) {
            ok = ok && PQresultStatus(r) == PGRES_TUPLES_OK;
            PQclear(r);
        }
        drainNotifications();
        return ok;
    }

    // After a lost listening connection, changes may have been missed: listen again, then read
    // the whole table again (versions keep what is newer).
    void reconnectListener() {
        std::fprintf(stderr, "kelvarro-scores: lost the PostgreSQL listening connection; "
                             "reconnecting\n");
        while (!stopping_) {
            PQreset(listener_);
            if (PQstatus(listener_) == CONNECTION_OK) {
                try {
                    exec(listener_, listenStatement().c_str());
                    std::uint64_t asked;
                    {
                        std::lock_guard lock(syncMutex_);
                        asked = syncAsked_;
                    }
                    // The table read after the requests were made serves them as a round
                    // trip would.
                    loadAll([this](const PlayerState& p) { index_.apply(p); });
                    {
                        std::lock_guard lock(syncMutex_);
                        syncDone_ = std::max(syncDone_, asked);
                    }
                    syncDoneCv_.notify_all();
                    std::fprintf(stderr, "kelvarro-scores: listening again; %zu players read\n",
                                 index_.playerCount());
                    return;
                } catch (const std::exception&) {
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }

    void listen() {
        while (!stopping_) {
            pollfd fds[2] = {{PQsocket(listener_), POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(fds, 2, 1000) < 0 && errno != EINTR) break;
            if (stopping_) break;
            bool healthy = true;
            if (fds[0].revents) {
                healthy = PQconsumeInput(listener_) == 1;
                drainNotifications();
            }
            if (healthy && fds[1].revents) {
                std::uint64_t count = 0;
                (void)::read(wake_, &count, sizeof count);
                std::uint64_t target;
                {
                    std::lock_guard lock(syncMutex_);
                    target = syncAsked_;
                }
                auto asked = std::chrono::steady_clock::now();
                healthy = roundTrip();
                if (healthy) reportNoticeLag(std::chrono::steady_clock::now() - asked);
                if (healthy) {
                    std::lock_guard lock(syncMutex_);
                    syncDone_ = std::max(syncDone_, target);
                }
                syncDoneCv_.notify_all();
            }
            if (!healthy || PQstatus(listener_) != CONNECTION_OK) reconnectListener();
        }
    }

    std::string url_;
    RankIndex& index_;

    std::mutex poolMutex_;
    std::condition_variable poolCv_;
    std::deque<PGconn*> idle_;
    std::size_t open_ = 0;

    PGconn* listener_ = nullptr;
    int wake_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> closed_{false};
    std::mutex syncMutex_;
    std::condition_variable syncDoneCv_;
    std::uint64_t syncAsked_ = 0;
    std::uint64_t syncDone_ = 0;
};

PostgresTransaction::PostgresTransaction(PostgresStorage& store, PGconn* conn)
    : store_(store), conn_(conn) {}

PostgresTransaction::~PostgresTransaction() {
    if (!done_) PQclear(PQexec(conn_, "ROLLBACK"));
    store_.release(conn_);
}

std::optional<Account> PostgresTransaction::findAccount(std::string_view name) {
    Result r = run(conn_, "find", {std::string(name)});
    if (r.rows() == 0) return std::nullopt;
    return readAccount(r, 0);
}

std::optional<Account> PostgresTransaction::createAccount(std::string_view name,
                                                          const StoredPassword& password) {
    Result r = run(conn_, "create", {std::string(name), password.salt, password.hash});
    if (r.rows() == 0) return std::nullopt;
    return readAccount(r, 0);
}

void PostgresTransaction::saveScore(const Account& a, const DeviceInfo& d) {
    run(conn_, "save_score",
        {std::to_string(a.id), std::to_string(a.best), std::to_string(a.level),
         std::to_string(a.goals), std::to_string(a.levelsCompleted), std::to_string(a.uploads),
         std::to_string(a.version), d.deviceId, d.headSkin, d.legSkin, d.appVersion, d.architecture,
         d.model, d.platform});
}

void PostgresTransaction::saveName(const Account& a) {
    run(conn_, "save_name", {std::to_string(a.id), a.name, std::to_string(a.version)});
}

void PostgresTransaction::commit(const std::vector<PlayerState>& changes) {
    for (const auto& c : changes) run(conn_, "notify", {encodeChange(c)});
    exec(conn_, "COMMIT");
    done_ = true;
}

}  // namespace

std::unique_ptr<Storage> openPostgresStorage(const std::string& url, RankIndex& index) {
    return std::make_unique<PostgresStorage>(url, index);
}

}  // namespace scores
