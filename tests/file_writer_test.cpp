// The background writer of the game in its window: saves leave the event thread, read back at
// once, keep only the newest record and are on disk after a flush and at exit.
#include "core/loadsave.h"
#include "core/options.h"
#include "docs_fixture.h"
#include "platform/file_writer.h"
#include "platform/files.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace file_writer_test {

using docs_test::DocsTest;
using docs_test::TempDocs;
using docs_test::readRaw;

namespace {

using core::OptionsRecord;
using namespace std::chrono_literals;

class BackgroundFilesTest : public DocsTest {
protected:
    void SetUp() override { files.startBackgroundWriter(); }
};

TEST_F(BackgroundFilesTest, StoredRecordsReadBackAtOnceAndTheNewestReachesTheDisk) {
    OptionsRecord r = core::defaultOptions();
    for (int coins = 1; coins <= 200; ++coins) {
        r.set("coins", coins);
        ASSERT_TRUE(core::saveData(files, r, core::optionsFileName));
        ASSERT_EQ(core::loadData(files, core::optionsFileName)->getNumber("coins"), coins);
    }
    EXPECT_TRUE(files.exists(core::optionsFileName));
    files.flush();
    EXPECT_EQ(core::parseOptions(fileText()).getNumber("coins"), 200);
    EXPECT_EQ(listing(), std::vector<std::string>{core::optionsFileName});
}

TEST_F(BackgroundFilesTest, ARemovalIsNotUndoneByAWriteThatWaited) {
    for (int i = 0; i < 50; ++i) {
        files.store("answer.txt", std::string(4096, 'a' + i % 26));
        EXPECT_TRUE(files.remove("answer.txt")) << "the stored file was there";
        EXPECT_FALSE(files.read("answer.txt"));
    }
    files.flush();
    EXPECT_TRUE(listing().empty());
}

TEST_F(BackgroundFilesTest, MovingAsideTakesWhatWaitedWithIt) {
    files.store(core::optionsFileName, "coins=9,");
    ASSERT_TRUE(files.rename(core::optionsFileName, core::badOptionsFileName));
    EXPECT_EQ(readRaw(docs.path() / core::badOptionsFileName), "coins=9,");
    EXPECT_FALSE(files.present(core::optionsFileName));
}

TEST(BackgroundFiles, ExitWritesWhatStillWaits) {
    TempDocs docs;
    {
        platform::Files files(docs.path());
        files.startBackgroundWriter();
        for (int i = 0; i < 20; ++i) files.store("f", "content " + std::to_string(i));
    }
    EXPECT_EQ(readRaw(docs.path() / "f"), "content 19");
}

// A write that fails on the writer's thread is counted and reported, and readers fall back to
// the file as it was.
TEST(BackgroundWriter, AFailedWriteIsReportedAndDropped) {
    std::atomic<int> calls{0};
    platform::BackgroundWriter writer([&](const std::string&, const std::string&) {
        ++calls;
        return false;
    });
    testing::internal::CaptureStderr();
    writer.store("f", "x");
    writer.flush();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot save f\n");
    EXPECT_EQ(writer.failures(), 1);
    EXPECT_FALSE(writer.pending("f"));
    EXPECT_EQ(calls, 1);
}

// Only the newest content of a name is written: while one write is slow, later contents
// replace each other instead of queueing up.
TEST(BackgroundWriter, KeepsOnlyTheNewestContentWhileAWriteIsUnderWay) {
    std::mutex m;
    std::vector<std::string> written;
    std::atomic<bool> release{false};
    platform::BackgroundWriter writer([&](const std::string&, const std::string& content) {
        while (!release) std::this_thread::sleep_for(1ms);
        std::lock_guard lock(m);
        written.push_back(content);
        return true;
    });
    writer.store("f", "first");
    std::this_thread::sleep_for(20ms);  // the writer has taken "first" and waits
    for (int i = 0; i < 100; ++i) writer.store("f", "later " + std::to_string(i));
    EXPECT_EQ(writer.pending("f"), "later 99");
    release = true;
    writer.flush();
    EXPECT_EQ(written, (std::vector<std::string>{"first", "later 99"}));
}

}  // namespace

}  // namespace file_writer_test
