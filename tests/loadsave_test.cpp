/*
 * Checks how the options record becomes text, reaches the disk and comes back. parseOptions and
 * formatOptions convert between a record and "key=value," text, and loadData and saveData carry
 * that text through platform::Files. The tests start with the pure text functions, go on to writes
 * that fail or are killed halfway, and end with the default record and migrateOptions, which
 * alters a record in place and returns whether it saved. File tests run in the DocsTest directory,
 * where listing() also shows any temporary file left behind.
 */
#include "build_settings.h"
#include "core/loadsave.h"
#include "core/options.h"
#include "docs_fixture.h"
#include "platform/files.h"
#include "test_paths.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace core {
// Failure messages show a record as its file text.
void PrintTo(const OptionsRecord& r, std::ostream* os) {
    *os << (r.empty() ? std::string("(empty record)") : formatOptions(r));
}
}  // namespace core

namespace loadsave_test {

using docs_test::DocsTest;
using docs_test::readRaw;
using docs_test::writeRaw;
namespace fs = std::filesystem;

namespace {

using core::OptionsRecord;
using core::OptionValue;

std::string seed(const std::string& name) {
    return readRaw(fs::path(KELVARRO_TEST_DATA) / "options" / name);
}

// Passes each value to the set overload of the type it holds, whatever the key. A test can
// therefore state exactly whether it expects a number or a text, without going through the parser
// it is checking.
OptionsRecord record(std::initializer_list<std::pair<const char*, OptionValue>> pairs) {
    OptionsRecord r;
    for (const auto& [key, value] : pairs) {
        if (const auto* n = std::get_if<double>(&value)) {
            r.set(key, *n);
        } else {
            r.set(key, std::get<std::string>(value));
        }
    }
    return r;
}

// --- split -------------------------------------------------------------------------------

TEST(Split, FollowsTheDelimiterRules) {
    struct Case {
        std::string text;
        char delim;
        std::vector<std::string> pieces;
    };
    // One delimiter at the very start is dropped and one at the very end opens no further piece;
    // any other neighbouring delimiters enclose an empty piece. So ",,a" loses its first comma and
    // gives "" and "a", while "," gives nothing. For pairs this means "=5" yields the single piece
    // "5", and "language=" the single piece "language".
    const std::vector<Case> cases = {
        {"coins=12,boosts=1,", ',', {"coins=12", "boosts=1"}},
        {"coins=12,boosts=1", ',', {"coins=12", "boosts=1"}},
        {",coins=12", ',', {"coins=12"}},
        {",,a", ',', {"", "a"}},
        {"a,,b", ',', {"a", "", "b"}},
        {"a,,", ',', {"a", ""}},
        {"a", ',', {"a"}},
        {"", ',', {}},
        {",", ',', {}},
        {",,", ',', {""}},
        {"language=", '=', {"language"}},
        {"=5", '=', {"5"}},
        {"a=b=c", '=', {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text: \"" + c.text + "\"");
        EXPECT_EQ(core::split(c.text, c.delim), c.pieces);
    }
}

// --- reading -----------------------------------------------------------------------------

TEST(ParseOptions, DamagedTextKeepsWhatIsReadable) {
    struct Case {
        std::string text;
        OptionsRecord expected;
    };
    // A pair needs a nonempty key and a nonempty value, and pieces after the second are ignored:
    // "username=Ana=Ben" keeps Ana, while "a==b" has an empty second piece and goes. Numeric keys
    // also need a value that parses whole, so "coins=12abc" is dropped rather than read as 12. The
    // last mention of a key decides, even when it is empty: "coins=5,coins=," leaves no coins.
    const std::vector<Case> cases = {
        {"", {}},
        {"username=*none,HSscore=120,HSGoals=7,",
         record({{"username", "*none"}, {"HSscore", 120.0}, {"HSGoals", 7.0}})},
        {"coins=12,boosts=1", record({{"coins", 12.0}, {"boosts", 1.0}})},
        {"coins=12,boo", record({{"coins", 12.0}})},
        {",coins=12,fxOn=true,", record({{"coins", 12.0}, {"fxOn", "true"}})},
        {"coins=12,,fxOn=true,", record({{"coins", 12.0}, {"fxOn", "true"}})},
        {"coins=12,,,,fxOn=true", record({{"coins", 12.0}, {"fxOn", "true"}})},
        {"fxOn,coins=3,", record({{"coins", 3.0}})},
        {"fxOn=,coins=3,", record({{"coins", 3.0}})},
        {"username=Ana=Ben,coins=1=2,", record({{"username", "Ana"}, {"coins", 1.0}})},
        {"a==b,", {}},
        {"coins=12abc,boosts=x,HSscore=1 2,maxLevel=,uploads=-,", {}},
        {"lastSavedWorldRank=-1,", record({{"lastSavedWorldRank", -1.0}})},
        {"language=,", {}},
        {"=,==,=5,==6,coins=4,", record({{"coins", 4.0}})},
        {"coins=5,coins=7,", record({{"coins", 7.0}})},
        {"coins=5,coins=,", {}},
        {"custom=12,username=007,", record({{"custom", "12"}, {"username", "007"}})},
        {"fxOn=true,\r\n", record({{"fxOn", "true"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text: \"" + c.text + "\"");
        OptionsRecord r = core::parseOptions(c.text);
        EXPECT_EQ(r, c.expected);
        for (const auto& [key, value] : r.values()) {
            // The key decides the type, not the look of the value: custom=12 and username=007 stay
            // texts, which keeps the zeros of the name.
            EXPECT_EQ(std::holds_alternative<double>(value), core::isNumericOptionKey(key)) << key;
        }
    }
}

TEST(ParseOptionNumber, AcceptsOnlyWholePlainDecimals) {
    // A 1 with 400 zeros has the right form but exceeds the largest double, about 1.8e308. It must
    // be refused, not turned into infinity.
    const std::string tooBig = "1" + std::string(400, '0');
    // The accepted form is an optional minus, digits, and optionally a point with digits on both
    // sides. Exponents, plus signs, spaces, hex and the names of infinity and NaN are refused. The
    // two-byte text of a 1 and a null guards against reading through a C string, which would see
    // just "1".
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"0", 0},
        {"7", 7},
        {"-1", -1},
        {"120", 120},
        {"007", 7},
        {"-0", 0},
        {"12.5", 12.5},
        {"-3.25", -3.25},
        {"9007199254740992", 9007199254740992.0},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {".5", std::nullopt},
        {"5.", std::nullopt},
        {"1.2.3", std::nullopt},
        {"--1", std::nullopt},
        {"+5", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"12abc", std::nullopt},
        {"abc", std::nullopt},
        {"1e5", std::nullopt},
        {"1e999", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"infinity", std::nullopt},
        {"nan", std::nullopt},
        {"NaN", std::nullopt},
        {std::string("1\0", 2), std::nullopt},
        {tooBig, std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE("text: \"" + text + "\"");
        std::optional<double> n = core::parseOptionNumber(text);
        EXPECT_EQ(n, expected);
        // -0.0 == 0 holds, so the comparison above cannot tell them apart; the sign bit can.
        if (n && *n == 0) {
            EXPECT_FALSE(std::signbit(*n)) << "negative zero";
        }
    }
}

TEST(ParseOptions, GarbageBytesRoundTrip) {
    // The fixed seed makes each run draw the same texts, so a failure can be repeated.
    std::mt19937 rng(20140601);
    // Explicit lengths keep the null bytes inside these strings. The literals are split on
    // purpose: "\0" directly followed by 1 would be read as one octal escape, and "\xbf" followed
    // by the c of coins as a longer hex escape.
    std::vector<std::string> inputs = {
        std::string(4096, '\0'),  // what a power cut during a plain overwrite can leave
        std::string("user\0name=\xff\xfe\0,coins=\0", 21) + "1,fxOn=\xc3\x28,",
        std::string("\xef\xbb\xbf"
                    "coins=3,"),
    };
    // Random text rich in separators, so pairs of every shape occur.
    static const char raw[] = ",,,===-.0123456789abc\0\xff\nHSscore";
    // sizeof minus one drops the terminating null but keeps the one in the middle, so null bytes
    // occur in the random texts too.
    const std::string alphabet(raw, sizeof raw - 1);
    for (int i = 0; i < 200; ++i) {
        std::string s(rng() % 300, ' ');
        for (char& c : s) c = alphabet[rng() % alphabet.size()];
        inputs.push_back(s);
    }
    for (const std::string& input : inputs) {
        // The first parse may drop damaged pairs. What it keeps must then be stable: writing and
        // reading it again gives the same record and the same text.
        OptionsRecord first = core::parseOptions(input);
        std::string text = core::formatOptions(first);
        OptionsRecord second = core::parseOptions(text);
        EXPECT_EQ(second, first) << "text: " << text;
        EXPECT_EQ(core::formatOptions(second), text);
    }
    // Keys and values may hold null bytes and invalid UTF-8 and come back byte for byte. The value
    // of coins is a null followed by 1, not a plain decimal, so the pair is gone.
    OptionsRecord r = core::parseOptions(inputs[1]);
    EXPECT_EQ(r.getString(std::string("user\0name", 9)), std::string("\xff\xfe\0", 3));
    EXPECT_FALSE(r.has("coins"));
    EXPECT_EQ(r.getString("fxOn"), "\xc3\x28");
    EXPECT_TRUE(core::parseOptions(inputs[0]).empty());
}

TEST_F(DocsTest, LoadDataOfAMissingOrUnreadableFileIsNothing) {
    EXPECT_FALSE(core::loadData(files, core::optionsFileName));
    // A directory under the file's name: the name exists, but there is no content to read.
    fs::create_directory(docs.path() / core::optionsFileName);
    EXPECT_FALSE(core::loadData(files, core::optionsFileName));
    EXPECT_FALSE(core::loadData(platform::Files(docs.path() / "absent"), "options.kelvarro"));
}

TEST_F(DocsTest, LoadDataOfAnEmptyFileIsAnEmptyRecord) {
    // An empty file was read successfully, so it gives a record without pairs, not the nullopt of
    // a missing file.
    put(core::optionsFileName, "");
    std::optional<OptionsRecord> r = core::loadData(files, core::optionsFileName);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
}

// Up to the bound a file loads whole, however many pairs it holds; one byte more and it counts
// as unreadable.
TEST_F(DocsTest, LoadDataUpToTheSizeBound) {
    std::string many;
    // Counts the short pairs and numbers their keys, so each key is unique and the size of the
    // loaded record can be predicted.
    int keys = 0;
    while (many.size() < core::kMaxOptionsBytes - 64) many += "k" + std::to_string(keys++) + "=v,";
    // The loop stops within 64 bytes of the bound, which leaves room for this last key and its
    // comma. The filler then brings the text to exactly kMaxOptionsBytes.
    many += "username=";
    many += std::string(core::kMaxOptionsBytes - many.size() - 1, 'x');
    many += ',';
    ASSERT_EQ(many.size(), core::kMaxOptionsBytes);
    put("many", many);
    std::optional<OptionsRecord> r = core::loadData(files, "many");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), static_cast<size_t>(keys) + 1);
    EXPECT_EQ(r->getString("k" + std::to_string(keys - 1)), "v");

    put("many", many + "x");
    EXPECT_FALSE(core::loadData(files, "many"));
    // A single pair of 8 MiB: the bound concerns bytes, not the number of pairs.
    put("long", "username=" + std::string(8 << 20, 'x'));
    EXPECT_FALSE(core::loadData(files, "long"));
}

TEST_F(DocsTest, SeedFilesLoad) {
    struct Case {
        std::string file;
        OptionsRecord expected;
    };
    const std::vector<Case> cases = {
        {"sample.kelvarro", record({{"username", "*none"}, {"HSscore", 120.0}, {"HSGoals", 7.0}})},
        // Cut off by an interrupted write of an older version.
        {"truncated.kelvarro",
         record({{"coins", 412.0}, {"boosts", 3.0}, {"fxOn", "true"}, {"HSscore", 98.0}})},
        {"handedited.kelvarro", record({{"language", "vie"},
                                        {"fxOn", "false"},
                                        {"lastSavedWorldRank", -1.0},
                                        {"username", "Ana"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each sample is stored under the real options name, so it takes the whole route through
        // loadData and not just the parser.
        put(core::optionsFileName, seed(c.file));
        std::optional<OptionsRecord> r = core::loadData(files, core::optionsFileName);
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, c.expected);
    }
}

// --- writing -----------------------------------------------------------------------------

TEST(FormatOptions, WritesSortedPairsAndWholeNumbers) {
    // An empty record gives an empty text. Otherwise pairs come sorted by key, each closed by a
    // comma including the last, so equal records give equal texts.
    EXPECT_EQ(core::formatOptions({}), "");
    EXPECT_EQ(core::formatOptions(record({{"language", "de"}, {"fxOn", "true"}, {"coins", 12.0}})),
              "coins=12,fxOn=true,language=de,");

    const double inf = std::numeric_limits<double>::infinity();
    // Numbers are rounded to whole ones with halves going away from zero: 2.5 becomes 3 and -2.5
    // becomes -3. Zero never carries a minus, even when -0.4 rounds to it. Large values are
    // spelled out, as the reader refuses exponents, and NaN and the infinities drop the pair since
    // no readable text exists for them.
    const std::vector<std::pair<double, std::string>> numbers = {
        {0, "coins=0,"},
        {-1, "coins=-1,"},
        {-0.0, "coins=0,"},
        {-0.4, "coins=0,"},
        {2.5, "coins=3,"},
        {-2.5, "coins=-3,"},
        {1e15, "coins=1000000000000000,"},
        {9007199254740992.0, "coins=9007199254740992,"},
        {1e20, "coins=100000000000000000000,"},
        {std::nan(""), ""},
        {inf, ""},
        {-inf, ""},
    };
    for (const auto& [n, text] : numbers) {
        SCOPED_TRACE(n);
        OptionsRecord r;
        r.set("coins", n);
        EXPECT_EQ(core::formatOptions(r), text);
    }
    // The largest double is written as 309 digits and must come back as the same value, so neither
    // side may have a smaller limit on length.
    OptionsRecord largest;
    largest.set("coins", std::numeric_limits<double>::max());
    EXPECT_EQ(core::parseOptions(core::formatOptions(largest)), largest);
}

TEST(FormatOptions, KeepsSeparatorsOutOfTheFile) {
    // In values the separators are taken out, so "a,b=c" is saved as "abc". A key that is empty or
    // holds a separator loses its whole pair, because a stripped key would be a different one and
    // could collide with a real key.
    OptionsRecord r = record({{"username", "a,b=c"},
                              {"bad,key", "x"},
                              {"x=y", "z"},
                              {"", "empty key"},
                              {"coins", 3.0},
                              {"fxOn", "true"}});
    const std::string text = core::formatOptions(r);
    EXPECT_EQ(text, "coins=3,fxOn=true,username=abc,");
    EXPECT_EQ(core::parseOptions(text),
              record({{"username", "abc"}, {"coins", 3.0}, {"fxOn", "true"}}));
}

TEST_F(DocsTest, SaveThenLoadKeepsTheRecord) {
    OptionsRecord saved = core::defaultOptions();
    saved.set("coins", 1234567);
    saved.set("HSscore", 98765.0);
    saved.set("username", "Zoë Ümlaut");
    saved.set("reindeer", "true");
    saved.set("streak", 5);  // not a numeric key: comes back as text
    saved.set("playerHeadSkin", "");
    ASSERT_TRUE(core::saveData(files, saved, core::optionsFileName));

    std::optional<OptionsRecord> loaded = core::loadData(files, core::optionsFileName);
    ASSERT_TRUE(loaded);
    OptionsRecord expected = saved;
    expected.erase("language");  // empty texts do not survive
    expected.erase("playerHeadSkin");
    expected.set("streak", "5");
    EXPECT_EQ(*loaded, expected);
    // The file holds plain text without types, so this confirms that each numeric key came back as
    // a number.
    for (std::string_view key : core::numericOptionKeys) {
        EXPECT_TRUE(loaded->isNumber(key)) << key;
    }
    EXPECT_EQ(listing(), std::vector<std::string>{core::optionsFileName});
}

TEST(OptionsRecord, KeepsTextsAndNumbersApart) {
    OptionsRecord r = record({{"coins", 5.0}, {"fxOn", "true"}, {"rated", "maybe"}});
    // Asking for the wrong type behaves like asking for an absent key: the fallback comes back and
    // nothing is converted. The fallback -7 differs from the stored values, so the two outcomes
    // cannot be confused.
    EXPECT_EQ(r.getNumber("coins", -7), 5);
    EXPECT_EQ(r.getNumber("fxOn", -7), -7);
    EXPECT_EQ(r.getNumber("absent", -7), -7);
    EXPECT_EQ(r.getString("coins", "fb"), "fb");
    EXPECT_EQ(r.getString("fxOn", "fb"), "true");
    EXPECT_TRUE(r.getSwitch("fxOn"));
    // "maybe" is neither true nor false, so the caller's fallback decides.
    EXPECT_TRUE(r.getSwitch("rated", true));
    EXPECT_FALSE(r.getSwitch("rated", false));
    r.setSwitch("fxOn", false);
    EXPECT_EQ(r.getString("fxOn"), "false");
    // set replaces the type along with the value, even under a numeric key. The record itself does
    // not hold keys to a type; parseOptions does.
    r.set("coins", "text now");
    EXPECT_FALSE(r.isNumber("coins"));
    r.erase("coins");
    EXPECT_FALSE(r.has("coins"));
}

// --- the atomic write --------------------------------------------------------------------

TEST_F(DocsTest, WriteReplacesTheContentAndLeavesNoTemporaryFile) {
    // The length of 4 keeps the null byte in the middle. The content is also shorter than the one
    // before it, so a write that did not replace the whole file would leave a tail.
    const std::string binary("a\0b\xff", 4);
    ASSERT_TRUE(files.write("f", "first, longer content"));
    ASSERT_TRUE(files.write("f", binary));
    EXPECT_EQ(files.read("f"), binary);
    // Writing nothing is a valid write: the file then exists and reads as an empty text, not as
    // nullopt.
    ASSERT_TRUE(files.write("f", ""));
    EXPECT_EQ(files.read("f"), "");
    EXPECT_EQ(listing(), std::vector<std::string>{"f"});
}

TEST_F(DocsTest, RemoveAndExistsConcernFilesOnly) {
    EXPECT_FALSE(files.exists("f"));
    EXPECT_FALSE(files.remove("f"));
    ASSERT_TRUE(files.write("f", "x"));
    EXPECT_TRUE(files.exists("f"));
    EXPECT_TRUE(files.remove("f"));
    EXPECT_FALSE(files.exists("f"));
    EXPECT_FALSE(files.read("f"));

    // An empty directory is the telling case, since std::filesystem::remove would delete it. All
    // three calls must treat it as no file.
    fs::create_directory(docs.path() / "d");
    EXPECT_FALSE(files.exists("d"));
    EXPECT_FALSE(files.remove("d"));
    EXPECT_FALSE(files.read("d"));
    EXPECT_TRUE(fs::is_directory(docs.path() / "d"));
}

TEST_F(DocsTest, FailedWriteOverADirectoryKeepsItAndLeavesNoTemporaryFile) {
    // A directory in the target's place makes the final replacement fail at a point where the new
    // content may already be in a temporary file, which then has to be cleaned up.
    fs::create_directory(docs.path() / core::optionsFileName);
    writeRaw(docs.path() / core::optionsFileName / "inside", "kept");
    EXPECT_FALSE(core::saveData(files, core::defaultOptions(), core::optionsFileName));
    EXPECT_EQ(readRaw(docs.path() / core::optionsFileName / "inside"), "kept");
    EXPECT_EQ(listing(), std::vector<std::string>{core::optionsFileName});
}

TEST_F(DocsTest, FailedWriteIntoAMissingDirectoryCreatesNothing) {
    // write does not create missing parent directories; it reports failure.
    platform::Files nowhere(docs.path() / "absent");
    EXPECT_FALSE(nowhere.write("f", "x"));
    EXPECT_TRUE(listing().empty());
}

// A full disk: writes stop short, then fail, as they do with ENOSPC.
TEST_F(DocsTest, ShortWriteKeepsTheOldFile) {
    put(core::optionsFileName, "coins=5,");
    // Lowers the size limit for files this process writes, and restores it when the scope ends.
    // The limit holds for the whole process, so leaving it in place would break later tests.
    struct FileSizeLimit {
        FileSizeLimit() {
            ::getrlimit(RLIMIT_FSIZE, &saved);
            // By default SIGXFSZ kills the process. Ignored, it lets the write return an error
            // that the code under test can handle.
            oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limited = saved;
            // Just the soft limit is lowered, as an unprivileged process could not raise the hard
            // one again. 64 bytes are too few for the default record: its password pair takes 42
            // and "lastSavedWorldRank=-1," another 22, and more keys follow.
            limited.rlim_cur = 64;
            ::setrlimit(RLIMIT_FSIZE, &limited);
        }
        ~FileSizeLimit() {
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, oldHandler);
        }
        rlimit saved{};
        void (*oldHandler)(int) = nullptr;
    };
    {
        FileSizeLimit limit;
        EXPECT_FALSE(core::saveData(files, core::defaultOptions(), core::optionsFileName));
    }
    EXPECT_EQ(fileText(), "coins=5,");
    EXPECT_EQ(listing(), std::vector<std::string>{core::optionsFileName});
}

TEST_F(DocsTest, WriteIntoAReadOnlyDirectoryKeepsTheOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
    put(core::optionsFileName, "coins=5,");
    // Without write permission no file can be created in the directory, not even a temporary one,
    // though existing files stay readable.
    fs::permissions(docs.path(), fs::perms::owner_read | fs::perms::owner_exec);
    // An EXPECT and not an ASSERT, so that the test goes on to the next line and gives the
    // permissions back even when this fails.
    EXPECT_FALSE(core::saveData(files, core::defaultOptions(), core::optionsFileName));
    fs::permissions(docs.path(), fs::perms::owner_all);
    EXPECT_EQ(fileText(), "coins=5,");
    EXPECT_EQ(listing(), std::vector<std::string>{core::optionsFileName});
}

// The program dies at a random moment while saving: the file holds one whole record or the
// other, never a mixture, a cut-off or an empty text.
TEST_F(DocsTest, KilledWriterLeavesAWholeFile) {
    OptionsRecord a = core::defaultOptions();
    OptionsRecord b = core::defaultOptions();
    // 20000 extra pairs make each save long enough for a kill to land in the middle of it. The two
    // records use different keys, so a mixture would match neither text.
    for (int i = 0; i < 20000; ++i) {
        a.set("a" + std::to_string(i), "x");
        b.set("b" + std::to_string(i), "y");
    }
    // Both texts are made before the first fork, so the parent compares with exactly what the
    // children write. The records' passwords are drawn at random and must not be drawn again.
    const std::string textA = core::formatOptions(a);
    const std::string textB = core::formatOptions(b);
    // A whole file is in place from the start, so a child killed before finishing its first save
    // still leaves something valid to find.
    ASSERT_TRUE(core::saveData(files, a, core::optionsFileName));

    // Each round waits longer before the kill, from 3 ms in the first to 3000 + 11 * 1700
    // microseconds, 21.7 ms, in the last, to hit different moments of a save.
    for (int round = 0; round < 12; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop, so it cannot return into the test framework and
            // run the remaining tests a second time. It starts with b, while the parent saved a.
            for (bool flip = false;; flip = !flip) {
                core::saveData(files, flip ? a : b, core::optionsFileName);
            }
        }
        ::usleep(static_cast<useconds_t>(3000 + round * 1700));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // waitpid has returned, so the child is gone and nothing writes while the file is read.
        // The directory listing is not compared here: a process killed by SIGKILL gets no chance
        // to remove its temporary file.
        const std::string text = fileText();
        EXPECT_TRUE(text == textA || text == textB)
            << "round " << round << ": " << text.size() << " bytes";
    }
}

// --- the default record and the migration ------------------------------------------------

bool isPassword(const std::string& p) {
    // Exactly 32 lowercase hex digits; uppercase ones do not count.
    return p.size() == 32 && std::all_of(p.begin(), p.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

TEST(DefaultOptions, IsTheFileANewInstallWrites) {
    OptionsRecord defaults = core::defaultOptions();
    std::string expected = seed("default.kelvarro");
    const std::string shipped = "e4a91f07b3c58d26f0b7e13a9c54d820";
    // The sample file holds a fixed password while the defaults draw a new one each time, so the
    // drawn one is put in its place and the rest is compared byte for byte. If the fixed one were
    // not in the file, replace would throw and the test would fail.
    expected.replace(expected.find(shipped), shipped.size(), defaults.getString("password"));
    EXPECT_EQ(core::formatOptions(defaults), expected);

    OptionsRecord loaded = core::parseOptions(expected);
    // language is an empty text by default. It is written as "language=," but dropped on reading.
    defaults.erase("language");
    EXPECT_EQ(loaded, defaults);
    EXPECT_EQ(loaded.getNumber("lastSavedWorldRank"), -1);
}

// Anyone who knows a player's password can rename him away or upload under his name.
TEST(DefaultOptions, EachNewInstallDrawsAPasswordOfItsOwn) {
    std::vector<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        std::string p = core::defaultOptions().getString("password");
        EXPECT_TRUE(isPassword(p)) << p;
        EXPECT_NE(p, settings::defaultPassword);
        seen.push_back(p);
    }
    // Sorting brings equal passwords next to each other, where adjacent_find sees them.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

// Records written before each install drew its own password: a named player keeps the one his
// account was made with; a player without a name has no account and gets his own.
TEST_F(DocsTest, MigrationGivesUnnamedPlayersTheirOwnPasswordAndNamedOnesKeepTheirs) {
    const std::string shared = settings::defaultPassword;
    const std::string own = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    struct Case {
        const char* username;
        std::optional<std::string> password;  // nothing: the key is missing
        std::optional<std::string> after;     // nothing: a fresh one
        bool saves;
    };
    const Case cases[] = {
        {"Ann", shared, shared, false},
        {"Ann", own, own, false},
        {"Ann", std::nullopt, shared, true},  // the only one such an account can have
        {"*none", shared, std::nullopt, true},
        {"*none", own, own, false},
        {"*none", std::nullopt, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.username) + " " + c.password.value_or("(none)"));
        // Each case starts without a file, so what loadData finds further down was saved by this
        // case.
        fs::remove(docs.path() / core::optionsFileName);
        OptionsRecord r = core::defaultOptions();
        r.erase("language");  // an empty text does not survive the file
        r.set("username", c.username);
        if (c.password) {
            r.set("password", *c.password);
        } else {
            r.erase("password");
        }

        // The rest of the default record needs no saving in month 6, so the return value depends
        // on the password alone.
        EXPECT_EQ(core::migrateOptions(r, 6, files), c.saves);
        const std::string p = r.getString("password");
        if (c.after) {
            EXPECT_EQ(p, *c.after);
        } else {
            EXPECT_TRUE(isPassword(p)) << p;
            EXPECT_NE(p, shared);
        }
        if (c.saves) {
            // The file must hold the very password now in the record. Otherwise the next start
            // would load another one, and the player would lose the account made with this one.
            EXPECT_EQ(core::loadData(files, core::optionsFileName), r);
        }
        // The next start finds nothing more to do: the password stays.
        EXPECT_FALSE(core::migrateOptions(r, 6, files));
        EXPECT_EQ(r.getString("password"), p);
    }
}

TEST_F(DocsTest, MigrationOfARecordFromBeforeTheSeasonalSkinAndTheRanking) {
    // In December and January the player gets the santa skin, in November and February the austria
    // one.
    const std::vector<std::pair<int, std::string>> months = {
        {12, "santa"}, {1, "santa"}, {11, "austria"}, {2, "austria"}};
    for (const auto& [month, skin] : months) {
        SCOPED_TRACE("month " + std::to_string(month));
        // The record is parsed straight from the sample and not put into the docs directory, so
        // the file read at the end of the round comes from the migration's own save.
        OptionsRecord r = core::parseOptions(seed("legacy.kelvarro"));
        EXPECT_TRUE(core::migrateOptions(r, month, files));

        EXPECT_EQ(r.getString("santa"), "true");
        EXPECT_EQ(r.getString("playerSkin"), skin);
        for (const char* key : {"ballSkin", "playerHeadSkin", "goalieHeadSkin"}) {
            EXPECT_EQ(r.getString(key), "none") << key;
        }
        EXPECT_EQ(r.getString("username"), "*none");
        EXPECT_EQ(r.getString("usernameHash"), "none");
        EXPECT_TRUE(isPassword(r.getString("password")));
        EXPECT_NE(r.getString("password"), settings::defaultPassword);
        // The fallbacks here differ from the expected values, -1 against 0 and 0 against -1, so a
        // key the migration failed to add cannot pass for a correct one.
        EXPECT_EQ(r.getNumber("lastSavedWorldRank", 0), -1);
        EXPECT_EQ(r.getNumber("uploads", -1), 0);
        EXPECT_EQ(r.getNumber("maxLevel", -1), 0);
        EXPECT_EQ(r.getString("austria"), "false");
        // Untouched by the migration.
        EXPECT_EQ(r.getString("germany"), "true");
        EXPECT_EQ(r.getNumber("coins"), 87);
        EXPECT_EQ(r.getNumber("HSscore"), 5310);
        EXPECT_EQ(r.getString("language"), "de");

        EXPECT_EQ(core::loadData(files, core::optionsFileName), r);
    }
}

TEST_F(DocsTest, MigrationOfAnOwnedButSwitchedOffSeasonalSkin) {
    OptionsRecord r = core::defaultOptions();
    r.set("santa", "false");
    // The santa key is switched back on and saved, but playerSkin comes out as brazil although the
    // month is December: owning the skin again does not put it on.
    EXPECT_TRUE(core::migrateOptions(r, 12, files));
    EXPECT_EQ(r.getString("santa"), "true");
    EXPECT_EQ(r.getString("playerSkin"), "brazil");
    EXPECT_EQ(core::loadData(files, core::optionsFileName)->getString("santa"), "true");
}

TEST_F(DocsTest, MigrationSetsTheReservedSkinsWithoutSaving) {
    OptionsRecord upToDate = core::defaultOptions();
    OptionsRecord r = upToDate;
    // A default record is already up to date: it comes back unchanged and no file appears.
    EXPECT_FALSE(core::migrateOptions(r, 12, files));
    EXPECT_EQ(r, upToDate);
    EXPECT_TRUE(listing().empty());

    r.erase("ballSkin");
    r.erase("playerHeadSkin");
    r.erase("goalieHeadSkin");
    // The return value tells whether a save took place, not whether the record changed. The three
    // reserved keys are filled in, yet the result is false and the directory stays empty.
    EXPECT_FALSE(core::migrateOptions(r, 12, files));
    EXPECT_EQ(r, upToDate);
    EXPECT_TRUE(listing().empty());

    // With the seasonal step saving first, the reserved keys are still missing from the file.
    r.erase("ballSkin");
    r.erase("santa");
    EXPECT_TRUE(core::migrateOptions(r, 6, files));
    // Memory and file differ after this call, which does no harm: a later start finds the key
    // missing and fills it in again.
    EXPECT_EQ(r.getString("ballSkin"), "none");
    std::optional<OptionsRecord> inFile = core::loadData(files, core::optionsFileName);
    ASSERT_TRUE(inFile);
    EXPECT_EQ(inFile->getString("santa"), "true");
    EXPECT_FALSE(inFile->has("ballSkin"));
}

}  // namespace

}  // namespace loadsave_test
