// PostgreSQL: any number of service processes on one database. Each keeps its own index fresh:
// every write sends the row states it reports changed by pg_notify to every listening process;
// before a rank is answered, one round trip on the listening connection makes sure every notice
// committed before the request is in the index. Many requests waiting at once share one round trip.
//
// The notice is not sent inside the write's transaction: PostgreSQL lets only one notifying
// transaction of a database commit at a time (to keep its queue in commit order), which would
// line every upload up behind one sync to disk. A write's last statements, its commit and a
// second transaction holding only the notice go to the server in one round trip (libpq's
// pipeline mode); the server runs them in order, so the notice follows only a commit that
// succeeded, even when this process dies after sending them. The notice's transaction commits
// without waiting for the disk: the row it announces is already there, and a notice lost with
// the server is a lost listening connection, after which every process reads the table again.
// Versions keep a notice that arrives after a newer one from undoing it.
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
#include <exception>
#include <libpq-fe.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace scores {

namespace {

constexpr const char* channel = "kelvarro_scores";
constexpr std::size_t maxConnections = 16;
constexpr auto syncTimeout = std::chrono::seconds(3);
constexpr std::size_t maxNoticePayload = 7000;  // the server takes up to 8000 bytes

// Text without leading digits leaves n at 0. That includes SQL NULL, which libpq hands out as an
// empty string.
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
    Result(Result&& other) noexcept : r_(std::exchange(other.r_, nullptr)) {}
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

/// A statement parameter: text, or bytes sent in binary form for a BYTEA column, which takes
/// any byte (a text parameter must be valid in the client encoding and ends at a NUL).
struct Param {
    Param(std::string text) : value(std::move(text)) {}
    static Param bytes(std::string_view b) {
        Param p{std::string(b)};
        p.binary = true;
        return p;
    }
    std::string value;
    bool binary = false;
};

/// One statement of a pipeline: a prepared statement's name, or plain SQL without parameters.
struct Call {
    std::string statement;
    std::vector<Param> params;
    bool prepared = true;
};

Call sqlCall(std::string text) {
    return Call{.statement = std::move(text), .params = {}, .prepared = false};
}

/// Sends the calls in one round trip and returns their results in order; throws the first
/// failure (the server skips the calls after it).
std::vector<Result> pipeline(PGconn* conn, const std::vector<Call>& calls) {
    auto lost = [&] { return StorageError(std::string("postgresql: ") + PQerrorMessage(conn)); };
    if (PQenterPipelineMode(conn) != 1) throw lost();
    bool sent = true;
    for (const auto& c : calls) {
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (const auto& v : c.params) {
            values.push_back(v.value.c_str());
            lengths.push_back(static_cast<int>(v.value.size()));
            formats.push_back(v.binary ? 1 : 0);
        }
        int n = static_cast<int>(values.size());
        sent =
            sent && (c.prepared ? PQsendQueryPrepared(conn, c.statement.c_str(), n, values.data(),
                                                      lengths.data(), formats.data(), 0)
                                : PQsendQueryParams(conn, c.statement.c_str(), 0, nullptr, nullptr,
                                                    nullptr, nullptr, 0));
    }
    sent = sent && PQpipelineSync(conn) == 1;
    std::vector<PGresult*> raw;
    if (sent) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            PGresult* r = PQgetResult(conn);
            if (!r) break;  // the connection is gone
            raw.push_back(r);
            while (PGresult* more = PQgetResult(conn)) PQclear(more);  // up to this call's end
        }
        if (raw.size() == calls.size()) {
            PGresult* sync = PQgetResult(conn);
            sent = sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
            PQclear(sync);
        }
    }
    sent = sent && raw.size() == calls.size() && PQexitPipelineMode(conn) == 1;
    std::vector<Result> out;
    out.reserve(raw.size());
    std::size_t taken = 0;
    try {
        if (!sent) throw lost();
        for (; taken < raw.size(); ++taken) out.emplace_back(conn, raw[taken]);
    } catch (...) {
        for (std::size_t i = taken + 1; i < raw.size(); ++i) PQclear(raw[i]);
        if (!sent) {
            for (std::size_t i = 0; i <= taken && i < raw.size(); ++i) PQclear(raw[i]);
        }
        throw;
    }
    return out;
}

// Tables made when the device columns were TEXT get BYTEA columns; the text they hold becomes
// the bytes it was sent as. Rewrites the table once, at the first start after the change.
void migrateDeviceColumns(PGconn* conn) {
    std::string names;
    for (const char* c : sql::deviceColumns)
        names += std::string(names.empty() ? "'" : ", '") + c + "'";
    Result text = exec(conn, ("SELECT column_name FROM information_schema.columns WHERE "
                              "table_schema = current_schema() AND table_name = 'players' AND "
                              "data_type = 'text' AND column_name IN (" +
                              names + ")")
                                 .c_str());
    if (text.rows() == 0) return;
    std::string alter = "ALTER TABLE players";
    for (int i = 0; i < text.rows(); ++i) {
        std::string c = text.text(i, 0);
        alter += std::string(i ? "," : "") + " ALTER COLUMN " + c + " DROP DEFAULT, ALTER COLUMN " +
                 c + " TYPE BYTEA USING convert_to(" + c +
                 ", pg_client_encoding()), ALTER COLUMN " + c + " SET DEFAULT ''::bytea";
    }
    exec(conn, alter.c_str());
}

// Columns are read by position, so "find" and "create" must both return these ten in this order.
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
    // Id 7, version 3, best 1200, level 4 and name "Al B" give "7 3 1200 4 Al B". decodeChange
    // cuts four numbers off the front and takes the rest, blanks included, as the name.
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
    // The text carries the version second, so numbers[1] is the version and numbers[2] the best
    // score.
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
        // A failed attempt still returns an object that must be freed, and its message has to be
        // copied first.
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
    // Replaces each question mark, also one inside a literal or an operator, so the shared
    // statements may use it for placeholders only.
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
    prepare("load_all", sql::loadAll);
    prepare("notify", std::string("SELECT pg_notify('") + channel + "', ?1)");
}

class PostgresStorage;

// The statements of one write: the first goes out with the BEGIN, the saves wait to go out
// with the COMMIT.
class PostgresTransaction final : public StoreTransaction {
public:
    explicit PostgresTransaction(PGconn* conn) : conn_(conn) {}
    std::optional<Account> findAccount(std::string_view name) override;
    std::optional<Account> createAccount(std::string_view name,
                                         const StoredPassword& password) override;
    void saveScore(const Account& a, const DeviceInfo& d) override;
    void saveName(const Account& a) override;

    /// Commits, with a notice of `changes` after the commit, in one round trip.
    void commit(const std::vector<PlayerState>& changes);
    bool begun() const { return begun_; }

private:
    Result query(Call call);

    PGconn* conn_;
    bool begun_ = false;
    std::vector<Call> saves_;
};

class PostgresStorage final : public Storage {
public:
    PostgresStorage(const std::string& url, RankIndex& index) : url_(url), index_(index) {
        PGconn* first = connect(url_);
        try {
            // Two services starting at once on a new database must not both create the table.
            exec(first, "SELECT pg_advisory_lock(4242424242)");
            exec(first,
                 sql::playersTable("BIGSERIAL PRIMARY KEY", "BIGINT", "BYTEA DEFAULT ''::bytea")
                     .c_str());
            migrateDeviceColumns(first);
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
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "pg-listen");  // for top -H and perf
            listen();
        });
        for (std::size_t i = 0; i < maxConnections; ++i) {
            workers_.emplace_back([this] {
                pthread_setname_np(pthread_self(), "pg-write");
                runWrites();
            });
        }
    }

    ~PostgresStorage() override { close(); }

    using Storage::write;
    void write(StoreWork work, WriteDone done) override {
        {
            std::unique_lock lock(writeMutex_);
            if (refuseClosed(lock, closing_, done)) return;
            ++writing_;
        }
        // Every write answered before this one began has its notice committed: a round trip
        // of the listener asked for now, and awaited at the end, brings them all in.
        std::uint64_t ticket = 0;
        try {
            ticket = askSync();
        } catch (...) {
            return finish(done, std::current_exception());
        }
        {
            std::lock_guard lock(jobsMutex_);
            jobs_.push_back(Job{.work = std::move(work), .done = std::move(done), .ticket = ticket});
        }
        jobsCv_.notify_one();
    }

    void loadAll(const std::function<void(const PlayerState&)>& take) override {
        Lease lease(*this);
        PGconn* conn = lease.conn;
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

    void sync() override { awaitSync(askSync()); }

    void close() override {
        if (closed_.exchange(true)) return;
        {
            // The writes under way finish first, their notices sent.
            std::unique_lock lock(writeMutex_);
            closing_ = true;
            writesDoneCv_.wait(lock, [&] { return writing_ == 0; });
        }
        {
            std::lock_guard lock(jobsMutex_);
            workersEnd_ = true;
        }
        jobsCv_.notify_all();
        for (auto& t : workers_) t.join();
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
    // Named, so an operator can tell the listening connection in pg_stat_activity.
    static std::string listenStatement() {
        return std::string("SET application_name = 'kelvarro-scores listener'; LISTEN ") + channel;
    }

    /// A pooled connection for one scope.
    struct Lease {
        explicit Lease(PostgresStorage& store) : s(store), conn(store.acquire()) {}
        ~Lease() { s.release(conn); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        PostgresStorage& s;
        PGconn* conn;
    };

    PGconn* acquire() {
        std::unique_lock lock(poolMutex_);
        if (closed_) throw StorageError("storage closed");
        if (idle_.empty() && open_ < maxConnections) {
            // The slot is taken before the lock is dropped. With 15 open and two callers arriving,
            // one opens the sixteenth and the other sees the limit and waits.
            ++open_;
            lock.unlock();
            try {
                // Connecting is slow, so it runs without the lock, and others can take and return
                // connections meanwhile.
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
        if (PQstatus(conn) != CONNECTION_OK || PQpipelineStatus(conn) != PQ_PIPELINE_OFF ||
            PQtransactionStatus(conn) != PQTRANS_IDLE) {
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

    struct Job {
        StoreWork work;
        WriteDone done;
        std::uint64_t ticket = 0;  // the listener's round trip that must be back before done
    };

    struct Waiter {
        std::uint64_t ticket = 0;
        std::chrono::steady_clock::time_point due;
        WriteDone done;
    };

    // Each worker runs one write at a time on a pooled connection; its end waits for the
    // listener's round trip without holding the worker.
    void runWrites() {
        std::unique_lock lock(jobsMutex_);
        for (;;) {
            jobsCv_.wait(lock, [&] { return workersEnd_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            std::exception_ptr error;
            try {
                Lease lease(*this);
                PGconn* conn = lease.conn;
                PostgresTransaction tx(conn);
                try {
                    auto changes = job.work(tx);
                    if (tx.begun()) tx.commit(changes);
                } catch (...) {
                    if (PQtransactionStatus(conn) != PQTRANS_IDLE) {
                        PQclear(PQexec(conn, "ROLLBACK"));
                    }
                    throw;
                }
            } catch (...) {
                error = std::current_exception();
            }
            if (error) {
                finish(job.done, error);
            } else {
                std::unique_lock syncLock(syncMutex_);
                if (syncDone_ >= job.ticket) {
                    syncLock.unlock();
                    finish(job.done, nullptr);
                } else {
                    waiters_.push_back(Waiter{.ticket = job.ticket,
                                              .due = std::chrono::steady_clock::now() + syncTimeout,
                                              .done = std::move(job.done)});
                }
            }
            lock.lock();
        }
    }

    // Tells a write's caller, and counts the write as over.
    void finish(WriteDone& done, std::exception_ptr error) {
        done(std::move(error));
        std::lock_guard lock(writeMutex_);
        if (--writing_ == 0) writesDoneCv_.notify_all();
    }

    // Ends the writes whose round trip is back, and those that waited for it too long.
    void finishWaiters() {
        std::vector<std::pair<Waiter, bool>> ready;  // and whether its round trip is back
        {
            std::lock_guard lock(syncMutex_);
            if (waiters_.empty()) return;
            auto now = std::chrono::steady_clock::now();
            std::erase_if(waiters_, [&](Waiter& w) {
                bool back = w.ticket <= syncDone_;
                if (!back && w.due > now) return false;
                ready.emplace_back(std::move(w), back);
                return true;
            });
        }
        for (auto& [w, back] : ready) {
            finish(w.done, back ? nullptr
                                : std::make_exception_ptr(StorageError(
                                      "postgresql: the listening connection does not answer")));
        }
    }

    // A round trip of the listener asked for; awaitSync returns once it is back.
    std::uint64_t askSync() {
        std::lock_guard lock(syncMutex_);
        std::uint64_t ticket = ++syncAsked_;
        std::uint64_t one = 1;
        if (::write(wake_, &one, sizeof one) < 0 && errno != EAGAIN) {
            throw StorageError("cannot wake the listener");
        }
        return ticket;
    }

    void awaitSync(std::uint64_t ticket) {
        std::unique_lock lock(syncMutex_);
        if (!syncDoneCv_.wait_for(lock, syncTimeout, [&] { return syncDone_ >= ticket; })) {
            throw StorageError("postgresql: the listening connection does not answer");
        }
    }

    void drainNotifications() {
        while (PGnotify* n = PQnotifies(listener_)) {
            std::string_view lines(n->extra);
            while (!lines.empty()) {
                auto end = std::min(lines.find('\n'), lines.size());
                if (auto change = decodeChange(lines.substr(0, end))) index_.apply(*change);
                lines.remove_prefix(std::min(end + 1, lines.size()));
            }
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
        // Applied before returning, so that listen() raises syncDone_ only when the index has
        // these changes.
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
                    finishWaiters();
                    std::fprintf(stderr, "kelvarro-scores: listening again; %zu players read\n",
                                 index_.playerCount());
                    return;
                } catch (const std::exception&) {
                }
            }
            finishWaiters();  // those that waited too long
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
            finishWaiters();
            if (!healthy || PQstatus(listener_) != CONNECTION_OK) reconnectListener();
        }
    }

    std::string url_;
    RankIndex& index_;

    std::mutex poolMutex_;
    std::condition_variable poolCv_;
    std::deque<PGconn*> idle_;
    // Connections open or being opened, whether idle or lent out.
    std::size_t open_ = 0;

    PGconn* listener_ = nullptr;
    int wake_ = -1;
    std::thread thread_;

    std::mutex writeMutex_;
    std::condition_variable writesDoneCv_;
    bool closing_ = false;  // no new writes
    int writing_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> closed_{false};
    std::mutex syncMutex_;
    std::condition_variable syncDoneCv_;
    std::uint64_t syncAsked_ = 0;
    std::uint64_t syncDone_ = 0;
    std::vector<Waiter> waiters_;  // writes committed, waiting for the listener's round trip

    std::mutex jobsMutex_;
    std::condition_variable jobsCv_;
    std::deque<Job> jobs_;
    bool workersEnd_ = false;
    std::vector<std::thread> workers_;
};

Result PostgresTransaction::query(Call call) {
    if (begun_) return std::move(pipeline(conn_, {std::move(call)})[0]);
    auto results = pipeline(conn_, {sqlCall("BEGIN"), std::move(call)});
    begun_ = true;
    return std::move(results[1]);
}

std::optional<Account> PostgresTransaction::findAccount(std::string_view name) {
    Result r = query({.statement = "find", .params = {std::string(name)}});
    if (r.rows() == 0) return std::nullopt;
    return readAccount(r, 0);
}

std::optional<Account> PostgresTransaction::createAccount(std::string_view name,
                                                          const StoredPassword& password) {
    Result r =
        query({.statement = "create", .params = {std::string(name), password.salt, password.hash}});
    if (r.rows() == 0) return std::nullopt;
    return readAccount(r, 0);
}

void PostgresTransaction::saveScore(const Account& a, const DeviceInfo& d) {
    saves_.push_back(
        {.statement = "save_score",
         .params = {std::to_string(a.id), std::to_string(a.best), std::to_string(a.level),
                    std::to_string(a.goals), std::to_string(a.levelsCompleted),
                    std::to_string(a.uploads), std::to_string(a.version), Param::bytes(d.deviceId),
                    Param::bytes(d.headSkin), Param::bytes(d.legSkin), Param::bytes(d.appVersion),
                    Param::bytes(d.architecture), Param::bytes(d.model),
                    Param::bytes(d.platform)}});
}

void PostgresTransaction::saveName(const Account& a) {
    saves_.push_back({.statement = "save_name",
                      .params = {std::to_string(a.id), a.name, std::to_string(a.version)}});
}

void PostgresTransaction::commit(const std::vector<PlayerState>& changes) {
    std::vector<Call> calls = std::move(saves_);
    calls.push_back(sqlCall("COMMIT"));
    if (!changes.empty()) {
        calls.push_back(sqlCall("BEGIN"));
        calls.push_back(sqlCall("SET LOCAL synchronous_commit TO OFF"));
        std::string payload;
        for (const auto& c : changes) {
            std::string line = encodeChange(c);
            if (!payload.empty() && payload.size() + line.size() + 1 > maxNoticePayload) {
                calls.push_back({.statement = "notify", .params = {payload}});
                payload.clear();
            }
            payload += (payload.empty() ? "" : "\n") + line;
        }
        calls.push_back({.statement = "notify", .params = {payload}});
        calls.push_back(sqlCall("COMMIT"));
    }
    pipeline(conn_, calls);
}

}  // namespace

// The index is not filled here: the caller runs loadAll on the returned storage, while the
// listener is already applying changes.
std::unique_ptr<Storage> openPostgresStorage(const std::string& url, RankIndex& index) {
    return std::make_unique<PostgresStorage>(url, index);
}

}  // namespace scores
