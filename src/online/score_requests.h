#pragma once
// The six requests of the score service: paths, queries in their order, signatures, answer files
// and time-outs. Pure functions, so every query can be checked on its own.
#include "build_settings.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace online {

/// The answer files in the documents directory, one per kind of request.
inline constexpr const char* addScoreFile = "addscore.ss";
inline constexpr const char* changeUsernameFile = "changeusername.txt";
inline constexpr const char* grabRankFile = "grabrank.txt";
inline constexpr const char* worldScoreFile = "worldscore.csv";
inline constexpr const char* newestVersionFile = "newestVersion.ss";

/// The options value of `username` that means "no name yet".
inline constexpr std::string_view noUsername = "*none";

/// One request: below the service's base, with its query (without "?"; empty for none).
struct ScoreRequest {
    std::string path;
    std::string query;
    std::string answerFile;
    int timeoutMs = 0;

    /// The base followed by the path and, where there is a query, "?" and the query.
    std::string url(std::string_view base = settings::scoreServiceBase) const;
    bool operator==(const ScoreRequest&) const = default;
};

/// The lowercase hex MD5 of the raw parts written one after the other, then the salt.
std::string signature(std::initializer_list<std::string_view> parts,
                      std::string_view salt = settings::requestSalt);

/// What a score upload sends, as the game holds it.
struct UploadFields {
    std::string username;
    std::string deviceId;  // as the platform reports it; empty when it reports none
    std::string password;
    long long score = 0;
    long long level = 0;
    long long goalsShot = 0;
    long long levelsCompleted = 0;
    std::string playerSkin;
    std::string appVersion;
    std::string architecture;
    std::string model;
    std::string platformName;
    long long uploads = 0;  // as the record holds it; the request sends one more
};

/// "addscore.php", 10 s, answered in addScoreFile.
ScoreRequest scoreUpload(const UploadFields& f, std::string_view salt = settings::requestSalt);

/// "changeusername.php", 5 s. `username` is the options value: "*none" registers a first name
/// (empty "nameold", "passwordnew"); anything else renames it ("passwordold").
ScoreRequest nameChange(std::string_view username, std::string_view newName,
                        std::string_view password, std::string_view salt = settings::requestSalt);

/// "grabrank.php", 8 s: the player's own rank.
ScoreRequest ownRank(std::string_view username, std::string_view salt = settings::requestSalt);

/// "topscores.php", 8 s: ranks 1 to 11.
ScoreRequest topList();

/// "sourroundingranks.php", 8 s: the page of ranks `from` to `from` + 9 (and one neighbour on
/// either side). `from` below 1 asks for the first page.
ScoreRequest rankPage(long long from, std::string_view salt = settings::requestSalt);

/// "checkupdate.php": the newest version for Android, or for the Apple platform.
ScoreRequest versionCheck(bool isAndroid);

}  // namespace online
