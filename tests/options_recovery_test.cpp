// Options files that fight back: special files, killed saves, leftovers of earlier runs, files
// the game cannot read. Each leaves a working game, no stray temporaries, and what the old file
// held recoverable.
#include "core/loadsave.h"
#include "core/options.h"
#include "core/startup.h"
#include "docs_fixture.h"
#include "match_fixture.h"
#include "platform/files.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace options_recovery_test {

using docs_test::DocsTest;
using docs_test::readRaw;
using docs_test::writeRaw;
namespace fs = std::filesystem;

namespace {

using core::OptionsRecord;

// What start-up saves when it has to begin again, given the file it wrote: the password is the
// one it drew.
std::string freshRecordText(const std::string& saved) {
    OptionsRecord r = core::defaultOptions();
    r.set("updateChecked", "false");
    r.set("password", core::parseOptions(saved).getString("password"));
    return core::formatOptions(r);
}

// A pid that no process has: a child that has ended and been reaped.
pid_t deadPid() {
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Runs fn in a child process and reports how it ended; a child still running after the time-out
// is killed and counts as hung.
enum class Outcome { Exited0, Failed, Killed, Hung };
template <class Fn> Outcome inChild(Fn fn, std::chrono::milliseconds timeout) {
    pid_t child = ::fork();
    if (child == 0) ::_exit(fn() ? 0 : 1);
    const auto until = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            return Outcome::Hung;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFSIGNALED(status)) return Outcome::Killed;
    return WEXITSTATUS(status) == 0 ? Outcome::Exited0 : Outcome::Failed;
}

using OptionsRecoveryTest = DocsTest;

// A FIFO under the options file's name used to block start-up forever in open().
TEST_F(OptionsRecoveryTest, AFifoNeitherBlocksStartUpNorStays) {
    ASSERT_EQ(::mkfifo((docs.path() / core::optionsFileName).c_str(), 0644), 0);
    Outcome o = inChild(
        [&] {
            OptionsRecord r = core::prepareOptions(files);
            return r.getString("playerSkin") == "brazil";
        },
        std::chrono::seconds(10));
    ASSERT_EQ(o, Outcome::Exited0);
    EXPECT_EQ(fileText(), freshRecordText(fileText()));
    EXPECT_TRUE(fs::is_fifo(docs.path() / core::badOptionsFileName));
    EXPECT_EQ(listing(),
              (std::vector<std::string>{core::optionsFileName, core::badOptionsFileName}));
}

// What the game cannot use is moved aside, never lost: the player's coins and name are still in
// it. The game itself starts over with the default record.
TEST_F(OptionsRecoveryTest, AFileTheGameCannotUseIsMovedAsideBeforeTheDefaultsAreSaved) {
    struct Case {
        const char* what;
        std::string content;
    };
    const std::string oversized =
        "coins=900,username=Ana," + std::string(core::kMaxOptionsBytes, 'x') + "=1,";
    const std::vector<Case> cases = {
        {"no pair in it", "coins900 username Ana"},
        {"values without keys", "=900,=Ana,"},
        {"larger than any record", oversized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(core::optionsFileName, c.content);
        OptionsRecord r = core::prepareOptions(files);
        EXPECT_EQ(r.getString("username"), "*none");
        EXPECT_EQ(fileText(), freshRecordText(fileText()));
        EXPECT_EQ(readRaw(docs.path() / core::badOptionsFileName), c.content)
            << "the newest bad file is the one kept";
    }
    EXPECT_EQ(listing(),
              (std::vector<std::string>{core::optionsFileName, core::badOptionsFileName}));

    // A readable record is used as it is, and the bad file from before is left alone.
    put(core::optionsFileName, "coins=5,username=Ana,");
    EXPECT_EQ(core::prepareOptions(files).getNumber("coins"), 5);
    EXPECT_EQ(readRaw(docs.path() / core::badOptionsFileName), oversized);
}

// Pairs with empty values are a record: nothing is moved aside (which would replace the bad
// file an earlier start kept), and what is absent reads as a new install's value.
TEST_F(OptionsRecoveryTest, AFileOfEmptyValuesIsARecordAndStays) {
    put(core::badOptionsFileName, "coins=900,username=Ana,");
    for (const char* content : {"language=,", "coins=,username=,language=,"}) {
        SCOPED_TRACE(content);
        put(core::optionsFileName, content);
        OptionsRecord r = core::prepareOptions(files);
        EXPECT_EQ(r.getString("language"), "") << "the chooser shows";
        EXPECT_EQ(r.getString("username"), "*none");
        EXPECT_EQ(fileText(), "updateChecked=false,");
        EXPECT_EQ(readRaw(docs.path() / core::badOptionsFileName), "coins=900,username=Ana,");
        EXPECT_EQ(listing(),
                  (std::vector<std::string>{core::optionsFileName, core::badOptionsFileName}));
    }
}

// When the usual name cannot take the damaged file, it goes to the first free numbered name; the
// older bad files are never replaced, and a file that can go nowhere is not saved over.
TEST_F(OptionsRecoveryTest, ABadNameThatCannotTakeTheFileLeavesItToAFreeNameOrInPlace) {
    const std::string bad = core::badOptionsFileName;
    fs::create_directory(docs.path() / bad);  // rename() cannot put a file over a directory
    put(bad + ".1", "coins=1,");
    put(core::optionsFileName, "coins 900 Ana");
    core::prepareOptions(files);
    EXPECT_EQ(fileText(), freshRecordText(fileText()));
    EXPECT_EQ(readRaw(docs.path() / (bad + ".1")), "coins=1,");
    EXPECT_EQ(readRaw(docs.path() / (bad + ".2")), "coins 900 Ana");

    // Every name taken: the damaged file stays as it is.
    for (int n = 3; n <= core::kMaxBadOptionsFiles; ++n)
        put(bad + "." + std::to_string(n), "older");
    put(core::optionsFileName, "coins 777 Bo");
    OptionsRecord r = core::prepareOptions(files);
    EXPECT_EQ(r.getString("username"), "*none") << "the game starts afresh in memory";
    EXPECT_EQ(fileText(), "coins 777 Bo");
    EXPECT_EQ(readRaw(docs.path() / (bad + ".99")), "older");
}

TEST_F(OptionsRecoveryTest, AnUnreadableFileIsMovedAside) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
    put(core::optionsFileName, "coins=900,username=Ana,");
    fs::permissions(docs.path() / core::optionsFileName, fs::perms::none);
    EXPECT_EQ(core::prepareOptions(files).getNumber("coins"), 0);
    EXPECT_EQ(fileText(), freshRecordText(fileText()));
    fs::permissions(docs.path() / core::badOptionsFileName, fs::perms::owner_read);
    EXPECT_EQ(readRaw(docs.path() / core::badOptionsFileName), "coins=900,username=Ana,");
}

// A directory where the file should be cannot be read either; moved aside, the game can save.
TEST_F(OptionsRecoveryTest, ADirectoryInTheWayIsMovedAsideWithItsContent) {
    fs::create_directory(docs.path() / core::optionsFileName);
    writeRaw(docs.path() / core::optionsFileName / "inside", "kept");
    core::prepareOptions(files);
    EXPECT_EQ(fileText(), freshRecordText(fileText()));
    EXPECT_EQ(readRaw(docs.path() / core::badOptionsFileName / "inside"), "kept");
}

// A killed save leaves its temporary file behind, named after the writer's pid. A later run
// with that pid must not fail its saves on the leftover (the language choice was lost that way),
// and start-up removes leftovers of writers that are gone.
TEST_F(OptionsRecoveryTest, LeftoverTemporariesNeitherBlockSavesNorStay) {
    // The names this process's next saves would take, as if a killed run had had its pid.
    fs::path probe;
    int fd = files.createTemporary(core::optionsFileName, probe);
    ASSERT_GE(fd, 0);
    ::close(fd);
    fs::remove(probe);
    const std::string name = probe.filename().string();
    const std::string prefix = name.substr(0, name.rfind('-') + 1);
    const long next = std::stol(name.substr(name.rfind('-') + 1)) + 1;
    for (long n = next; n < next + 50; ++n) put(prefix + std::to_string(n), "stale");

    OptionsRecord r = core::defaultOptions();
    r.set("language", "vie");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(core::saveData(files, r, core::optionsFileName));
    EXPECT_EQ(core::loadData(files, core::optionsFileName)->getString("language"), "vie");

    // Those carry a live writer's pid (ours), so they stay; a dead writer's go, and nothing else.
    const std::string gone = std::to_string(deadPid());
    const std::vector<std::string> stale = {
        std::string(core::optionsFileName) + ".tmp" + gone + "-7", "addscore.ss.tmp" + gone + "-0"};
    for (const auto& n : stale) put(n, "stale");
    const std::vector<std::string> unrelated = {"notes.tmp", "x.tmp12", "x.tmp-1",
                                                "x.tmp1-a",  "x.tmp1-", "worldscore.csv"};
    for (const auto& n : unrelated) put(n, "mine");
    EXPECT_EQ(files.removeStaleTemporaries(), 2);
    for (const auto& n : stale) EXPECT_FALSE(files.present(n)) << n;
    for (const auto& n : unrelated) EXPECT_TRUE(files.exists(n)) << n;
    EXPECT_TRUE(files.exists(prefix + std::to_string(next)));
}

// The game killed again and again while it saves: every start-up after it finds a whole record,
// and leaves no temporary file of the killed runs behind.
TEST_F(OptionsRecoveryTest, ThreeHundredKillsDuringSavesLeaveAWholeRecordAndNoTemporaries) {
    OptionsRecord a = core::defaultOptions(), b = core::defaultOptions();
    a.set("language", "de");
    b.set("language", "vie");
    for (int i = 0; i < 2000; ++i) b.set("k" + std::to_string(i), "y");  // slower to write
    ASSERT_TRUE(core::saveData(files, a, core::optionsFileName));

    std::size_t leftBehind = 0;
    for (int round = 0; round < 300; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (bool flip = false;; flip = !flip)
                core::saveData(files, flip ? a : b, core::optionsFileName);
        }
        ::usleep(static_cast<useconds_t>(200 + (round * 37) % 900));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        leftBehind = std::max(leftBehind, listing().size() - 1);
    }
    EXPECT_GT(leftBehind, 0u) << "no kill landed inside a save; the test shows nothing";

    OptionsRecord r = core::prepareOptions(files);
    EXPECT_TRUE(r.getString("language") == "de" || r.getString("language") == "vie");
    EXPECT_EQ(listing(), std::vector<std::string>{core::optionsFileName});
}

// A file-size limit (ulimit -f) sends SIGXFSZ, which by default kills the process. The save
// fails instead, and the old file stays.
TEST_F(OptionsRecoveryTest, AFileSizeLimitFailsTheSaveInsteadOfKillingTheGame) {
    put(core::optionsFileName, "coins=5,");
    Outcome o = inChild(
        [&] {
            std::signal(SIGXFSZ, SIG_DFL);
            platform::Files limited(docs.path());
            rlimit small{64, 64};
            ::setrlimit(RLIMIT_FSIZE, &small);
            return !core::saveData(limited, core::defaultOptions(), core::optionsFileName);
        },
        std::chrono::seconds(10));
    EXPECT_EQ(o, Outcome::Exited0);
    EXPECT_EQ(fileText(), "coins=5,");
}

// A key the record lacks reads as what a new install holds, not as an empty text or 0.
TEST(OptionsRecordDefaults, AMissingKeyReadsItsDefault) {
    OptionsRecord r = core::parseOptions("coins=7,fxOn=maybe,");
    EXPECT_EQ(r.getString("playerSkin"), "brazil");
    EXPECT_EQ(r.getString("username"), "*none");
    EXPECT_EQ(r.getNumber("lastSavedWorldRank"), -1);
    EXPECT_EQ(r.getNumber("coins"), 7);
    EXPECT_TRUE(r.getSwitch("brazil"));
    EXPECT_TRUE(r.getSwitch("fxOn")) << "a value that is no switch reads as the default too";
    EXPECT_FALSE(r.getSwitch("rated"));
    EXPECT_EQ(r.getString("updateChecked"), "") << "keys outside the default record";
    EXPECT_EQ(r.getString("playerSkin", "x"), "x") << "a fallback given still wins";
    EXPECT_FALSE(r.has("playerSkin")) << "reading adds nothing to the record";
}

TEST(OptionsRecordDefaults, AMatchFromARecordWithoutASkinDrawsTheDefaultSkin) {
    match_test::MatchFixture f;
    f.writeOptions([](OptionsRecord& r) { r.erase("playerSkin"); });
    f.enterMatch();
    EXPECT_EQ(f.m().sprites.playerLeg->file(), "leg-brazil.png");
}

}  // namespace

}  // namespace options_recovery_test
