#pragma once
// The accounts and their best scores, behind one small interface with a SQLite backend (one
// process, one file) and a PostgreSQL backend (any number of processes on one database).
// Every statement is prepared; the rules of the service live in ScoreService, not here.
#include "password.h"
#include "rank_index.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace scores {

/// A storage failure (connection lost, disk full): the request gets an error body.
struct StorageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A name that another player holds, found by the database itself (two processes racing).
struct NameTaken : std::runtime_error {
    NameTaken() : std::runtime_error("name taken") {}
};

struct Account {
    std::int64_t id = 0;
    std::string name;
    StoredPassword password;
    std::int64_t best = 0;
    std::int64_t level = 0;
    std::int64_t goals = 0;
    std::int64_t levelsCompleted = 0;
    std::int64_t uploads = 0;
    std::int64_t version = 0;

    PlayerState state() const {
        return {.id = id, .name = name, .best = best, .level = level, .version = version};
    }
};

/// What the device said about itself with its last upload; kept for support, never ranked.
struct DeviceInfo {
    std::string deviceId;
    std::string headSkin;
    std::string legSkin;
    std::string appVersion;
    std::string architecture;
    std::string model;
    std::string platform;
};

/// The statements of one write, inside Storage::write. Used by one thread at a time.
class StoreTransaction {
public:
    virtual ~StoreTransaction() = default;
    /// The account of this name, locked for the rest of the transaction.
    virtual std::optional<Account> findAccount(std::string_view name) = 0;
    /// Inserts a new account (best 0, version 1); nothing when the name is taken.
    virtual std::optional<Account> createAccount(std::string_view name,
                                                 const StoredPassword& password) = 0;
    /// Writes the account's score fields, upload count and version, and the device's details.
    virtual void saveScore(const Account& account, const DeviceInfo& device) = 0;
    /// Writes the account's name and version; throws NameTaken when another player has the name.
    virtual void saveName(const Account& account) = 0;
};

/// A write: runs its statements and returns the players it changed (their new rows), which
/// reach every other process's index with the commit. Nothing changed: an empty list.
using StoreWork = std::function<std::vector<PlayerState>(StoreTransaction&)>;

/// How a write ended: null once committed, else what it threw (StorageError, NameTaken, or the
/// work's own exception).
using WriteDone = std::function<void(std::exception_ptr)>;

class Storage {
public:
    virtual ~Storage() = default;
    /// Runs `work` in a transaction and calls `done` once its commit is on disk, its changes
    /// have been sent to the other processes and, as after sync(), every change committed
    /// anywhere before it has reached the index. Returns at once: `work` and `done` run on the
    /// store's own threads (`done` on the caller's, before write returns, when the store is
    /// closed), so `done` should be quick and hand anything long to a thread of its own.
    /// Writes that arrive together may share one commit (and one sync to disk), each undone
    /// alone when its `work` throws; that exception reaches `done`. A statement's failure
    /// (NameTaken) may surface only at the commit. StorageError when the commit fails. The
    /// caller's own index is the caller's to update.
    virtual void write(StoreWork work, WriteDone done) = 0;
    /// The same, waiting for the end: throws what `done` would be given.
    void write(const StoreWork& work);
    /// Calls `take` for every account, in no particular order (to build the index at start).
    virtual void loadAll(const std::function<void(const PlayerState&)>& take) = 0;
    /// Returns once every change committed anywhere before the call has reached the index
    /// (the index handed to `open`). Nothing to do for a store only this process writes.
    virtual void sync() {}
    /// Finishes the writes under way, flushes and closes; later calls fail.
    virtual void close() = 0;

protected:
    /// The start of every write(work, done), under the store's `lock`: when the store is
    /// `closing`, releases the lock, tells `done` so and returns true.
    static bool refuseClosed(std::unique_lock<std::mutex>& lock, bool closing, WriteDone& done) {
        if (!closing) return false;
        lock.unlock();
        done(std::make_exception_ptr(StorageError("storage closed")));
        return true;
    }
};

/// Opens the store named by `where`: a "postgresql://" or "postgres://" URL, else a SQLite file
/// path (created with its tables on first start). Changes committed by other processes are fed
/// to `index`, which must outlive the store. Throws StorageError.
std::unique_ptr<Storage> openStorage(const std::string& where, RankIndex& index);

std::unique_ptr<Storage> openSqliteStorage(const std::string& path);
std::unique_ptr<Storage> openPostgresStorage(const std::string& url, RankIndex& index);

}  // namespace scores
