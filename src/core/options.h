#pragma once
// What a new options file holds, which keys are numbers, and how older records are brought up
// to date.
#include "core/loadsave.h"
#include "platform/files.h"

#include <array>
#include <string>
#include <string_view>

namespace core {

inline constexpr const char* optionsFileName = "options.kelvarro";
/// Where start-up moves an options file it cannot use, so that what it held can be recovered;
/// the newest such file replaces an older one. When that name cannot take it (a directory is
/// there, say), the file goes to the first free name of badOptionsFileName + ".1" to ".99".
inline constexpr const char* badOptionsFileName = "options.kelvarro.bad";
inline constexpr int kMaxBadOptionsFiles = 99;

/// The keys whose values are numbers in memory; every other key holds a text.
inline constexpr std::array<std::string_view, 10> numericOptionKeys = {
    "HSscore", "HSlevel", "HSballs", "HSGoals",        "maxLevel",
    "coins",   "boosts",  "uploads", "totalNoOfGames", "lastSavedWorldRank"};

bool isNumericOptionKey(std::string_view key);

/// A player's own password for the score service: 32 lowercase hexadecimal digits from the
/// system's secure random source.
std::string newPassword();

/// The record a new install starts with, with a password of its own.
OptionsRecord defaultOptions();

/// The saved record, or a new install's record when there is none or it cannot be read.
OptionsRecord loadOptions(const platform::Files& files);

/// Brings a record written by an older version up to date, as the title menu does each time it
/// is created. month is 1 (January) to 12. Saves to optionsFileName in files after the seasonal
/// skin step, after the account step and after the password step, when they changed something;
/// the reserved skin keys
/// are only set in the record and reach the file with the next save. Returns whether it saved.
bool migrateOptions(OptionsRecord& record, int month, const platform::Files& files);

}  // namespace core
