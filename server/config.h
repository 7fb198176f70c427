#pragma once
// The service's command line. Defaults match the game's build settings, so a service started
// with no flags is the one the game talks to.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scores {

struct Config {
    std::string bind = "127.0.0.1";
    int port = 0;      // default: the port of the build's scoreServiceBase
    std::string db;    // default: a SQLite file in the user's data directory
    std::string salt;  // default: the build's requestSalt
    std::int64_t versionAndroid = 242;
    std::int64_t versionIos = 242;
    // Per client address; 0 means no limit. Many players can share one address behind a
    // carrier's NAT, so it is set against floods, not against eager players.
    std::int64_t limitPerMinute = 3000;
    int threads = 64;    // requests waiting on storage at once: uploads, renames, all on PostgreSQL
    int ioThreads = 0;   // threads reading and writing connections; 0: one per core we may use
    int perAddress = 128;  // open connections from one address; 0 means no cap
    // From the start of a request (the connection opening, or the answer before it written) to
    // its last header, and to its answer written. A connection idle that long is closed too.
    int headerDeadlineMs = 5000;
    int requestDeadlineMs = 10000;
    bool quiet = false;  // no line per request
};

struct ParsedArgs {
    std::optional<Config> config;  // nothing when --help or --version was asked for or a flag was bad
    std::string message;           // the help text, the version, or what was wrong
    bool answered = false;         // --help or --version: the message is the answer, not an error
};

ParsedArgs parseArgs(const std::vector<std::string>& args);

/// The port of an "http://host[:port]/..." URL; 80 when it names none.
int portOfUrl(const std::string& url);

/// $XDG_DATA_HOME (else ~/.local/share) + "/Brightfen/Kelvarro/kelvarro-scores.sqlite": beside
/// the game's own options file.
std::string defaultDatabasePath();

}  // namespace scores
