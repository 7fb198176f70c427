// The storage interface itself, against both backends: writes that arrive together and share a
// commit, one of them failing.
#include "pg_cluster.h"
#include "storage.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace storage_test {

using namespace scores;
using namespace scores::testing;

namespace {

class StorageTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string why;
        where_ = freshStore(GetParam(), dir_, &why);
        if (where_.empty()) GTEST_SKIP() << why;
        storage_ = openStorage(where_, index_);
    }
    void TearDown() override {
        storage_.reset();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    std::set<std::string> names() {
        std::set<std::string> out;
        storage_->loadAll([&](const PlayerState& p) { out.insert(p.name); });
        return out;
    }

    /// A write that creates the account and then throws `failure` (nothing: it succeeds).
    static StoreWork create(std::string name, std::function<void()> failure = {}) {
        return [name, failure](StoreTransaction& tx) -> std::vector<PlayerState> {
            auto made = tx.createAccount(name, storePassword("pw"));
            if (!made) throw std::runtime_error("name already there: " + name);
            if (failure) failure();
            return {made->state()};
        };
    }

    std::filesystem::path dir_;
    std::string where_;
    RankIndex index_;
    std::unique_ptr<Storage> storage_;
};

TEST_P(StorageTest, AFailedWriteIsUndoneAloneAmongWritesThatArriveTogether) {
    storage_->write(create("Taken"));
    // The first write holds the store (on SQLite, its one writer) while the others queue up
    // behind it, so they commit together.
    std::atomic<bool> started{false}, go{false};
    std::thread first([&] {
        storage_->write([&](StoreTransaction& tx) -> std::vector<PlayerState> {
            started = true;
            while (!go) std::this_thread::yield();
            return {tx.createAccount("First", storePassword("pw"))->state()};
        });
    });
    while (!started) std::this_thread::yield();

    struct Case {
        std::string name;
        std::function<void()> failure;
        std::string thrown;  // empty: the write succeeds
    };
    const Case cases[] = {
        {"Second", {}, ""},
        {"Broken", [] { throw std::runtime_error("refused"); }, "refused"},
        {"Third", {}, ""},
        {"Taken", {}, "name already there: Taken"},
        {"Renamed", [] { throw NameTaken(); }, "name taken"},
        {"Fourth", {}, ""},
    };
    std::vector<std::string> thrown(std::size(cases));
    std::vector<std::thread> others;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        others.emplace_back([&, i] {
            try {
                storage_->write(create(cases[i].name, cases[i].failure));
            } catch (const std::exception& e) {
                thrown[i] = e.what();
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    go = true;
    first.join();
    for (auto& t : others) t.join();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(thrown[i], cases[i].thrown) << cases[i].name;
    }
    const std::set<std::string> kept{"Taken", "First", "Second", "Third", "Fourth"};
    EXPECT_EQ(names(), kept);
    // And so after a new start.
    storage_.reset();
    storage_ = openStorage(where_, index_);
    EXPECT_EQ(names(), kept);
}

TEST_P(StorageTest, WritesAfterCloseFailAndWritesUnderWayFinish) {
    std::atomic<bool> started{false};
    std::thread writer([&] {
        EXPECT_NO_THROW(storage_->write([&](StoreTransaction& tx) -> std::vector<PlayerState> {
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return {tx.createAccount("Late", storePassword("pw"))->state()};
        }));
    });
    while (!started) std::this_thread::yield();
    storage_->close();
    writer.join();
    EXPECT_THROW(storage_->write(create("After")), StorageError);
    storage_ = openStorage(where_, index_);
    EXPECT_EQ(names(), std::set<std::string>{"Late"});
}

// An in-memory database has no log file to sync: it opens and keeps what it is given while open.
TEST(SqliteInMemory, OpensAndKeepsWritesWithoutALogFile) {
    auto storage = openSqliteStorage(":memory:");
    storage->write([](StoreTransaction& tx) -> std::vector<PlayerState> {
        return {tx.createAccount("Kept", storePassword("pw"))->state()};
    });
    std::set<std::string> names;
    storage->loadAll([&](const PlayerState& p) { names.insert(p.name); });
    EXPECT_EQ(names, std::set<std::string>{"Kept"});
}

// Checkpoints run beside the writer, and a busy writer never begins a transaction with the whole
// log copied into the file, which is when SQLite starts the log again from its beginning. Every
// write here holds the writer a moment and more are always waiting: the log must still start
// again instead of growing with every write, and everything copied on the way must stay.
TEST(SqliteFile, TheLogStaysShortWhileTheWriterIsNeverIdle) {
    std::filesystem::path dir;
    const std::string path = freshStore("Sqlite", dir, nullptr);
    constexpr int clients = 16;
    constexpr int writesEach = 50;
    // Seven fields of 3 KiB: over twenty pages of the log a write, 16 000 for them all.
    const std::string field(3 * 1024, 'x');
    const DeviceInfo device{field, field, field, field, field, field, field};
    auto storage = openSqliteStorage(path);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            for (int i = 0; i < writesEach; ++i) {
                storage->write([&](StoreTransaction& tx) -> std::vector<PlayerState> {
                    auto made = tx.createAccount("C" + std::to_string(c) + "-" + std::to_string(i),
                                                 storePassword("pw"));
                    made->best = 1;
                    tx.saveScore(*made, device);
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                    return {made->state()};
                });
            }
        });
    }
    for (auto& t : threads) t.join();
    // The log is never cut shorter while the store is open: its size is the longest it got.
    // Checkpoints start at 4 000 pages of 1 KiB.
    EXPECT_LT(std::filesystem::file_size(path + "-wal"), 6'000u * (1024 + 24));
    storage.reset();
    storage = openSqliteStorage(path);
    int kept = 0;
    storage->loadAll([&](const PlayerState& p) { kept += p.best == 1; });
    EXPECT_EQ(kept, clients * writesEach);
    storage.reset();
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Storage, StorageTest, ::testing::Values("Sqlite", "Postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace

}  // namespace storage_test
