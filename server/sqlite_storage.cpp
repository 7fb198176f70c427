// One SQLite file, written by this process alone: WAL with synchronous FULL, so an upload that
// was answered is on disk, and exclusive locking, so a second service on the same file (whose
// index would go stale) fails at start instead of serving wrong ranks.
#include "storage.h"
#include "storage_sql.h"

#include <mutex>
#include <sqlite3.h>
#include <utility>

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
        if (rc == SQLITE_CONSTRAINT) throw NameTaken();
        throw StorageError(std::string("sqlite step: ") + sqlite3_errmsg(db_));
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
    explicit SqliteTransaction(SqliteStorage& store);
    ~SqliteTransaction() override;
    std::optional<Account> findAccount(std::string_view name) override;
    std::optional<Account> createAccount(std::string_view name,
                                         const StoredPassword& password) override;
    void saveScore(const Account& account, const DeviceInfo& device) override;
    void saveName(const Account& account) override;
    void commit(const std::vector<PlayerState>& changes) override;

private:
    SqliteStorage& store_;
    std::unique_lock<std::mutex> lock_;
    bool done_ = false;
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
            exec("PRAGMA journal_mode=WAL");
            exec("PRAGMA synchronous=FULL");
            // Files made when the device columns were TEXT need no change: a column of TEXT
            // affinity keeps a BLOB as it is.
            exec(sql::playersTable("INTEGER PRIMARY KEY", "INTEGER", "BLOB DEFAULT x''").c_str());
            // Takes the exclusive lock now rather than at the first upload.
            exec("BEGIN EXCLUSIVE; COMMIT");
            prepare();
        } catch (const StorageError& e) {
            statements_ = {};
            sqlite3_close(db_);
            db_ = nullptr;
            throw StorageError(path + ": " + e.what() +
                               " (is another kelvarro-scores using this file?)");
        }
    }
    ~SqliteStorage() override { close(); }

    std::unique_ptr<StoreTransaction> begin() override {
        return std::make_unique<SqliteTransaction>(*this);
    }

    void loadAll(const std::function<void(const PlayerState&)>& take) override {
        std::lock_guard lock(mutex_);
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
        std::lock_guard lock(mutex_);
        if (!db_) return;
        statements_ = {};
        sqlite3_close(db_);  // checkpoints the WAL into the file and removes it
        db_ = nullptr;
    }

private:
    friend class SqliteTransaction;

    struct Statements {
        std::unique_ptr<Statement> begin, commit, rollback, find, create, saveScore, saveName;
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
        statements_.find = make(sql::findAccount);
        statements_.create = make(sql::createAccount);
        statements_.saveScore = make(sql::saveScore);
        statements_.saveName = make(sql::saveName);
    }

    std::mutex mutex_;  // one transaction at a time on the one connection
    sqlite3* db_ = nullptr;
    Statements statements_;
};

SqliteTransaction::SqliteTransaction(SqliteStorage& store) : store_(store), lock_(store.mutex_) {
    if (!store_.db_) throw StorageError("storage closed");
    store_.statements_.begin->bind().run();
}

SqliteTransaction::~SqliteTransaction() {
    if (done_ || !store_.db_) return;
    try {
        store_.statements_.rollback->bind().run();
    } catch (const StorageError&) {
        // Nothing more to undo: SQLite rolls back on its own after a failed statement.
    }
}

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

void SqliteTransaction::commit(const std::vector<PlayerState>&) {
    store_.statements_.commit->bind().run();
    done_ = true;
}

}  // namespace

std::unique_ptr<Storage> openSqliteStorage(const std::string& path) {
    return std::make_unique<SqliteStorage>(path);
}

}  // namespace scores
