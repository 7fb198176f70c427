// The drawn images: every manifest row is a PNG of its listed size, every image name the game
// composes or names exists, and the generator refuses rows it cannot draw.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/skins.h"
#include "test_paths.h"

namespace assets_test {

namespace fs = std::filesystem;

namespace {

// The folder holds the generator's output, so the images must have been built before these tests
// run. The macro has to be a string literal, as it is joined to the text beside it.
const std::string kAssets = KELVARRO_BINARY_DIR "/assets";
const std::string kArtgen = KELVARRO_BINARY_DIR "/tools/artgen/artgen";
// The source tree is found from the test data folder's place (which need not exist).
const std::string kManifest =
    (fs::path(KELVARRO_TEST_DATA).parent_path().parent_path() / "tools/artgen/manifest.tsv")
        .string();

// The language-bound base names; the skins and the names the match builds from them come from
// the game's own code.
const std::vector<std::string> kLanguages = {"en", "de", "vie"};
// Each base stands for one file per code in kLanguages: "hit" asks for hit_en.png, hit_de.png and
// hit_vie.png. A name that exists for only some languages, like title-name_vie.png, belongs in
// kLiteral instead, because a base here demands all of them.
const std::vector<std::string> kLanguageBound = {"splash_company",
                                                 "multiball",
                                                 "sorry",
                                                 "gameoverInter",
                                                 "hit",
                                                 "miss",
                                                 "gamepaused-title",
                                                 "levelselectstart",
                                                 "button-language",
                                                 "info-title",
                                                 "button-visitws",
                                                 "rate-title",
                                                 "rate-description",
                                                 "button-thanks",
                                                 "button-nope",
                                                 "update-title",
                                                 "update-description",
                                                 "button-nah",
                                                 "button-go",
                                                 "gameoverscreen-title",
                                                 "button-worldrank-1",
                                                 "button-worldrank-ttr",
                                                 "button-worldrank-2",
                                                 "button-worldrank-3u",
                                                 "button-worldrank-3d",
                                                 "medal-1-not_bad",
                                                 "medal-2-good",
                                                 "medal-3-great",
                                                 "medal-4-groovy",
                                                 "medal-5-super",
                                                 "medal-6-superace",
                                                 "entername-title",
                                                 "entername-description",
                                                 "entername-go-title",
                                                 "entername-go-description",
                                                 "worldscore-title",
                                                 "loading-video-title",
                                                 "button-abort",
                                                 "button-video3",
                                                 "button-1",
                                                 "button-1h",
                                                 "button-2",
                                                 "button-2h",
                                                 "button-3",
                                                 "button-3h",
                                                 "button-4",
                                                 "button-4h",
                                                 "buy-stuff-really-title",
                                                 "button-yes"};
// Used for two names that composedNames spells out by hand: legonly-goalie-brazilgoalie.png and
// arm-brazilgoalie.png.
const std::string kGoalieSkin = "brazilgoalie";

// Images the game names literally.
const std::vector<std::string> kLiteral = {"arrow-buy.png",
                                           "arrow-green.png",
                                           "arrow-red.png",
                                           "ball-big.png",
                                           "ball-bigboost.png",
                                           "ball-loading.png",
                                           "ball-shadow-big.png",
                                           "ball-shadow.png",
                                           "ball-small-splash.png",
                                           "ball-small.png",
                                           "ball.png",
                                           "ballboost.png",
                                           "balljumpsign-grey.png",
                                           "balljumpsign-red.png",
                                           "balllife.png",
                                           "bande-snow.png",
                                           "bande5.png",
                                           "boost-1-grey.png",
                                           "boost-1.png",
                                           "button-buy-highlited.png",
                                           "button-buy.png",
                                           "button-down-big-over.png",
                                           "button-down-big.png",
                                           "button-gear-over.png",
                                           "button-gear.png",
                                           "button-highscore-over.png",
                                           "button-highscore.png",
                                           "button-info-over.png",
                                           "button-info.png",
                                           "button-k.png",
                                           "button-language-empty.png",
                                           "button-level-act.png",
                                           "button-level-deact.png",
                                           "button-name-over.png",
                                           "button-name.png",
                                           "button-nosound.png",
                                           "button-ok-big.png",
                                           "button-ok.png",
                                           "button-play-austria.png",
                                           "button-play-over-austria.png",
                                           "button-play-over.png",
                                           "button-play.png",
                                           "button-retry-highlight.png",
                                           "button-retry.png",
                                           "button-sound.png",
                                           "button-top10-over.png",
                                           "button-top10.png",
                                           "button-up-big-over.png",
                                           "button-up-big.png",
                                           "button-x-small-over.png",
                                           "button-x-small.png",
                                           "button-x.png",
                                           "buy-background.png",
                                           "buy-stuff-really-bg.png",
                                           "coin-buy.png",
                                           "coin-small.png",
                                           "coin.png",
                                           "entername-background.png",
                                           "entername-error.png",
                                           "evilarm.png",
                                           "evilhead-norm.png",
                                           "evilhead.png",
                                           "evilleg.png",
                                           "fireball_bright.png",
                                           "fireball_medium.png",
                                           "flag_de.png",
                                           "flag_en.png",
                                           "flag_vie.png",
                                           "flame10.png",
                                           "flame11.png",
                                           "flame5.png",
                                           "flame7.png",
                                           "flame8.png",
                                           "flame9.png",
                                           "flare.png",
                                           "gameover-addonarea.png",
                                           "gameover-coinarea-hl.png",
                                           "gameover-coinarea.png",
                                           "gameoverscreen-background.png",
                                           "gamepaused-background.png",
                                           "gameplayscreen6.png",
                                           "goal.png",
                                           "goal33b.png",
                                           "greencheck.png",
                                           "guy-eye.png",
                                           "info-background.png",
                                           "loading-video-bg.png",
                                           "medal-nomedal.png",
                                           "medal-worldmaster.png",
                                           "no-of-coins.png",
                                           "pause-resume.png",
                                           "pause-tomainmenu-highlight.png",
                                           "pause-tomainmenu.png",
                                           "pause_sign.png",
                                           "pin.png",
                                           "playerbox-bought.png",
                                           "playerbox-item.png",
                                           "playershadow.png",
                                           "rate-background.png",
                                           "redeem-bg.png",
                                           "selected2.png",
                                           "shop-boost.png",
                                           "smoke1_light_dark.png",
                                           "smoke3.png",
                                           "smoke5.png",
                                           "snowfield.png",
                                           "spark.png",
                                           "splash_title.png",
                                           "stars3x.png",
                                           "stone.png",
                                           "sweat.png",
                                           "title-ball.png",
                                           "title-guy-austria.png",
                                           "title-guy.png",
                                           "title-name.png",
                                           "title-name_vie.png",
                                           "title.png",
                                           "update-background.png",
                                           "worldscore-back.png",
                                           "theme_1/gfx_widgets.png",
                                           "theme_1/gfx_icons1.png",
                                           "theme_1/gfx_mask.png"};

// The part of a manifest row that can be checked against the drawn file. The recipe and its
// parameters are left to the generator.
struct ManifestRow {
    // Relative to the asset folder and may include a subfolder, as in theme_1/gfx_mask.png.
    std::string file;
    int width = 0, height = 0;
    // Counted from 1 with comments and blank lines included, so it matches what an editor shows.
    int line = 0;
};

// Returns the rows in file order. A manifest that cannot be opened gives an empty list and no
// error, so a caller that only loops over the rows has to check their number itself.
std::vector<ManifestRow> readManifest() {
    std::ifstream in(kManifest);
    std::vector<ManifestRow> rows;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.empty() || text[0] == '#') continue;
        std::istringstream cells(text);
        ManifestRow r;
        std::string w, h;
        // Cells are split at tabs only, so a file name may contain spaces. From "ok.png", "20",
        // "20", "ball" the first three are taken and the rest of the line is never read.
        std::getline(cells, r.file, '\t');
        std::getline(cells, w, '\t');
        std::getline(cells, h, '\t');
        // An empty cell becomes 0 here instead of throwing. No valid PNG has a side of 0, so such
        // a row then fails in the size test, with its file named.
        r.width = std::atoi(w.c_str());
        r.height = std::atoi(h.c_str());
        r.line = line;
        rows.push_back(r);
    }
    return rows;
}

// The defaults double as the answer for a file that is missing or too short: not a PNG, 0 by 0.
struct PngHeader {
    bool isPng = false;
    uint32_t width = 0, height = 0;
};

// Looks at the first 24 bytes only: 8 of signature, 4 of chunk length, 4 of chunk type, then 4
// each for width and height. Pixel data and checksums are not examined, so a file cut off after
// its header still passes.
PngHeader readPngHeader(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 24> b{};
    PngHeader h;
    // The read fails both when the file did not open and when it holds fewer than 24 bytes, so one
    // test covers both.
    if (!in.read(reinterpret_cast<char*>(b.data()), b.size())) return h;
    const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Bytes 8 to 11 hold the chunk length and are skipped. The format requires IHDR to be the
    // first chunk, which is what makes the fixed offsets below valid.
    h.isPng = std::equal(sig, sig + 8, b.begin()) &&
              std::string(b.begin() + 12, b.begin() + 16) == "IHDR";
    // PNG stores numbers with the highest byte first: 0, 0, 1, 44 gives 1 * 256 + 44 = 300. Each
    // shifted byte is widened to uint32_t first, since a byte of 128 or more shifted by 24 would
    // not fit a signed int.
    auto be = [&](int at) {
        return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
               b[at + 3];
    };
    // Filled in even when the signature did not match, so the size means something only together
    // with isPng.
    h.width = be(16);
    h.height = be(20);
    return h;
}

// Rebuilds the file names that the game puts together from parts. A name that turns up twice does
// no harm, as each is simply looked up again.
std::vector<std::string> composedNames() {
    std::vector<std::string> names;
    // Skins and their three image names come from the game's own list and functions, so a skin
    // added there needs its images here without any change to this test.
    for (std::string_view s : core::kSkinNames) {
        const std::string skin(s);
        names.push_back(core::legImage(skin));
        names.push_back(core::headImage(skin));
        names.push_back(core::shootHeadImage(skin));
    }
    for (const std::string& base : kLanguageBound)
        for (const std::string& code : kLanguages) names.push_back(base + "_" + code + ".png");
    // Both ends are included: x1.png to x10.png, with no leading zero.
    for (int i = 1; i <= 10; ++i) names.push_back("x" + std::to_string(i) + ".png");
    for (int k = 1; k <= 3; ++k) {
        names.push_back("guy" + std::to_string(k) + ".png");
        names.push_back("guy-deer_" + std::to_string(k) + ".png");
    }
    // This set has four images where the two above have three, hence a loop of its own. It also
    // has no underscore before the number, unlike guy-deer_1.png.
    for (int k = 1; k <= 4; ++k) names.push_back("guy-santa" + std::to_string(k) + ".png");
    // Each number gives a pair, such as jumpsign1.png and jumpsign1-black.png.
    for (int n = 1; n <= 2; ++n) {
        names.push_back("jumpsign" + std::to_string(n) + ".png");
        names.push_back("jumpsign" + std::to_string(n) + "-black.png");
    }
    names.push_back("legonly-goalie-" + kGoalieSkin + ".png");
    names.push_back("arm-" + kGoalieSkin + ".png");
    return names;
}

// Runs a shell command to its end and returns all it printed. The status is -1 if the command
// could not be started, otherwise whatever pclose gives. That is a wait status and not the plain
// exit code (an exit code of 1 usually shows as 256), so callers compare it with 0 only.
std::string run(const std::string& command, int& status) {
    std::string out;
    // The pipe carries standard output alone, so standard error is joined to it; otherwise
    // messages printed there would be absent from the text the tests search.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        status = -1;
        return out;
    }
    // The buffer does not limit the line length: fgets hands over at most 511 characters at a
    // time, and the pieces are appended in order.
    char buf[512];
    while (fgets(buf, sizeof buf, pipe)) out += buf;
    // Waits for the process to finish, so the files it wrote can be examined as soon as run
    // returns. The output is read to its end first, which keeps the child from blocking on a full
    // pipe.
    status = pclose(pipe);
    return out;
}

TEST(Assets, EveryManifestRowIsAPngOfItsSize) {
    std::vector<ManifestRow> rows = readManifest();
    // Without this stop, a manifest that was not found would give no rows and the loop below would
    // pass with nothing checked. The bound is strict: 300 rows fail, 301 pass.
    ASSERT_GT(rows.size(), 300u) << "manifest not found or short: " << kManifest;
    for (const ManifestRow& r : rows) {
        fs::path file = fs::path(kAssets) / r.file;
        PngHeader h = readPngHeader(file);
        // The checks in this loop do not stop the test, so one run names all the bad images. A
        // missing file fails here and, with its 0 by 0 header, in the size checks too.
        EXPECT_TRUE(h.isPng) << r.file << " (manifest line " << r.line
                             << ") is missing or not a PNG";
        EXPECT_EQ(h.width, uint32_t(r.width)) << r.file;
        EXPECT_EQ(h.height, uint32_t(r.height)) << r.file;
    }
}

// Works in one direction only: a name in use must have a row and a file, while a row that no name
// here asks for goes unnoticed.
TEST(Assets, EveryNameTheGameAsksForIsListedAndDrawn) {
    std::set<std::string> listed;
    for (const ManifestRow& r : readManifest()) listed.insert(r.file);
    std::vector<std::string> names = composedNames();
    names.insert(names.end(), kLiteral.begin(), kLiteral.end());
    for (const std::string& name : names) {
        // The two checks catch different slips. A file left over from an earlier build can exist
        // without a row, and a row can be listed without having been drawn.
        EXPECT_TRUE(listed.count(name)) << name << " is not in the manifest";
        EXPECT_TRUE(fs::is_regular_file(fs::path(kAssets) / name)) << name << " was not drawn";
    }
}

TEST(Assets, NoTemporaryFilesAreLeftBehind) {
    // Goes into subfolders as well, such as theme_1. If the asset folder does not exist, the
    // iterator throws and the test fails instead of passing on nothing.
    for (const auto& entry : fs::recursive_directory_iterator(kAssets)) {
        // Only the entry's own name is searched, so a ".tmp" in the path leading to the build
        // folder does not count.
        std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << entry.path();
    }
}

// A row the generator cannot draw fails the run, names its line and file, and leaves no file;
// the good rows of the same manifest are still drawn.
TEST(Assets, GeneratorRefusesRowsItCannotDraw) {
    struct Case {
        const char* what;
        const char* row;
        const char* message;
    };
    // The cells are file, width, height, recipe and then key=value parameters. Each row has a
    // single mistake and is otherwise drawable, so the message can be tied to it: the bad colour
    // has five digits where the good one in the last row has six.
    const Case cases[] = {
        {"unknown recipe", "bad.png\t20\t20\tsquiggle", "unknown recipe \"squiggle\""},
        {"zero size", "bad.png\t0\t20\tball", "bad width"},
        {"too large", "bad.png\t20\t5000\tball", "bad height"},
        {"misspelt parameter", "bad.png\t20\t20\tball\tlok=fire", "unknown parameter \"lok\""},
        {"bad colour", "bad.png\t44\t34\ttargetarrow\tcolor=#12345\tmark=tick", "bad colour"},
        {"missing parameter", "bad.png\t44\t34\ttargetarrow\tmark=tick",
         "missing parameter \"color\""},
        {"unknown look", "bad.png\t20\t20\tball\tlook=square", "unknown ball look"},
        {"unknown icon", "bad.png\t44\t34\ttargetarrow\tcolor=#2ecc71\tmark=squiggle",
         "unknown icon \"squiggle\""},
    };
    // The process id keeps test programs running at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("kelvarro_artgen_" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from an empty output folder, so a file left by the case before cannot
        // be blamed on this one.
        fs::remove_all(dir);
        fs::create_directories(dir / "out");
        {
            // The inner block closes the stream, and so writes the manifest out to disk, before
            // the generator reads it.
            std::ofstream m(dir / "m.tsv");
            m << "# good row first\nok.png\t20\t20\tball\n" << c.row << "\n";
        }
        int status = 0;
        std::string out = run(kArtgen + " --manifest " + (dir / "m.tsv").string() + " --out " +
                                  (dir / "out").string(),
                              status);
        EXPECT_NE(status, 0) << out;
        EXPECT_NE(out.find("m.tsv:3:"), std::string::npos) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        // A search with rfind from position 0 can match only at the start of the name, so this
        // refuses bad.png and also a partial file such as bad.png.tmp. The good ok.png may be
        // there.
        for (const auto& entry : fs::directory_iterator(dir / "out"))
            EXPECT_EQ(entry.path().filename().string().rfind("bad.png", 0), std::string::npos)
                << "left behind: " << entry.path();
    }
    fs::remove_all(dir);
}

// The bad row sits between two good ones, so this also shows that the generator carries on after
// an error and does not just keep what it drew before it.
TEST(Assets, GeneratorDrawsTheGoodRowsBesideABadOne) {
    fs::path dir =
        fs::temp_directory_path() / ("kelvarro_artgen_good_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
    {
        std::ofstream m(dir / "m.tsv");
        // Only the out folder exists beforehand, so the generator has to create sub itself for the
        // last row.
        m << "ok.png\t20\t20\tball\nbad.png\t20\t20\tsquiggle\nsub/also.png\t30\t10\tshadow\n";
    }
    int status = 0;
    std::string out = run(kArtgen + " --manifest " + (dir / "m.tsv").string() + " --out " +
                              (dir / "out").string(),
                          status);
    // One bad row is enough for a failing status, even though the other two images are drawn.
    EXPECT_NE(status, 0) << out;
    PngHeader ok = readPngHeader(dir / "out" / "ok.png");
    PngHeader also = readPngHeader(dir / "out" / "sub" / "also.png");
    EXPECT_TRUE(ok.isPng);
    EXPECT_EQ(ok.width, 20u);
    EXPECT_TRUE(also.isPng);
    // Width and height differ on purpose in this row: with 30 by 10, a mix-up of the two would
    // show, which the square ok.png cannot reveal.
    EXPECT_EQ(also.width, 30u);
    EXPECT_EQ(also.height, 10u);
    fs::remove_all(dir);
}

}  // namespace

}  // namespace assets_test
