/*
 * Turns the command line into a Config, or into a message saying why there is none. Defaults come
 * first, from the build settings and the environment, and the arguments then overwrite them from
 * left to right, so a flag given twice keeps its last value. The first bad flag, or a request for
 * help or the version, ends the parse at once. Nothing here opens a socket or touches the disk:
 * the result only describes the service to start.
 */
#include "config.h"

#include "build_settings.h"
#include "query.h"
#include "version.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace scores {

namespace {

// Takes the Config rather than fixed text so the printed defaults cannot drift from the values
// used. The salt and the I/O thread count are described in words instead: the first is not
// printed, and the second is held as 0 until the cores are counted at start-up.
std::string helpText(const Config& d) {
    return "usage: kelvarro-scores [flags]\n"
           "The game's score service: HTTP GET on addscore.php, changeusername.php, grabrank.php,\n"
           "topscores.php, sourroundingranks.php and checkupdate.php.\n\n"
           "  --bind ADDR           address to listen on (default " +
           d.bind +
           ")\n"
           "  --port N              port to listen on; 0 picks a free one (default " +
           std::to_string(d.port) +
           ")\n"
           "  --db PATH|URL         SQLite file, or postgresql://user@host/db for PostgreSQL\n"
           "                        (default " +
           d.db +
           ")\n"
           "  --salt TEXT           last part of every request signature (default: the game's)\n"
           "  --version-android N   newest version for Android (default " +
           std::to_string(d.versionAndroid) +
           ")\n"
           "  --version-ios N       newest version for iOS (default " +
           std::to_string(d.versionIos) +
           ")\n"
           "  --limit N             requests per minute from one address, 0 for no limit\n"
           "                        (default " +
           std::to_string(d.limitPerMinute) +
           ")\n"
           "  --threads N           PostgreSQL: reads waiting for the change notices at once\n"
           "                        (default " +
           std::to_string(d.threads) +
           ")\n"
           "  --io-threads N        threads reading and writing connections (default: one per\n"
           "                        core the service may run on)\n"
           "  --per-address N       open connections from one address, 0 for no cap (default " +
           std::to_string(d.perAddress) +
           ")\n"
           "  --header-deadline MS  time a request has to send its headers, and an idle\n"
           "                        connection to start one (default " +
           std::to_string(d.headerDeadlineMs) +
           ")\n"
           "  --request-deadline MS time a request has from its start to its answer written\n"
           "                        (default " +
           std::to_string(d.requestDeadlineMs) +
           ")\n"
           "  --quiet               no log line per request\n"
           "  --version             the program's name and version\n"
           "  --help                this text\n";
}

}  // namespace

int portOfUrl(const std::string& url) {
    auto scheme = url.find("://");
    // The scheme goes first: its own slashes would otherwise end the host part at "http:".
    std::string rest = scheme == std::string::npos ? url : url.substr(scheme + 3);
    rest = rest.substr(0, rest.find('/'));
    auto colon = rest.rfind(':');
    if (colon == std::string::npos) return 80;
    auto port = parseCount(rest.substr(colon + 1));
    // A port outside 1 to 65535 counts as none given, so "host:70000" gives 80.
    return port && *port > 0 && *port < 65536 ? static_cast<int>(*port) : 80;
}

// A variable that is set but empty counts as unset. With neither variable the path is relative, so
// the store then depends on the folder the service is started in.
std::string defaultDatabasePath() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.local/share";
    } else {
        base = ".";
    }
    return base + "/Brightfen/Kelvarro/kelvarro-scores.sqlite";
}

ParsedArgs parseArgs(const std::vector<std::string>& args) {
    Config c;
    // These must be set before the loop, since --help prints them and the flags replace them.
    c.port = portOfUrl(settings::scoreServiceBase);
    c.db = defaultDatabasePath();
    c.salt = settings::requestSalt;
    c.versionAndroid = settings::installedVersion;
    c.versionIos = settings::installedVersion;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (flag == "--help" || flag == "-h") return {.message = helpText(c), .answered = true};
        if (flag == "--version")
            return {.message = std::string("kelvarro-scores ") + settings::version + "\n",
                    .answered = true};
        // Takes no value, so it must be handled before the next argument is consumed below.
        if (flag == "--quiet") {
            c.quiet = true;
            continue;
        }
        // A new flag with a value belongs both here and in the chain below: left out here it is
        // reported as unknown, left out there as having a bad value.
        static const char* const valueFlags[] = {"--bind",
                                                 "--db",
                                                 "--salt",
                                                 "--port",
                                                 "--version-android",
                                                 "--version-ios",
                                                 "--limit",
                                                 "--threads",
                                                 "--io-threads",
                                                 "--per-address",
                                                 "--header-deadline",
                                                 "--request-deadline"};
        if (std::find(std::begin(valueFlags), std::end(valueFlags), flag) == std::end(valueFlags))
            return {.message = "unknown flag: " + flag + " (see --help)"};
        if (i + 1 >= args.size()) return {.message = flag + " needs a value (see --help)"};
        // Steps onto the value, and the loop's own step then moves past it: in "--port 8080
        // --quiet", i goes from 0 to 1, then to 2.
        const std::string& value = args[++i];
        // Tried on every value, even text ones; the branches for --bind, --db and --salt ignore
        // the result.
        auto count = parseCount(value);
        // Must come first in each condition: it proves count holds a number before it is
        // dereferenced, and its maximum keeps the casts to int in range.
        auto needCount = [&](std::int64_t max) -> bool { return count && *count <= max; };
        if (flag == "--bind") {
            c.bind = value;
        } else if (flag == "--db") {
            c.db = value;
        } else if (flag == "--salt") {
            c.salt = value;
        } else if (flag == "--port" && needCount(65535)) {
            c.port = static_cast<int>(*count);
        } else if (flag == "--version-android" && needCount(1'000'000'000)) {
            c.versionAndroid = *count;
        } else if (flag == "--version-ios" && needCount(1'000'000'000)) {
            c.versionIos = *count;
        } else if (flag == "--limit" && needCount(1'000'000'000)) {
            c.limitPerMinute = *count;
        } else if (flag == "--threads" && needCount(4096) && *count > 0) {
            // Zero is refused here because this count sizes the pool that PostgreSQL reads run on.
            c.threads = static_cast<int>(*count);
        } else if (flag == "--io-threads" && needCount(256) && *count > 0) {
            // Zero is refused although the Config uses it for one thread per core: leaving the
            // flag out is how to ask for that.
            c.ioThreads = static_cast<int>(*count);
        } else if (flag == "--per-address" && needCount(1'000'000)) {
            c.perAddress = static_cast<int>(*count);
        } else if (flag == "--header-deadline" && needCount(3'600'000) && *count > 0) {
            // With a deadline of zero, a request would be late as soon as it began.
            c.headerDeadlineMs = static_cast<int>(*count);
        } else if (flag == "--request-deadline" && needCount(3'600'000) && *count > 0) {
            c.requestDeadlineMs = static_cast<int>(*count);
        } else {
            // Reached by a known flag whose value is not a number or is out of range, such as
            // "--port 70000".
            return {.message = "bad value for " + flag + ": " + value + " (see --help)"};
        }
    }
    // Checked after the loop, so the final values are tested whether they came from a flag or a
    // default.
    if (c.db.empty()) return {.message = "--db must not be empty"};
    // An empty salt signs with nothing secret: anyone could forge any player's upload.
    if (c.salt.empty()) return {.message = "--salt must not be empty: requests would be unsigned"};
    return {.config = c};
}

}  // namespace scores
