#pragma once
// A whole headless platform in one object: the loop with recording, scripted and temporary
// services. Used by the driver, the tests and the benchmarks.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime.h"

namespace platform {

class RecordingAudio;
class ScriptedHttp;
class ScriptedAds;
class Files;
class HeadlessApp;
class AssetStore;

struct HeadlessOptions {
    /// Documents directory; empty: a new temporary directory, removed with the environment.
    std::filesystem::path docsDir;
    /// Generated assets; empty: the build's assets folder.
    std::string assetsDir;
    std::uint32_t seed = 1;
    std::string model = "desktop";
    std::string environment = "device";
    Date date;  // the local date the game sees
    /// Requests without a scripted answer go for real to the score service at this URL, in
    /// place of the build's base URL; empty: only scripted answers.
    std::string serviceUrl;
    /// Images and fonts already loaded by an earlier environment of the same thread, to be used
    /// again instead of read anew (the level prover builds thousands of worlds); empty: the
    /// environment loads its own from `assetsDir`.
    std::shared_ptr<AssetStore> assets;
    /// Answers the game's size questions in place of the asset store when set (the prover's,
    /// which keeps the store's caches out of the heap it copies); not owned.
    Measurer* measurer = nullptr;
};

class HeadlessEnv {
public:
    explicit HeadlessEnv(HeadlessOptions options = {});
    ~HeadlessEnv();

    Runtime& runtime();
    RecordingAudio& audio();
    ScriptedHttp& http();
    ScriptedAds& ads();
    Files& files();
    /// Draws frames into PNGs and lists visible objects.
    HeadlessApp& app();
    /// The loaded images and fonts, for `HeadlessOptions::assets` of the next environment.
    std::shared_ptr<AssetStore> assets();
    /// URLs handed to the browser or store since the last call.
    std::vector<std::string> takeOpened();

    /// Runs whole frames until at least `ms` of virtual time have passed.
    void runFor(double ms);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace platform
