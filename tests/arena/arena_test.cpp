// The prover's arena: an image puts the heap back as it was, books and blocks, and what outlives
// every image is made outside it. A program of its own: the arena replaces the allocator of the
// whole process, and an image restores the program's globals with the heap.
#include "app/sim_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace sim::arena;

struct ArenaTest : ::testing::Test {
    void SetUp() override {
        if (!reserve(std::size_t{1} << 30)) GTEST_SKIP() << "no arena in this build";
        start = empty();
        restore(start);
    }
    Image start;
};

int gCounter = 0;

TEST_F(ArenaTest, AnImagePutsBackBlocksBooksAndGlobals) {
    // The block's address, read again after the free: the compiler would see only a use after it.
    volatile std::uintptr_t keptAt = 0;
    {
        const On on;
        keptAt = reinterpret_cast<std::uintptr_t>(std::malloc(100));
    }
    const auto kept = [&] { return reinterpret_cast<char*>(keptAt); };
    std::strcpy(kept(), "before");
    gCounter = 1;
    Image image;
    save(image);

    // What happens after the image: the block changed and freed, others taken over it, a global.
    std::vector<void*> later;
    {
        const On on;
        std::strcpy(kept(), "after");
        std::free(kept());
        for (int i = 0; i < 50; ++i) later.push_back(std::malloc(100));
    }
    gCounter = 2;
    restore(image);

    EXPECT_STREQ(kept(), "before");
    EXPECT_EQ(gCounter, 1);
    // The books as they were: the next block is none of the live one, and reads as zero when
    // asked for as such, whatever the blocks taken after the image left in its place.
    const On on;
    for (int i = 0; i < 50; ++i) {
        auto* p = static_cast<unsigned char*>(std::calloc(1, 100));
        ASSERT_NE(reinterpret_cast<std::uintptr_t>(p), keptAt);
        for (int b = 0; b < 100; ++b) ASSERT_EQ(p[b], 0) << "block " << i << " byte " << b;
    }
}

TEST_F(ArenaTest, BlocksOfEverySizeAndAlignmentKeepToThemselves) {
    const On on;
    struct Block {
        unsigned char* p;
        std::size_t size;
        unsigned char fill;
    };
    std::vector<Block> blocks;
    blocks.reserve(200);
    for (std::size_t i = 0; i < 200; ++i) {
        const std::size_t size = (i * 977) % 70000 + 1;
        const std::size_t align = std::size_t{8} << (i % 8);  // 8 to 1024
        void* p = nullptr;
        if (i % 3 == 0) {
            ASSERT_EQ(posix_memalign(&p, align, size), 0);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u) << align;
        } else {
            p = std::malloc(size);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        }
        const auto fill = static_cast<unsigned char>(i);
        std::memset(p, fill, size);
        blocks.push_back({static_cast<unsigned char*>(p), size, fill});
        if (i % 5 == 4) {  // some go, and their room is taken again
            std::free(blocks[i - 2].p);
            blocks[i - 2].size = 0;
        }
    }
    for (auto& b : blocks) {
        if (b.size == 0) continue;
        b.p = static_cast<unsigned char*>(std::realloc(b.p, b.size * 2));
        for (std::size_t k = 0; k < b.size; ++k) ASSERT_EQ(b.p[k], b.fill);
    }
    for (auto& b : blocks) std::free(b.size ? b.p : nullptr);
}

const std::string& madeOnce() {
    static const std::string text(200, 'x');  // beyond the string's own room: a heap block
    return text;
}

TEST_F(ArenaTest, AStaticMadeInTheArenasTimeOutlivesItsImages) {
    const std::string* text = nullptr;
    {
        const On on;
        text = &madeOnce();
    }
    // Every arena block forgotten and its room written over: the static's text and the C
    // library's record of what to destroy at exit were made outside.
    const Image before = empty();
    restore(start);
    {
        const On on;
        for (int i = 0; i < 100; ++i) std::memset(std::malloc(4096), 0xff, 4096);
        // Registers another destructor at exit: the list must not reach into the arena.
        static const std::string another(300, 'y');
        EXPECT_EQ(another.size(), 300u);
    }
    restore(before);
    EXPECT_EQ(text->data()[199], 'x');
}

}  // namespace
