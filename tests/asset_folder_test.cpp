// The game's choice of asset folder: an installed folder beside the binary before the build's,
// --assets over both, and a missing or partial folder refused with the reason.
#include "platform/sdl/sdl_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace asset_folder_test {

namespace fs = std::filesystem;

namespace {

class AssetFolders : public ::testing::Test {
protected:
    fs::path root =
        fs::temp_directory_path() / ("kelvarro-assetdirs-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(root); }
    void TearDown() override { fs::remove_all(root); }

    // A folder holding `files` and a list naming `listed`.
    fs::path folder(const std::string& name, std::initializer_list<const char*> listed,
                    std::initializer_list<const char*> files) {
        fs::path dir = root / name;
        fs::create_directories(dir);
        std::ofstream list(dir / platform::kAssetListFile);
        for (const char* f : listed) list << f << "\n";
        for (const char* f : files) {
            fs::create_directories((dir / f).parent_path());
            std::ofstream(dir / f) << "x";
        }
        return dir;
    }
};

TEST_F(AssetFolders, NamesWhatIsWrongWithAFolder) {
    fs::path complete =
        folder("complete", {"Mecha.otf", "sounds/kick.wav"}, {"Mecha.otf", "sounds/kick.wav"});
    fs::path partial = folder("partial", {"Mecha.otf", "a.png", "b.png"}, {"Mecha.otf"});
    fs::path empty = folder("empty", {}, {});
    fs::create_directories(root / "unlisted");
    std::ofstream(root / "file") << "x";
    struct Case {
        fs::path dir;
        std::string problem;
    } cases[] = {
        {complete, ""},
        {partial, "missing a.png and 1 more files"},
        {empty, "kelvarro-assets.txt lists no files"},
        {root / "unlisted", "no kelvarro-assets.txt (not an asset folder, or a partial copy)"},
        {root / "file", "not a folder"},
        {root / "nowhere", "no such folder"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::assetFolderProblem(c.dir), c.problem) << c.dir;
}

TEST_F(AssetFolders, InstalledFolderBeforeBuildTreeAndChosenOverBoth) {
    fs::path installed = folder("share/kelvarro", {"a.png"}, {"a.png"});
    fs::path build = folder("build/assets", {"a.png"}, {"a.png"});
    fs::path chosen = folder("mine", {"a.png"}, {"a.png"});
    fs::path bin = root / "bin";
    fs::create_directories(bin);

    EXPECT_EQ(platform::findAssetFolder({}, bin, build).dir, installed);
    EXPECT_EQ(platform::findAssetFolder(chosen, bin, build).dir, chosen);
    // A binary with no share/kelvarro beside it (the build tree's own) takes the build's folder.
    EXPECT_EQ(platform::findAssetFolder({}, root / "build/assets/../x", build).dir, build);
    // A partial installed copy is passed over, not used with holes in it.
    fs::remove(installed / "a.png");
    EXPECT_EQ(platform::findAssetFolder({}, bin, build).dir, build);
}

TEST_F(AssetFolders, RefusesWhenNoneWillDoAndNamesEachFolderTried) {
    fs::path bin = root / "bin";
    auto none = platform::findAssetFolder({}, bin, root / "build/assets");
    EXPECT_TRUE(none.dir.empty());
    EXPECT_NE(none.error.find((root / "share/kelvarro").string() + ": no such folder"),
              std::string::npos)
        << none.error;
    EXPECT_NE(none.error.find((root / "build/assets").string() + ": no such folder"),
              std::string::npos)
        << none.error;

    // --assets naming a bad folder is an error even when the build's folder is fine.
    fs::path build = folder("build/assets", {"a.png"}, {"a.png"});
    auto chosen = platform::findAssetFolder(root / "typo", bin, build);
    EXPECT_TRUE(chosen.dir.empty());
    EXPECT_NE(chosen.error.find((root / "typo").string()), std::string::npos) << chosen.error;
    EXPECT_EQ(chosen.error.find(build.string()), std::string::npos) << chosen.error;
}

}  // namespace

}  // namespace asset_folder_test
