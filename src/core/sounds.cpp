/*
 * Loads the game's sounds and plays them by their Sound value. loadSounds must run first on the
 * same thread: it stores the runtime and one handle per catalogue row in a thread-local module,
 * which the play functions then read. Effects go through playSound, which drops quick repeats of
 * the throttled ones. Music streams share a single channel, so starting, stopping and fading all
 * act on that channel. Without a runtime, the play and stop calls do nothing.
 */
#include "sounds.h"

#include "platform/runtime.h"

#include <array>

namespace core {

namespace {

using platform::SoundId;

constexpr int kMusicChannel = 1;
// Shortest time in milliseconds between two plays of the same throttled effect; each sound has its
// own flag, so different ones do not block each other.
constexpr double kThrottleMs = 100;
constexpr int kMusicFadeInMs = 3000;
constexpr int kMusicFadeOutMs = 2000;
constexpr int kLoopForever = -1;

constexpr SoundKind E = SoundKind::Effect;
constexpr SoundKind M = SoundKind::Music;

// Row order must follow the Sound enum, because entryOf and soundName use the position as the
// enum's value: a row out of place would play with another sound's kind and throttling, and be
// reported under the wrong name. The last column marks the throttled effects.
const std::vector<SoundEntry> kCatalogue = {
    {Sound::tipped1, "tipped1", "sounds/light_switch_019.ogg", E, false},
    {Sound::whistleStart, "whistleStart", "sounds/Ref_Whistle_01.ogg", E, false},
    {Sound::whistleStartLong, "whistleStartLong", "sounds/Ref_Whistle_01_long.ogg", E, false},
    {Sound::whistlePause, "whistlePause", "sounds/Ref_Whistle_02.ogg", E, false},
    {Sound::whistleEnd, "whistleEnd", "sounds/Ref_Whistle_03.ogg", E, false},
    {Sound::chicken1, "chicken1", "sounds/chicken1.ogg", E, false},
    {Sound::chicken2, "chicken2", "sounds/chicken2.ogg", E, false},
    {Sound::chicken3, "chicken3", "sounds/chicken3.ogg", E, false},
    {Sound::ballHitsGrass, "ballHitsGrass", "sounds/Ball_Knee_03.ogg", E, true},
    {Sound::ballHitsStone, "ballHitsStone", "sounds/Ball_Pass_02.ogg", E, true},
    {Sound::ballHitsTopPost, "ballHitsTopPost", "sounds/Ball_Post_Metal_01.ogg", E, true},
    {Sound::ballHitsGoalieEasy, "ballHitsGoalieEasy", "sounds/Ball_Chest_01.ogg", E, true},
    {Sound::ballHitsGoalieHard, "ballHitsGoalieHard", "sounds/Ball_Chest_02.ogg", E, true},
    {Sound::ballOrLegHitsGoaliesHead, "ballOrLegHitsGoaliesHead", "sounds/Keeper_Punch_02.ogg", E,
     true},
    {Sound::headshot, "headshot", "sounds/Ball_Header_02.ogg", E, false},
    {Sound::playerShootsBallEasy, "playerShootsBallEasy", "sounds/Ball_Shoot_03.ogg", E, true},
    {Sound::playerShootsBallMedium, "playerShootsBallMedium", "sounds/Ball_Shoot_02.ogg", E, true},
    {Sound::playerShootsBallHard, "playerShootsBallHard", "sounds/Ball_Shoot_01.ogg", E, true},
    {Sound::crowdClapJustOne, "crowdClapJustOne", "sounds/crowd_clap_1_one.ogg", E, false},
    {Sound::crowdClapVeryFewA, "crowdClapVeryFewA", "sounds/crowd_clap_1_veryfew_A.ogg", E, false},
    {Sound::crowdClapVeryFewB, "crowdClapVeryFewB", "sounds/crowd_clap_1_veryfew_B.ogg", E, false},
    {Sound::crowdClapFew, "crowdClapFew", "sounds/crowd_clap_2_few.ogg", E, false},
    {Sound::crowdClapMedium1, "crowdClapMedium1", "sounds/crowd_clap_3_medium.ogg", E, false},
    {Sound::crowdClapMedium2, "crowdClapMedium2", "sounds/crowd_clap_4_medium.ogg", E, false},
    {Sound::crowdClapALot, "crowdClapALot", "sounds/crowd_clap_5_alot.ogg", E, false},
    {Sound::crowdCheerVeryFew, "crowdCheerVeryFew", "sounds/crowd_cheer_1_veryfew.ogg", E, false},
    {Sound::crowdCheerFew, "crowdCheerFew", "sounds/crowd_cheer_2_few.ogg", E, false},
    {Sound::crowdCheerMedium, "crowdCheerMedium", "sounds/crowd_cheer_3_medium.ogg", E, false},
    {Sound::crowdCheerALot, "crowdCheerALot", "sounds/crowd_cheer_4_alot.ogg", E, false},
    {Sound::goalhit1, "goalhit1", "sounds/Ball_Net_Side_01.ogg", E, false},
    {Sound::goalhit2, "goalhit2", "sounds/Ball_Net_Side_03.ogg", E, false},
    {Sound::goalhit3, "goalhit3", "sounds/Ball_Net_02.ogg", E, false},
    {Sound::medal, "medal", "sounds/medal.ogg", E, false},
    {Sound::multiplier5, "multiplier5", "sounds/coinsbox.ogg", E, false},
    {Sound::xa, "xa", "sounds/low2.ogg", E, false},
    {Sound::xb, "xb", "sounds/high2.ogg", E, false},
    {Sound::sorry, "sorry", "sounds/surprise.ogg", E, false},
    {Sound::denied, "denied", "sounds/denied.ogg", E, false},
    {Sound::countdown, "countdown", "sounds/countdown.ogg", E, false},
    {Sound::oneup, "oneup", "sounds/oneup.ogg", E, false},
    {Sound::spendcoins, "spendcoins", "sounds/coinsbuy.ogg", E, false},
    {Sound::spendcoinsShort, "spendcoinsShort", "sounds/coinsbox_short.ogg", E, false},
    {Sound::goalieThrowsBall, "goalieThrowsBall", "sounds/throw_wind.ogg", E, false},
    {Sound::ballThrown, "ballThrown", "sounds/throw_wind3.ogg", E, false},
    {Sound::balljump, "balljump", "sounds/throw_wind2.ogg", E, false},
    {Sound::goalieJumps, "goalieJumps", "sounds/Boot_Grass_07.ogg", E, false},
    {Sound::goalieHitsGrass, "goalieHitsGrass", "sounds/Boot_Grass_06.ogg", E, false},
    {Sound::multiball, "multiball", "sounds/multiball.ogg", E, false},
    {Sound::miss, "miss", "sounds/Tearing.ogg", E, false},
    {Sound::startfire, "startfire", "sounds/lighter.ogg", E, false},
    {Sound::explosion, "explosion", "sounds/explosion.ogg", E, false},
    {Sound::musicTitle, "musicTitle", "sounds/title.ogg", M, false},
    {Sound::musicTitle3, "musicTitle3", "sounds/title3.ogg", M, false},
};

// Counts on musicTitle3 being the last enumerator: a sound added after it would index past the end
// of the module's arrays.
constexpr std::size_t kSoundCount = static_cast<std::size_t>(Sound::musicTitle3) + 1;

struct Module {
    // The runtime of the last load; tests and the driver build and drop runtimes.
    platform::Ref<platform::Runtime> runtime;
    // Indexed by Sound, as is throttleFlags. A 0 means no sound, which is what each slot holds
    // before the first load.
    std::array<SoundId, kSoundCount> handles{};
    std::array<bool, kSoundCount> throttleFlags{};
    // Throttle resets from an earlier load must not clear this load's flags.
    unsigned generation = 0;
};

Module& module() {
    // One module per event thread: the level prover runs several worlds at once.
    thread_local Module m;
    // State set on one thread is not seen on another, so each thread that plays sounds needs its
    // own loadSounds.
    return m;
}

std::size_t indexOf(Sound sound) {
    return static_cast<std::size_t>(sound);
}

const SoundEntry& entryOf(Sound sound) {
    return kCatalogue[indexOf(sound)];
}

platform::Audio* audio() {
    auto& m = module();
    platform::Runtime* rt = m.runtime.get();
    return rt ? &rt->audio() : nullptr;
}

}  // namespace

const std::vector<SoundEntry>& soundCatalogue() {
    return kCatalogue;
}

void loadSounds(platform::Runtime& runtime) {
    auto& m = module();
    // Everything tied to the previous load is replaced together: the runtime, the flags, the
    // generation and, in the loop below, the handles.
    m.runtime = runtime.ref();
    m.throttleFlags.fill(false);
    ++m.generation;
    std::string dir = runtime.assetsDir();
    // Catalogue paths are relative: "assets" becomes "assets/" and gives
    // "assets/sounds/medal.ogg". An empty directory stays empty, as a slash there would make the
    // path absolute.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    auto& a = runtime.audio();
    for (const auto& entry : kCatalogue) {
        std::string path = dir + entry.file;
        // Effects and music come from different calls but share the handle array, so the play
        // functions must check or know the kind before using a handle.
        m.handles[indexOf(entry.sound)] =
            entry.kind == SoundKind::Effect ? a.loadEffect(path) : a.openStream(path);
    }
}

void playSound(Sound sound, const std::string& fxOn) {
    auto& m = module();
    platform::Runtime* rt = m.runtime.get();
    // fxOn is the text of the option, not a bool; anything but exactly "true" is silent.
    if (fxOn != "true" || !rt) return;
    std::size_t i = indexOf(sound);
    SoundId handle = m.handles[i];
    // Checked before the throttle, so a sound that cannot play never sets its flag. Music passed
    // here is ignored.
    if (handle == 0 || entryOf(sound).kind != SoundKind::Effect) return;
    if (entryOf(sound).throttled) {
        // A dropped call does not extend the wait: after a play at 0 ms, a call at 60 ms is
        // dropped and the flag still clears on the timer set at 0 ms.
        if (m.throttleFlags[i]) return;
        m.throttleFlags[i] = true;
        unsigned generation = m.generation;
        // The timer keeps the index and the generation of its load. If loadSounds runs again
        // meanwhile, say from generation 1 to 2, the numbers differ and the new load's flag stays
        // untouched.
        rt->timers().after(kThrottleMs, [i, generation] {
            auto& mod = module();
            if (mod.generation == generation) mod.throttleFlags[i] = false;
        });
    }
    rt->audio().playEffect(handle);
}

void playTitleMusic(const std::string& fxOn) {
    auto* a = audio();
    SoundId title = module().handles[indexOf(Sound::musicTitle)];
    // A busy channel is left alone, whichever stream is on it, so repeated calls do not restart
    // the music.
    if (fxOn != "true" || !a || title == 0 || a->isPlaying(kMusicChannel)) return;
    a->setVolume(kMusicChannel, 1.0);
    // Starts the title from its beginning, even if it was stopped partway before.
    a->rewind(title);
    a->playStream(title, kMusicChannel, kLoopForever, kMusicFadeInMs);
}

// Unlike playTitleMusic, this does not look whether the channel is busy, so it asks for its stream
// even while the title music plays.
void playGameOverMusic(const std::string& fxOn) {
    auto* a = audio();
    SoundId music = module().handles[indexOf(Sound::musicTitle3)];
    if (fxOn != "true" || !a || music == 0) return;
    a->setVolume(kMusicChannel, 1.0);
    a->playStream(music, kMusicChannel, kLoopForever, kMusicFadeInMs);
}

// Takes no fxOn, so music can still be stopped after the option has been switched off.
void stopMusic() {
    if (auto* a = audio()) a->stop(kMusicChannel);
}

void fadeOutMusic() {
    auto* a = audio();
    if (!a) return;
    // The stop waits for the fade's callback; stopping at once would cut off the 2000 ms fade.
    a->fadeOut(kMusicChannel, kMusicFadeOutMs, [a] { a->stop(kMusicChannel); });
}

// True from an accepted play of a throttled effect until its timer or a new load clears the flag;
// for other sounds it stays false.
bool isThrottleSet(Sound sound) {
    return module().throttleFlags[indexOf(sound)];
}

std::string_view soundName(platform::SoundId id) {
    // Empty slots also hold 0, so without this check the search would name the first of them.
    if (id == 0) return {};
    const auto& handles = module().handles;
    for (std::size_t i = 0; i < kSoundCount; ++i) {
        if (handles[i] == id) return kCatalogue[i].name;
    }
    // An id that this thread's last load did not give has no name.
    return {};
}

std::vector<std::string> soundNames(const std::vector<platform::SoundId>& ids) {
    std::vector<std::string> names;
    names.reserve(ids.size());
    // Unknown ids add an empty text instead of being left out, so names[i] belongs to ids[i].
    for (auto id : ids) names.emplace_back(soundName(id));
    return names;
}

}  // namespace core
