// PostgreSQL: any number of service processes on one database. Each keeps its own index fresh:
// every write, once committed, sends its new row states by pg_notify to every listening
// process; before a rank is answered, one round trip on the listening connection makes sure
// every notice committed before the request is in the index. Many requests waiting at once
// share one round trip.
//
// The notices are not sent inside the writes' transactions: PostgreSQL lets only one
// notifying transaction of a database commit at a time (to keep the queue in commit order),
// which would line every upload up behind one sync to disk. The writes commit concurrently;
// one sender thread a process gathers the notices waiting and sends them in one transaction
// of its own, committed without waiting for the disk (the rows are already durable; a lost
// notice is a lost connection, after which every listener reads the table again). A write is
// answered once its notice is committed, so a rank asked anywhere after the answer sees it.
// Versions keep a notice that arrives after a newer one from undoing it. A process killed
// between a commit and its notice leaves that row unannounced (the upload was not answered);
// the others see it at the player's next write or their next reading of the table.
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
constexpr auto noticeTimeout = std::chrono::seconds(3);
constexpr std::size_t maxNoticePayload = 7000;  // the server takes up to 8000 bytes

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

/// Runs a statement prepared under `name` with these parameters.
Result run(PGconn* conn, const char* name, std::initializer_list<Param> values) {
    std::vector<const char*> params;
    std::vector<int> lengths, formats;
    for (const auto& v : values) {
        params.push_back(v.value.c_str());
        lengths.push_back(static_cast<int>(v.value.size()));
        formats.push_back(v.binary ? 1 : 0);
    }
    return Result(conn, PQexecPrepared(conn, name, static_cast<int>(params.size()), params.data(),
                                       lengths.data(), formats.data(), 0));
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
    prepare("load_all", sql::loadAll);
}

class PostgresStorage;

class PostgresTransaction final : public StoreTransaction {
public:
    explicit PostgresTransaction(PGconn* conn) : conn_(conn) {}
    std::optional<Account> findAccount(std::string_view name) override;
    std::optional<Account> createAccount(std::string_view name,
                                         const StoredPassword& password) override;
    void saveScore(const Account& a, const DeviceInfo& d) override;
    void saveName(const Account& a) override;

private:
    PGconn* conn_;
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
        thread_ = std::thread([this] { listen(); });
        sender_ = std::thread([this] { sendNotices(); });
    }

    ~PostgresStorage() override { close(); }

    void write(const StoreWork& work) override {
        {
            std::lock_guard lock(noticeMutex_);
            if (closing_) throw StorageError("storage closed");
            ++writing_;
        }
        struct Done {
            PostgresStorage& s;
            ~Done() {
                std::lock_guard lock(s.noticeMutex_);
                if (--s.writing_ == 0) s.noticeDoneCv_.notify_all();
            }
        } done{*this};
        std::vector<PlayerState> changes;
        {
            PGconn* conn = acquire();
            struct Give {
                PostgresStorage& s;
                PGconn* c;
                ~Give() { s.release(c); }
            } give{*this, conn};
            exec(conn, "BEGIN");
            try {
                PostgresTransaction tx(conn);
                changes = work(tx);
                exec(conn, "COMMIT");
            } catch (...) {
                PQclear(PQexec(conn, "ROLLBACK"));
                throw;
            }
        }
        if (!changes.empty()) announce(changes);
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
        {
            // The writes under way finish first, their notices sent.
            std::unique_lock lock(noticeMutex_);
            closing_ = true;
            noticeDoneCv_.wait(lock, [&] { return writing_ == 0; });
            senderStopping_ = true;
        }
        noticeCv_.notify_all();
        if (sender_.joinable()) sender_.join();  // sends what is queued first
        PQfinish(senderConn_);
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

    struct Notice {
        std::vector<std::string> lines;
        bool done = false;
        bool sent = false;
    };

    // Queues the changes for the sender and waits until their notice is committed.
    void announce(const std::vector<PlayerState>& changes) {
        Notice notice;
        for (const auto& c : changes) notice.lines.push_back(encodeChange(c));
        std::unique_lock lock(noticeMutex_);
        if (senderStopping_) throw StorageError("storage closed");
        notices_.push_back(&notice);
        noticeCv_.notify_all();
        noticeDoneCv_.wait(lock, [&] { return notice.done; });
        if (!notice.sent) throw StorageError("postgresql: the change notice could not be sent");
    }

    void sendNotices() {
        std::unique_lock lock(noticeMutex_);
        for (;;) {
            noticeCv_.wait(lock, [&] { return senderStopping_ || !notices_.empty(); });
            if (notices_.empty()) return;
            std::vector<Notice*> batch;
            batch.swap(notices_);
            lock.unlock();
            bool sent = sendBatch(batch);
            lock.lock();
            for (Notice* n : batch) n->done = true, n->sent = sent;
            noticeDoneCv_.notify_all();
        }
    }

    // One transaction for the whole batch, as few notices as the payload limit allows. A lost
    // connection is opened again and the batch sent again (a repeated notice does no harm),
    // for as long as the writers wait.
    bool sendBatch(const std::vector<Notice*>& batch) {
        std::vector<std::string> payloads(1);
        for (const Notice* n : batch) {
            for (const auto& line : n->lines) {
                if (payloads.back().size() + line.size() + 1 > maxNoticePayload)
                    payloads.emplace_back();
                if (!payloads.back().empty()) payloads.back() += '\n';
                payloads.back() += line;
            }
        }
        auto deadline = std::chrono::steady_clock::now() + noticeTimeout;
        for (;;) {
            try {
                if (!senderConn_ || PQstatus(senderConn_) != CONNECTION_OK) {
                    PQfinish(senderConn_);
                    senderConn_ = nullptr;
                    senderConn_ = connect(url_);
                    // Nothing of the sender's needs the disk: the rows it announces are there.
                    exec(senderConn_, "SET application_name = 'kelvarro-scores notices'; "
                                      "SET synchronous_commit = off");
                    Result(
                        senderConn_,
                        PQprepare(senderConn_, "notify",
                                  (std::string("SELECT pg_notify('") + channel + "', $1)").c_str(),
                                  0, nullptr));
                }
                if (payloads.size() > 1) exec(senderConn_, "BEGIN");
                for (const auto& p : payloads) run(senderConn_, "notify", {p});
                if (payloads.size() > 1) exec(senderConn_, "COMMIT");
                return true;
            } catch (const StorageError&) {
                if (senderConn_ && PQstatus(senderConn_) == CONNECTION_OK) {
                    PQclear(PQexec(senderConn_, "ROLLBACK"));
                }
                if (std::chrono::steady_clock::now() > deadline || stopping_) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                PQfinish(senderConn_);
                senderConn_ = nullptr;
            }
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
                healthy = roundTrip();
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

    std::mutex noticeMutex_;
    std::condition_variable noticeCv_, noticeDoneCv_;
    std::vector<Notice*> notices_;
    bool closing_ = false;         // no new writes
    bool senderStopping_ = false;  // and none under way
    int writing_ = 0;
    std::thread sender_;
    PGconn* senderConn_ = nullptr;  // the sender thread's
    std::atomic<bool> stopping_{false};
    std::atomic<bool> closed_{false};
    std::mutex syncMutex_;
    std::condition_variable syncDoneCv_;
    std::uint64_t syncAsked_ = 0;
    std::uint64_t syncDone_ = 0;
};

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
         std::to_string(a.version), Param::bytes(d.deviceId), Param::bytes(d.headSkin),
         Param::bytes(d.legSkin), Param::bytes(d.appVersion), Param::bytes(d.architecture),
         Param::bytes(d.model), Param::bytes(d.platform)});
}

void PostgresTransaction::saveName(const Account& a) {
    run(conn_, "save_name", {std::to_string(a.id), a.name, std::to_string(a.version)});
}

}  // namespace

std::unique_ptr<Storage> openPostgresStorage(const std::string& url, RankIndex& index) {
    return std::make_unique<PostgresStorage>(url, index);
}

}  // namespace scores
