// The memory probe: its file name from the local date and time, its line, and the match's
// `memoryProbe` appending one line a call with the allocator's and the renderer's figures.
#include <gtest/gtest.h>

#include "hub_fixture.h"
#include "match/memory_probe.h"
#include "platform/headless/headless_app.h"
#include "platform/memory.h"

#include <sstream>
#include <string>
#include <vector>

namespace memory_probe_test {

using hub_test::HubFixture;

using platform::LocalTime;

namespace {

// The rows cover single digits, the last second of a year and a midnight of zeros. A padded month
// or hour, such as 01 for 1, would give another file name.
TEST(MemoryProbe, TheFileIsNamedByTheLocalTimeWithoutLeadingZeros) {
    struct Case {
        LocalTime t;
        const char* name;
    };
    const Case cases[] = {
        {{2027, 1, 5, 9, 3, 7}, "memory2027-1-5-9-3-7.csv"},
        {{2026, 12, 31, 23, 59, 59}, "memory2026-12-31-23-59-59.csv"},
        {{2027, 10, 1, 0, 0, 0}, "memory2027-10-1-0-0-0.csv"},
    };
    for (const Case& c : cases) EXPECT_EQ(match::memoryProbeFileName(c.t), c.name);
}

TEST(MemoryProbe, ALineHoldsMillisecondsKilobytesAndMegabytes) {
    struct Case {
        double ms;
        std::size_t heap, textures;
        const char* line;
    };
    // Milliseconds round to whole numbers: 1016.6667 gives 1017 and 33.3 gives 33. The heap is
    // divided by 1024, so 1536 bytes read 1.500, and the textures by 1024 * 1024. The third row's
    // texture size is 1048 bytes after integer division, 0.0009995 MB, which rounds up to 0.001.
    const Case cases[] = {
        {0, 0, 0, "0;0.000;0.000\n"},
        {1016.6667, 1536, 3 * 1024 * 1024, "1017;1.500;3.000\n"},
        {86400000, 1, 1024 * 1024 / 1000, "86400000;0.001;0.001\n"},
        {33.3, 123456789, 4500000, "33;120563.271;4.292\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(match::memoryProbeLine(c.ms, c.heap, c.textures), c.line) << c.ms;
}

TEST(MemoryProbe, TheAllocatorCountsWhatTheProgramHolds) {
    const std::size_t before = platform::heapBytesInUse();
    ASSERT_GT(before, 0u);
    // The block takes 8388608 bytes. Asking for a rise of only half of that leaves room for other
    // memory that is released between the two readings.
    std::vector<char> block(8 << 20, 1);
    EXPECT_GE(platform::heapBytesInUse(), before + block.size() / 2);
}

TEST(MemoryProbe, EachCallInAMatchAppendsALineToTheMatchsFile) {
    platform::HeadlessOptions options;
    options.date = {2027, 3, 9};
    HubFixture f(options);
    f.writeOptions();
    f.runFor(61'500);  // the match begins at 0:01:01 of the game's day
    f.go("level1", {{"mode", "arcade"}, {"fadeDuration", 1000}, {"lang", "en"}});
    // The name keeps the moment the match began, 61 whole seconds after midnight. Both calls come
    // later, and both lines must still land in this one file.
    const std::string name = "memory2027-3-9-0-1-1.csv";
    f.runFor(1000);
    // This call comes before the first drawn frame, so its texture figure is 0. The second call
    // follows drawFrame and finds textures loaded.
    ASSERT_TRUE(f.rt.scenes().current()->call("memoryProbe", {}).boolean());
    f.env.app().drawFrame();  // the renderer loads the textures of the frame
    f.runFor(500);
    ASSERT_TRUE(f.rt.scenes().current()->call("memoryProbe", {}).boolean());

    const auto text = f.env.files().read(name);
    ASSERT_TRUE(text) << "no " << name;
    std::istringstream in(*text);
    std::vector<std::vector<double>> lines;
    for (std::string line; std::getline(in, line);) {
        std::vector<double> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ';');) fields.push_back(std::stod(cell));
        ASSERT_EQ(fields.size(), 3u) << line;
        lines.push_back(fields);
    }
    ASSERT_EQ(lines.size(), 2u);
    // The calls lie 500 ms of virtual time apart. The 17 ms of slack is about one frame at 60
    // frames a second.
    EXPECT_NEAR(lines[1][0] - lines[0][0], 500, 17);
    EXPECT_GT(lines[0][1], 0) << "the heap in KB";
    EXPECT_EQ(lines[0][2], 0) << "nothing drawn yet";
    EXPECT_GT(lines[1][2], 0.1) << "the textures of a drawn match, in MB";
}

}  // namespace

}  // namespace memory_probe_test
