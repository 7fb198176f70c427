// kelvarro-sim: runs the game headless from a script of commands, one a line.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/sim_driver.h"
#include "app/sim_prove.h"
#include "version.h"

#include <unistd.h>

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: kelvarro-sim [--docs DIR] [--assets DIR] [--seed N] [--model TEXT] "
                 "[--simulator] [--date YYYY-MM-DD] [--service URL] [SCRIPT]\n"
                 "       kelvarro-sim --prove-levels [FROM-TO] [--map DIR] [--map-step N] "
                 "[--scripts DIR] [--threads N] "
                 "[--seed N] [--assets DIR]\n"
                 "       kelvarro-sim --version\n");
}

// Reads a date without touching d unless it passes. The trailing %c is a trap for leftovers:
// "2001-2-3" fills three fields and is taken, "2001-2-3x" fills four and is refused.
bool parseDate(const std::string& s, platform::Date& d) {
    int y, m, dd;
    char extra;
    if (std::sscanf(s.c_str(), "%d-%d-%d%c", &y, &m, &dd, &extra) != 3) return false;
    if (m < 1 || m > 12 || dd < 1 || dd > 31) return false;
    d = {y, m, dd};
    return true;
}

// Tells a known flag whose value is missing from an unknown one. Keep this list in step with the
// branches in main that call value(): a flag left out here would be reported as unknown when it
// comes last.
bool takesValue(const std::string& flag) {
    for (const char* f : {"--docs", "--assets", "--seed", "--model", "--date", "--service", "--map",
                          "--map-step", "--scripts", "--threads"})
        if (flag == f) return true;
    return false;
}

platform::Date today() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

}  // namespace

int main(int argc, char** argv) {
    sim::DriverOptions opt;
    // Set first as the default; --date writes over it.
    opt.env.date = today();
    std::string script = "-";
    bool prove = false;
    sim::ProveOptions proveOpt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next word and moves i past it, or leaves i alone when none is left. The
        // branches test the flag's name before calling it, so only the matching one consumes a
        // word. An empty result lets the chain run on to the takesValue branch.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        std::optional<std::string> v;
        if (a == "--docs" && (v = value())) {
            opt.env.docsDir = *v;
        } else if (a == "--assets" && (v = value())) {
            opt.env.assetsDir = *v;
        } else if (a == "--seed" && (v = value())) {
            std::uint32_t n = 0;
            auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
            // The whole word must be digits that fit 32 bits. A minus sign fails too, since
            // from_chars accepts one only for signed types.
            if (v->empty() || ec != std::errc() || end != v->data() + v->size()) {
                std::fprintf(stderr, "kelvarro-sim: bad seed: %s\n", v->c_str());
                return 2;
            }
            opt.env.seed = n;
        } else if (a == "--model" && (v = value())) {
            opt.env.model = *v;
        } else if (a == "--simulator") {
            opt.env.environment = "simulator";
        } else if (a == "--date" && (v = value())) {
            if (!parseDate(*v, opt.env.date)) {
                std::fprintf(stderr, "kelvarro-sim: bad date: %s\n", v->c_str());
                return 2;
            }
        } else if (a == "--service" && (v = value())) {
            opt.serviceUrl = *v;
        } else if (a == "--prove-levels") {
            prove = true;
            // The range is optional, so the next word is taken only if it does not start with a
            // dash: in "--prove-levels 3-9" the range is read, in "--prove-levels --threads 4" it
            // is not. A script name placed here would be read as a range.
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                if (!sim::parseLevelRange(argv[++i], proveOpt.from, proveOpt.to)) {
                    // argv[i] is already the refused word, because the condition above moved i.
                    std::fprintf(stderr, "kelvarro-sim: bad level range: %s\n", argv[i]);
                    return 2;
                }
            }
        } else if (a == "--map" && (v = value())) {
            proveOpt.mapDir = *v;
        } else if (a == "--map-step" && (v = value())) {
            int n = 0;
            auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
            if (v->empty() || ec != std::errc() || end != v->data() + v->size() || n < 1 ||
                n > 30) {
                std::fprintf(stderr, "kelvarro-sim: bad map step: %s\n", v->c_str());
                return 2;
            }
            proveOpt.mapStep = n;
        } else if (a == "--scripts" && (v = value())) {
            proveOpt.scriptDir = *v;
        } else if (a == "--threads" && (v = value())) {
            unsigned n = 0;
            auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
            if (v->empty() || ec != std::errc() || end != v->data() + v->size() || n == 0) {
                std::fprintf(stderr, "kelvarro-sim: bad thread count: %s\n", v->c_str());
                return 2;
            }
            proveOpt.threads = n;
        } else if (a == "-h" || a == "--help") {
            usage();
            return 0;
        } else if (a == "--version") {
            std::printf("kelvarro-sim %s\n", settings::version);
            return 0;
        } else if (takesValue(a)) {
            // Reached only when value() found no word left, since with one the flag's own branch
            // would have matched.
            std::fprintf(stderr, "kelvarro-sim: %s needs a value\n", a.c_str());
            return 2;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            std::fprintf(stderr, "kelvarro-sim: unknown flag: %s\n", a.c_str());
            usage();
            return 2;
        } else {
            script = a;
        }
    }

    if (prove) {
        // Copied after the loop, so flags such as --seed count whether they stand before or after
        // --prove-levels.
        proveOpt.env = opt.env;
        return sim::proveLevels(proveOpt, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
    }
    if (!proveOpt.mapDir.empty() || proveOpt.mapStep != 1 || !proveOpt.scriptDir.empty()) {
        std::fprintf(stderr,
                     "kelvarro-sim: --map, --map-step and --scripts go with --prove-levels\n");
        return 2;
    }

    std::ifstream file;
    // Points at either the standard input or the local file; both outlive the driver's run.
    std::istream* in = &std::cin;
    if (script != "-") {
        file.open(script);
        if (!file) {
            std::fprintf(stderr, "kelvarro-sim: cannot read %s\n", script.c_str());
            return 2;
        }
        in = &file;
    }
    // Built after the script is open, so an unreadable script ends the program before the game
    // starts. The result of run, 0 or 2, is the exit code.
    sim::Driver driver(opt);
    return driver.run(*in, std::cout);
}
