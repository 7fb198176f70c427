// The browser build's data file holds the images as lossless WebP (scripts/pack-web-assets.sh):
// each must decode to exactly the pixels of the PNG the desktop draws, and the asset store must
// read its size from the header as it does a PNG's.
#include "platform/sdl/asset_store.h"
#include "png_fixture.h"
#include "test_paths.h"

#include <SDL.h>
#include <SDL_image.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace web_pack_test {

using png_test::writePng;

using namespace platform;
namespace fs = std::filesystem;

namespace {

const fs::path kSource = fs::path(KELVARRO_TEST_DATA).parent_path().parent_path();
const std::string kPackScript = (kSource / "scripts/pack-web-assets.sh").string();

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The decoded pixels as RGBA bytes, with the size in front; empty when the file does not decode.
std::vector<std::uint8_t> pixels(const fs::path& file) {
    SDL_Surface* raw = IMG_Load(file.string().c_str());
    if (!raw) return {};
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(raw);
    if (!s) return {};
    std::vector<std::uint8_t> out = {
        static_cast<std::uint8_t>(s->w >> 8), static_cast<std::uint8_t>(s->w),
        static_cast<std::uint8_t>(s->h >> 8), static_cast<std::uint8_t>(s->h)};
    for (int y = 0; y < s->h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
        out.insert(out.end(), row, row + 4 * s->w);
    }
    SDL_FreeSurface(s);
    return out;
}

// What differs between a native asset tree and its web pack: every PNG must be there as a WebP
// of the same pixels, every other file byte for byte, and the pack holds nothing else.
std::vector<std::string> packDifferences(const fs::path& assets, const fs::path& pack,
                                         int* images = nullptr) {
    std::vector<std::string> out;
    std::size_t expected = 0;
    if (images) *images = 0;
    for (const auto& e : fs::recursive_directory_iterator(assets)) {
        if (!e.is_regular_file()) continue;
        ++expected;
        fs::path rel = fs::relative(e.path(), assets);
        if (rel.extension() == ".png") {
            fs::path webp = pack / rel;
            webp.replace_extension(".webp");
            std::vector<std::uint8_t> want = pixels(e.path());
            std::vector<std::uint8_t> got = pixels(webp);
            if (got.empty())
                out.push_back(rel.string() + ": no WebP that decodes");
            else if (got != want)
                out.push_back(rel.string() + ": the WebP's pixels differ");
            if (images) ++*images;
        } else if (!fs::exists(pack / rel) || readAll(pack / rel) != readAll(e.path())) {
            out.push_back(rel.string() + ": not copied as it is");
        }
    }
    std::size_t packed = 0;
    for (const auto& e : fs::recursive_directory_iterator(pack))
        if (e.is_regular_file()) ++packed;
    if (packed != expected)
        out.push_back(std::to_string(packed) + " files packed for " + std::to_string(expected));
    return out;
}

struct WebPack : ::testing::Test {
    fs::path dir, assets, pack;

    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kelvarro_web_pack_" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        assets = dir / "assets";
        pack = dir / "pack";
        fs::create_directories(assets);
    }
    void TearDown() override { fs::remove_all(dir); }

    int packAssets() {
        std::string cmd = "'" + kPackScript + "' '" + assets.string() + "' '" + pack.string() + "'";
        return std::system(cmd.c_str());
    }
};

TEST_F(WebPack, ImagesKeepEveryPixelAndTheRestIsCopied) {
    if (std::system("command -v cwebp >/dev/null") != 0)
        GTEST_SKIP() << "no cwebp (scripts/install-deps.sh --web)";
    // Half transparent edges, and colour under fully transparent pixels, which an encoder may
    // drop; a width past what one header byte holds; a subfolder; a sound that is no image.
    writePng(assets / "glow.png", 37, 5, [](int x, int y) {
        auto a = static_cast<Uint32>(x * 7 % 256);
        return a << 24 | static_cast<Uint32>(x * 40 + y) << 8 | 0x30u;
    });
    writePng(assets / "theme_1" / "wide.png", 300, 17,
             [](int x, int y) { return 0xFF000000u | static_cast<Uint32>(x * 131 ^ y * 977); });
    fs::create_directories(assets / "sounds");
    std::ofstream(assets / "sounds" / "kick.ogg", std::ios::binary) << "OggS not really";
    ASSERT_EQ(packAssets(), 0);
    EXPECT_EQ(packDifferences(assets, pack), std::vector<std::string>{});

    // A redrawn image is packed again; what the assets no longer have leaves the pack.
    writePng(assets / "glow.png", 37, 5, [](int x, int) { return 0x80FFFFFFu - x; });
    fs::last_write_time(assets / "glow.png",
                        fs::last_write_time(pack / "glow.webp") + std::chrono::seconds(2));
    std::ofstream(pack / "gone.webp") << "old";
    fs::remove(assets / "theme_1" / "wide.png");
    ASSERT_EQ(packAssets(), 0);
    EXPECT_EQ(packDifferences(assets, pack), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(pack / "theme_1")) << "an emptied folder stays";

    // A WebP of other pixels is told apart.
    writePng(assets / "glow.png", 37, 5, [](int x, int) { return 0x80FFFFFFu - x + 1; });
    EXPECT_EQ(packDifferences(assets, pack),
              std::vector<std::string>{"glow.png: the WebP's pixels differ"});
}

TEST_F(WebPack, SizesComeFromTheWebpHeader) {
    if (std::system("command -v cwebp >/dev/null") != 0)
        GTEST_SKIP() << "no cwebp (scripts/install-deps.sh --web)";
    const std::vector<std::pair<int, int>> sizes = {{1, 1}, {300, 17}, {16383, 1}, {2, 600}};
    for (auto [w, h] : sizes)
        writePng(assets / (std::to_string(w) + "x" + std::to_string(h) + ".png"), w, h,
                 [](int x, int y) { return 0xFF000000u | static_cast<Uint32>(x + y); });
    ASSERT_EQ(packAssets(), 0);
    for (auto [w, h] : sizes) {
        std::string name = std::to_string(w) + "x" + std::to_string(h);
        // Only the header is left, so the size can come from nowhere else: decoding fails.
        std::string head = readAll(pack / (name + ".webp")).substr(0, 30);
        std::ofstream(pack / (name + "-cut.webp"), std::ios::binary) << head;
    }
    AssetStore lazy(pack.string());
    lazy.setDecodeOnMeasure(false);
    for (auto [w, h] : sizes) {
        std::string name = std::to_string(w) + "x" + std::to_string(h);
        Size sz = lazy.imageSize(name + "-cut.webp");
        EXPECT_EQ(sz.w, w) << name;
        EXPECT_EQ(sz.h, h) << name;
    }
}

// The browser build's own pack against the assets it was made from: set KELVARRO_WEB_PACK to
// build-web/assets (scripts/test-web.sh does).
TEST(WebPackBuilt, EveryImageDecodesToThePngsPixels) {
    const char* pack = std::getenv("KELVARRO_WEB_PACK");
    if (!pack) GTEST_SKIP() << "KELVARRO_WEB_PACK not set";
    int images = 0;
    EXPECT_EQ(packDifferences(KELVARRO_BINARY_DIR "/assets", pack, &images),
              std::vector<std::string>{});
    EXPECT_GT(images, 0);
    std::printf("web pack: %d images decode to the PNGs' pixels\n", images);
}

}  // namespace

}  // namespace web_pack_test
