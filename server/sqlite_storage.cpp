// One SQLite file, written by this process alone: WAL, with the log synced before a write is
// answered (below), so an upload that was answered is on disk, and a lock on the file held
// from start to end, so a second service on the same file (whose index would go stale) fails
// at start instead of serving wrong ranks.
//
// Group commit: one writer thread owns the connection. It takes every write waiting when it
// gets round to them, runs each in a savepoint of one transaction (a write that fails is undone
// alone) and commits them to the log without waiting for the disk. Sync threads then make the
// log durable (fdatasync) and only then answer the batch's callers. The writer does not wait for
// a sync: the callers answered by one sync come back while another is under way, and their
// writes are committed and synced at once instead of waiting a whole sync for the next turn.
// A sync that starts after a commit's log write covers it, whichever sync ends first.
//
// Checkpoints (copying the log into the file, then syncing the file) run on a connection of
// their own beside the writer: each took the writer about 9 ms at a million players, and every
// upload waited for it. The log starts again from its beginning only when a transaction begins
// with every frame copied, which a checkpoint beside a busy writer never sees: so once the
// checkpointer has left only a few frames behind, the writer copies those itself between two
// batches, a short stop instead of a long one.
#include "storage.h"
#include "storage_sql.h"

#include <atomic>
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
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scores {

namespace {

/// The log's length, in pages, at which a checkpoint starts. Four times SQLite's default: off
/// the writer's path a longer log costs little, and the log starts again (a stop of the
/// writer's, about 1.5 ms) a quarter as often.
constexpr int checkpointPages = 4000;
/// The checkpointer hands the writer what is left once it is at most this many pages.
constexpr int checkpointLeftForWriter = 100;
/// Passes the checkpointer makes after the writer before handing over what is left.
constexpr int checkpointPasses = 8;

sqlite3* openConnection(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw StorageError("cannot open " + path + ": " + why);
    }
    return db;
}

void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string why = error ? error : "unknown error";
        sqlite3_free(error);
        throw StorageError(why);
    }
}

/// A value bound as a BLOB: kept byte for byte, where TEXT would promise UTF-8.
struct Bytes {
    std::string_view bytes;
};

class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) : db_(db) {
        // When preparing fails, SQLite leaves stmt_ null, so there is nothing to finalize although
        // the throw skips the destructor.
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

// Valid only after step() returned true. The SQL of both find and create must yield these ten
// columns in this order.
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
        db_ = openConnection(path);
        try {
            // A database in memory (the fuzzers', the tests') has no log, nothing to sync and
            // nobody to share it with.
            const char* file = sqlite3_db_filename(db_, "main");
            inMemory_ = file == nullptr || *file == '\0';
            if (!inMemory_) lockFile(file);
            sqlite3_busy_timeout(db_, 100);
            // An upload rewrites one leaf of the table and the commit's sync costs about as
            // much as the bytes it writes: small pages keep a batch's log short. Applies to a
            // new file only; an older one keeps its pages.
            exec("PRAGMA page_size=1024");
            exec("PRAGMA journal_mode=WAL");
            // The log is synced by the sync threads before anyone is answered; SQLite itself
            // still syncs the log before a checkpoint and the file after one.
            exec("PRAGMA synchronous=NORMAL");
            // Reads of the file go through a map, which saves a system call for every page an
            // upload's lookup misses in SQLite's own cache.
            exec("PRAGMA mmap_size=4294967296");
            // Files made when the device columns were TEXT need no change: a column of TEXT
            // affinity keeps a BLOB as it is.
            exec(sql::playersTable("INTEGER PRIMARY KEY", "INTEGER", "BLOB DEFAULT x''").c_str());
            prepare();
            if (!inMemory_) {
                // The log stays in place while a connection is open (it starts again from its
                // beginning after a checkpoint, never removed), so one descriptor serves to
                // sync it.
                walFd_ = ::open(sqlite3_filename_wal(file), O_RDWR | O_CLOEXEC);
                if (walFd_ < 0) {
                    throw StorageError(std::string("cannot open the log: ") +
                                       std::strerror(errno));
                }
                checkpointDb_ = openConnection(path);
                scores::exec(checkpointDb_, "PRAGMA synchronous=NORMAL");
                // A connection checkpoints only once it has opened the log, at its first read.
                scores::exec(checkpointDb_, "PRAGMA journal_mode=WAL");
                // In place of SQLite's own checkpoint after a commit.
                sqlite3_wal_hook(db_, &SqliteStorage::logGrew, this);
            }
        } catch (const StorageError& e) {
            closeFiles();
            throw StorageError(path + ": " + e.what());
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
        if (checkpointDb_) {
            checkpointer_ = std::thread([this] {
                pthread_setname_np(pthread_self(), "sqlite-ckpt");
                checkpointLog();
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
        {
            std::lock_guard lock(checkpointMutex_);
            checkpointStop_ = true;
        }
        checkpointCv_.notify_all();
        if (checkpointer_.joinable()) checkpointer_.join();
        std::lock_guard lock(dbMutex_);
        closeFiles();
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

    void exec(const char* sql) { scores::exec(db_, sql); }

    /// Holds the file against a second service for as long as the store is open. flock's lock
    /// is apart from SQLite's own (fcntl) locks, and this descriptor is closed only after
    /// SQLite's last connection, since closing any descriptor of the file would drop those.
    void lockFile(const char* file) {
        lockFd_ = ::open(file, O_RDONLY | O_CLOEXEC);
        if (lockFd_ < 0) throw StorageError(std::string("cannot open: ") + std::strerror(errno));
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
            throw StorageError(errno == EWOULDBLOCK
                                   ? "in use (is another kelvarro-scores using this file?)"
                                   : std::string("cannot lock: ") + std::strerror(errno));
        }
    }

    /// The checkpointer's connection first: the last one to close copies the log into the
    /// file and removes it.
    void closeFiles() {
        if (walFd_ >= 0) ::close(walFd_);
        walFd_ = -1;
        sqlite3_close(checkpointDb_);
        checkpointDb_ = nullptr;
        statements_ = {};
        sqlite3_close(db_);
        db_ = nullptr;
        if (lockFd_ >= 0) ::close(lockFd_);
        lockFd_ = -1;
    }

    /// After each commit, on the writer: wakes the checkpointer once the log is long enough.
    static int logGrew(void* self, sqlite3*, const char*, int pages) {
        auto& store = *static_cast<SqliteStorage*>(self);
        store.logPages_.store(pages, std::memory_order_relaxed);
        if (pages < checkpointPages) return SQLITE_OK;
        std::unique_lock lock(store.checkpointMutex_);
        if (store.checkpointWanted_ || store.checkpointLeft_) return SQLITE_OK;
        store.checkpointWanted_ = true;
        lock.unlock();
        store.checkpointCv_.notify_one();
        return SQLITE_OK;
    }

    void checkpointLog() {
        std::unique_lock lock(checkpointMutex_);
        for (;;) {
            checkpointCv_.wait(lock, [&] { return checkpointStop_ || checkpointWanted_; });
            if (checkpointStop_) return;
            lock.unlock();
            // Each pass copies what the log held when it started; the writer adds more
            // meanwhile, less each time as the passes get shorter. SQLite syncs the file only
            // after a pass that copies the whole log, which beside a busy writer is the
            // writer's: the pages copied so far are synced here, so the writer's sync has only
            // its own few. A pass that fails (an I/O error) loses nothing: the log keeps it,
            // and the next pass tries again.
            for (int pass = 0; pass < checkpointPasses; ++pass) {
                int copied = 0;
                if (sqlite3_wal_checkpoint_v2(checkpointDb_, nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                              nullptr, &copied) != SQLITE_OK ||
                    copied <= 0 || !syncFile() ||
                    logPages_.load(std::memory_order_relaxed) - copied <=
                        checkpointLeftForWriter) {
                    break;
                }
            }
            lock.lock();
            checkpointWanted_ = false;
            checkpointLeft_ = true;
        }
    }

    /// Syncs the file, its dirty pages written a slice at a time, so the log's syncs beside it
    /// wait for one slice at most rather than for all of them.
    bool syncFile() {
        struct stat st {};
        if (::fstat(lockFd_, &st) != 0) return false;
        constexpr off_t slice = off_t{8} << 20;
        for (off_t at = 0; at < st.st_size; at += slice) {
            if (::sync_file_range(lockFd_, at, slice,
                                  SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                      SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
                break;  // the sync below still writes whatever is left
            }
        }
        return ::fdatasync(lockFd_) == 0;
    }

    /// On the writer, between batches: copies what the checkpointer left, so the next
    /// transaction starts the log again from its beginning.
    void finishCheckpoint() {
        {
            std::lock_guard lock(checkpointMutex_);
            if (!checkpointLeft_) return;
            checkpointLeft_ = false;
        }
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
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
        finishCheckpoint();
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

    std::mutex checkpointMutex_;
    std::condition_variable checkpointCv_;
    bool checkpointWanted_ = false;  // the log is long: the checkpointer's turn
    bool checkpointLeft_ = false;    // the checkpointer is done: the writer's turn
    bool checkpointStop_ = false;
    std::atomic<int> logPages_{0};  // the log's length after the last commit
    std::thread checkpointer_;
    sqlite3* checkpointDb_ = nullptr;  // the checkpointer's own; none for a database in memory

    std::mutex dbMutex_;  // the writer's, and loadAll's and close's at start and end
    sqlite3* db_ = nullptr;
    Statements statements_;
    int lockFd_ = -1;
};

std::optional<Account> SqliteTransaction::findAccount(std::string_view name) {
    auto& s = *store_.statements_.find;
    s.bind(name);
    std::optional<Account> found;
    if (s.step()) found = readAccount(s);
    // Ends the read before the next statement runs; the account already holds its own copies of
    // the texts.
    s.reset();
    return found;
}

std::optional<Account> SqliteTransaction::createAccount(std::string_view name,
                                                        const StoredPassword& password) {
    auto& s = *store_.statements_.create;
    s.bind(name, password.salt, password.hash);
    std::optional<Account> made;
    // The row read back carries the new id and starting values. No row becomes an empty result,
    // not an exception, and the callers take it as a name already held.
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
    // A name held by another player surfaces here as NameTaken, thrown by step().
    store_.statements_.saveName->bind(a.id, a.name, a.version).run();
}

}  // namespace

std::unique_ptr<Storage> openSqliteStorage(const std::string& path) {
    return std::make_unique<SqliteStorage>(path);
}

}  // namespace scores
