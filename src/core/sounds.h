#pragma once
// The sound catalogue: every effect and both music pieces, loaded once for the whole run.
#include "platform/audio.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Runtime;
}

namespace core {

/// The catalogue's entries in its order; `musicTitle` and `musicTitle3` are streamed music.
enum class Sound {
    tipped1,
    whistleStart,
    whistleStartLong,
    whistlePause,
    whistleEnd,
    chicken1,
    chicken2,
    chicken3,
    ballHitsGrass,
    ballHitsStone,
    ballHitsTopPost,
    ballHitsGoalieEasy,
    ballHitsGoalieHard,
    ballOrLegHitsGoaliesHead,
    headshot,
    playerShootsBallEasy,
    playerShootsBallMedium,
    playerShootsBallHard,
    crowdClapJustOne,
    crowdClapVeryFewA,
    crowdClapVeryFewB,
    crowdClapFew,
    crowdClapMedium1,
    crowdClapMedium2,
    crowdClapALot,
    crowdCheerVeryFew,
    crowdCheerFew,
    crowdCheerMedium,
    crowdCheerALot,
    goalhit1,
    goalhit2,
    goalhit3,
    medal,
    multiplier5,
    xa,  // the low note of a red target arrow flying in
    xb,  // the high note of a green one
    sorry,
    denied,
    countdown,
    oneup,
    spendcoins,
    spendcoinsShort,
    goalieThrowsBall,
    ballThrown,
    balljump,
    goalieJumps,
    goalieHitsGrass,
    multiball,
    miss,
    startfire,
    explosion,
    musicTitle,
    musicTitle3,
};

enum class SoundKind { Effect, Music };

struct SoundEntry {
    Sound sound;
    const char* name;  // as the game calls it
    const char* file;  // below the assets directory
    SoundKind kind;
    bool throttled;  // at most one accepted play per 100 ms
};

/// The whole catalogue, in its order.
const std::vector<SoundEntry>& soundCatalogue();

/// Loads every effect and opens both streams through the runtime's audio; handles, throttle
/// flags and timers then belong to the module for the rest of the run. A second call starts
/// afresh with the runtime given (the driver and tests build more than one).
void loadSounds(platform::Runtime& runtime);

/// Plays an effect when `fxOn` is exactly "true". The nine throttled effects each let one play
/// through per 100 ms window and drop the rest; a sound that did not load plays nothing.
void playSound(Sound sound, const std::string& fxOn);
/// Starts the title music on channel 1 unless something already plays there.
void playTitleMusic(const std::string& fxOn);
/// Starts the game-over music on channel 1, whatever plays there.
void playGameOverMusic(const std::string& fxOn);
/// Stops channel 1 at once, whatever the sound switch says.
void stopMusic();
/// Fades channel 1 out over 2000 ms and then stops it, whatever the sound switch says.
void fadeOutMusic();

/// True during the 100 ms after an accepted play of a throttled effect (the flag named after
/// the effect with "isPlaying" appended).
bool isThrottleSet(Sound sound);

/// The catalogue name of a loaded handle; empty for 0 or a handle the module did not load.
std::string_view soundName(platform::SoundId id);
/// Catalogue names of recorded handles, in order (the driver's "sounds").
std::vector<std::string> soundNames(const std::vector<platform::SoundId>& ids);

}  // namespace core
