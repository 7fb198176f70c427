#pragma once
// Players for the benchmarks: the same names and scores every run, so the service, the
// in-process benchmarks and Redis all hold the same data.
#include "storage.h"

#include <cstdint>
#include <string>

namespace scores::bench {

/// "P0000001" .. : 8 characters from the keyboard's set.
std::string playerName(std::int64_t i);
/// A best score from 1 to 10 000 000, drawn from i.
std::int64_t playerScore(std::int64_t i);

/// The fewest goals a match needs for `score` points (the service refuses fewer).
std::int64_t goalsFor(std::int64_t score);

/// Adds players 1 .. count (with the build's default password) in one transaction.
void seedPlayers(Storage& storage, std::int64_t count);

}  // namespace scores::bench
