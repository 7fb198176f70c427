// One SQLite file, written by this process alone: WAL, with the log synced before a write is
// answered (below), so an upload that was answered is on disk, and exclusive locking, so a
// second service on the same file (whose index would go stale) fails at start instead of
// serving wrong ranks.
//
// Group commit: one writer thread owns the connection. It takes every write waiting when it
// gets round to them, runs each in a savepoint of one transaction (a write that fails is undone
// alone) and commits them to the log without waiting for the disk. Sync threads then make the
// log durable (fdatasync) and only then answer the batch's callers. The writer does not wait for
// a sync: the callers answered by one sync come back while another is under way, and their
// writes are committed and synced at once instead of waiting a whole sync for the next turn.
// A sync that starts after a commit's log write covers it, whichever sync ends first.
#include "storage.h"
#include "storage_sql.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace scores {

namespace {

/// A value bound as a BLOB: kept byte for byte, where TEXT would promise UTF-8.
struct Bytes {
    std::string_view bytes;
};

class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) : db_(db) {
        if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) !=
            SQLITE_OK) {
            throw StorageError(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    /// Binds the values in order to ?1, ?2, ...; the statement starts afresh.
    template <typename... Values> Statement& bind(const Values&... values) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        int i = 0;
        (bindOne(++i, values), ...);
        return *this;
    }
    /// True while there is a row to read.
    bool step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        std::string why = sqlite3_errmsg(db_);
        sqlite3_reset(stmt_);  // a halted statement left unreset would hold up the commit
        if ((rc & 0xff) == SQLITE_CONSTRAINT) throw NameTaken();
        throw StorageError("sqlite step: " + why);
    }
    void run() {
        while (step()) {
        }
        sqlite3_reset(stmt_);
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string text(int column) const {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
    }
    void reset() { sqlite3_reset(stmt_); }

private:
    void bindOne(int i, std::int64_t v) { check(sqlite3_bind_int64(stmt_, i, v)); }
    void bindOne(int i, std::string_view v) {
        check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    }
    void bindOne(int i, const std::string& v) { bindOne(i, std::string_view(v)); }
    void bindOne(int i, Bytes v) {
        // A null pointer would bind NULL rather than the empty BLOB.
        check(sqlite3_bind_blob(stmt_, i, v.bytes.empty() ? "" : v.bytes.data(),
                                static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT));
    }
    void check(int rc) {
        if (rc != SQLITE_OK) throw StorageError(std::string("sqlite bind: ") + sqlite3_errmsg(db_));
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

Account readAccount(const Statement& s) {
    return Account{.id = s.integer(0),
                   .name = s.text(1),
                   .password = {.salt = s.text(2), .hash = s.text(3)},
                   .best = s.integer(4),
                   .level = s.integer(5),
                   .goals = s.integer(6),
                   .levelsCompleted = s.integer(7),
                   .uploads = s.integer(8),
                   .version = s.integer(9)};
}

class SqliteStorage;

class SqliteTransaction final : public StoreTransaction {
public:
    explicit SqliteTransaction(SqliteStorage& store) : store_(store) {}
    std::optional<Account> findAccount(std::string_view name) override;
    std::optional<Account> createAccount(std::string_view name,
                                         const StoredPassword& password) override;
    void saveScore(const Account& account, const DeviceInfo& device) override;
    void saveName(const Account& account) override;

private:
    SqliteStorage& store_;
};

class SqliteStorage final : public Storage {
public:
    explicit SqliteStorage(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StorageError("cannot open " + path + ": " + why);
        }
        try {
            sqlite3_busy_timeout(db_, 100);  // only the start waits: the lock is ours after
            exec("PRAGMA locking_mode=EXCLUSIVE");
            // An upload rewrites one leaf of the table and the commit's sync costs about as
            // much as the bytes it writes: small pages keep a batch's log short. Applies to a
            // new file only; an older one keeps its pages.
            exec("PRAGMA page_size=1024");
            exec("PRAGMA journal_mode=WAL");
            // The log is synced by the sync threads before anyone is answered; SQLite itself
            // still syncs the log before a checkpoint and the file after one.
            exec("PRAGMA synchronous=NORMAL");
            // Reads of the file go through a map, which saves a system call for every page an
            // upload's lookup misses in SQLite's own cache. Checkpoints stay at SQLite's 1 000
            // pages: each stops the writer for as long as its pages take to reach the disk,
            // so ten times the pages held every upload for about 80 ms each time.
            exec("PRAGMA mmap_size=4294967296");
            // Files made when the device columns were TEXT need no change: a column of TEXT
            // affinity keeps a BLOB as it is.
            exec(sql::playersTable("INTEGER PRIMARY KEY", "INTEGER", "BLOB DEFAULT x''").c_str());
            // Takes the exclusive lock now rather than at the first upload.
            exec("BEGIN EXCLUSIVE; COMMIT");
            prepare();
            // The log stays in place while the connection holds the exclusive lock (it is
            // reset, never removed, after a checkpoint), so one descriptor serves to sync it.
            // A database in memory (the fuzzers', the tests') has no log and nothing to sync.
            const char* file = sqlite3_db_filename(db_, "main");
            inMemory_ = file == nullptr || *file == '\0';
            const char* wal = inMemory_ ? nullptr : sqlite3_filename_wal(file);
            walFd_ = wal ? ::open(wal, O_RDWR | O_CLOEXEC) : -1;
            if (!inMemory_ && walFd_ < 0) {
                throw StorageError(std::string("cannot open the log: ") + std::strerror(errno));
            }
        } catch (const StorageError& e) {
            statements_ = {};
            sqlite3_close(db_);
            db_ = nullptr;
            throw StorageError(path + ": " + e.what() +
                               " (is another kelvarro-scores using this file?)");
        }
        writer_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "sqlite-write");  // for top -H and perf
            writeBatches();
        });
        for (auto& t : syncers_) {
            t = std::thread([this] {
                pthread_setname_np(pthread_self(), "sqlite-sync");
                syncBatches();
            });
        }
    }
    ~SqliteStorage() override { close(); }

    using Storage::write;
    void write(StoreWork work, WriteDone done) override {
        std::unique_lock lock(queueMutex_);
        if (refuseClosed(lock, closing_, done)) return;
        queue_.push_back(Job{.work = std::move(work), .done = std::move(done), .error = {}});
        bool wake = writerWaiting_;
        lock.unlock();
        if (wake) queueCv_.notify_one();
    }

    void loadAll(const std::function<void(const PlayerState&)>& take) override {
        std::lock_guard lock(dbMutex_);
        if (!db_) throw StorageError("storage closed");
        Statement all(db_, sql::loadAll);
        while (all.step()) {
            take(PlayerState{.id = all.integer(0),
                             .name = all.text(1),
                             .best = all.integer(2),
                             .level = all.integer(3),
                             .version = all.integer(4)});
        }
    }

    void close() override {
        {
            std::lock_guard lock(queueMutex_);
            closing_ = true;
        }
        queueCv_.notify_all();
        // The writer commits what is queued before it ends, so no answered write is lost.
        if (writer_.joinable()) writer_.join();
        {
            std::lock_guard lock(syncMutex_);
            writerDone_ = true;
        }
        syncCv_.notify_all();
        for (auto& t : syncers_) {
            if (t.joinable()) t.join();
        }
        std::lock_guard lock(dbMutex_);
        if (walFd_ >= 0) ::close(walFd_);
        walFd_ = -1;
        if (!db_) return;
        statements_ = {};
        sqlite3_close(db_);  // checkpoints the WAL into the file and removes it
        db_ = nullptr;
    }

private:
    friend class SqliteTransaction;

    struct Job {
        StoreWork work;
        WriteDone done;  // told once the batch's sync is over
        std::exception_ptr error;
    };

    struct Statements {
        std::unique_ptr<Statement> begin, commit, rollback, savepoint, release, rollbackTo, find,
            create, saveScore, saveName;
    };

    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string why = error ? error : "unknown error";
            sqlite3_free(error);
            throw StorageError(why);
        }
    }

    void prepare() {
        auto make = [&](const std::string& sql) { return std::make_unique<Statement>(db_, sql); };
        statements_.begin = make("BEGIN IMMEDIATE");
        statements_.commit = make("COMMIT");
        statements_.rollback = make("ROLLBACK");
        statements_.savepoint = make("SAVEPOINT one_write");
        statements_.release = make("RELEASE one_write");
        statements_.rollbackTo = make("ROLLBACK TO one_write");
        statements_.find = make(sql::findAccount);
        statements_.create = make(sql::createAccount);
        statements_.saveScore = make(sql::saveScore);
        statements_.saveName = make(sql::saveName);
    }

    void writeBatches() {
        std::unique_lock lock(queueMutex_);
        for (;;) {
            writerWaiting_ = true;
            queueCv_.wait(lock, [&] { return closing_ || !queue_.empty(); });
            writerWaiting_ = false;
            if (queue_.empty()) return;  // closing, and nothing left to write
            std::vector<Job> batch;
            batch.swap(queue_);
            lock.unlock();
            commitBatch(batch);
            {
                std::lock_guard syncLock(syncMutex_);
                for (Job& job : batch) toSync_.push_back(std::move(job));
            }
            syncCv_.notify_one();
            lock.lock();
        }
    }

    void syncBatches() {
        std::unique_lock lock(syncMutex_);
        for (;;) {
            syncCv_.wait(lock, [&] { return writerDone_ || !toSync_.empty(); });
            if (toSync_.empty()) return;  // the writer has ended and everything is synced
            std::vector<Job> batch;
            batch.swap(toSync_);
            // After a failed sync the kernel may have dropped the pages it could not write and
            // a later sync would succeed without them: nothing is answered as kept after that.
            bool synced = !syncFailed_;
            lock.unlock();
            if (synced && !inMemory_ && ::fdatasync(walFd_) != 0) synced = false;
            lock.lock();
            if (!synced) {
                syncFailed_ = true;
                auto why =
                    std::make_exception_ptr(StorageError("sqlite: the log could not be synced"));
                for (Job& job : batch) {
                    if (!job.error) job.error = why;
                }
            }
            lock.unlock();
            for (Job& job : batch) job.done(std::move(job.error));
            lock.lock();
        }
    }

    void commitBatch(std::vector<Job>& batch) {
        std::lock_guard lock(dbMutex_);
        auto failRest = [&](const std::exception_ptr& why) {
            for (Job& job : batch) {
                if (!job.error) job.error = why;
            }
        };
        if (!db_) return failRest(std::make_exception_ptr(StorageError("storage closed")));
        try {
            statements_.begin->bind().run();
        } catch (const StorageError&) {
            return failRest(std::current_exception());
        }
        SqliteTransaction tx(*this);
        for (Job& job : batch) {
            try {
                statements_.savepoint->bind().run();
                job.work(tx);  // the changes are for other processes: there are none
                statements_.release->bind().run();
            } catch (...) {
                job.error = std::current_exception();
                try {
                    statements_.rollbackTo->bind().run();
                    statements_.release->bind().run();
                } catch (const StorageError&) {
                }
            }
            // Some failures (a full disk, an I/O error) end the whole transaction: then the
            // writes before this one are gone too and none of the batch may be answered.
            if (sqlite3_get_autocommit(db_)) {
                return failRest(std::make_exception_ptr(
                    StorageError(std::string("sqlite: transaction lost: ") + sqlite3_errmsg(db_))));
            }
        }
        try {
            statements_.commit->bind().run();
        } catch (const StorageError&) {
            failRest(std::current_exception());
            try {
                if (!sqlite3_get_autocommit(db_)) statements_.rollback->bind().run();
            } catch (const StorageError&) {
            }
        }
    }

    std::mutex queueMutex_;
    std::condition_variable queueCv_;
    std::vector<Job> queue_;
    bool closing_ = false;
    bool writerWaiting_ = false;  // a write arriving while the writer is busy needs no wake-up
    std::thread writer_;

    // Committed writes waiting for a sync; two syncs may be under way at once.
    std::mutex syncMutex_;
    std::condition_variable syncCv_;
    std::vector<Job> toSync_;
    bool writerDone_ = false;
    bool syncFailed_ = false;
    std::thread syncers_[2];
    int walFd_ = -1;
    bool inMemory_ = false;

    std::mutex dbMutex_;  // the writer's, and loadAll's and close's at start and end
    sqlite3* db_ = nullptr;
    Statements statements_;
};

std::optional<Account> SqliteTransaction::findAccount(std::string_view name) {
    auto& s = *store_.statements_.find;
    s.bind(name);
    std::optional<Account> found;
    if (s.step()) found = readAccount(s);
    s.reset();
    return found;
}

std::optional<Account> SqliteTransaction::createAccount(std::string_view name,
                                                        const StoredPassword& password) {
    auto& s = *store_.statements_.create;
    s.bind(name, password.salt, password.hash);
    std::optional<Account> made;
    if (s.step()) made = readAccount(s);
    s.reset();
    return made;
}

void SqliteTransaction::saveScore(const Account& a, const DeviceInfo& d) {
    store_.statements_.saveScore
        ->bind(a.id, a.best, a.level, a.goals, a.levelsCompleted, a.uploads, a.version,
               Bytes{d.deviceId}, Bytes{d.headSkin}, Bytes{d.legSkin}, Bytes{d.appVersion},
               Bytes{d.architecture}, Bytes{d.model}, Bytes{d.platform})
        .run();
}

void SqliteTransaction::saveName(const Account& a) {
    store_.statements_.saveName->bind(a.id, a.name, a.version).run();
}

}  // namespace

std::unique_ptr<Storage> openSqliteStorage(const std::string& path) {
    return std::make_unique<SqliteStorage>(path);
}

}  // namespace scores
