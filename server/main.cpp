// kelvarro-scores: the score service the game talks to. See --help.
#include "config.h"
#include "http_front.h"
#include "metrics.h"
#include "rank_index.h"
#include "score_service.h"
#include "storage.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace scores;
    auto parsed = parseArgs(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.config) {
        bool answered = parsed.answered;  // --help or --version
        std::fprintf(answered ? stdout : stderr, "%s%s", parsed.message.c_str(),
                     answered ? "" : "\n");
        return answered ? 0 : 2;
    }
    const Config& config = *parsed.config;

    // SIGTERM and SIGINT are taken by sigwait below, so every thread started later blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // Every client connection is a descriptor: the usual soft limit of 1024 would refuse clients
    // long before memory or the per-address cap did.
    if (rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    RankIndex index;
    std::unique_ptr<Storage> storage;
    try {
        bool sqlite = config.db.rfind("postgres", 0) != 0;
        if (sqlite) {
            auto dir = std::filesystem::path(config.db).parent_path();
            if (!dir.empty()) std::filesystem::create_directories(dir);
        }
        storage = openStorage(config.db, index);
        index.load([&](const auto& take) { storage->loadAll(take); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelvarro-scores: %s\n", e.what());
        return 1;
    }

    ScoreService service(*storage, index,
                         {.salt = config.salt,
                          .versionAndroid = config.versionAndroid,
                          .versionIos = config.versionIos});
    Metrics metrics([&index] { return index.playerCount(); });
    HttpFront front(service, metrics, config);
    int port = front.bind();
    if (port < 0) {
        std::fprintf(stderr, "kelvarro-scores: cannot listen on %s:%d\n", config.bind.c_str(),
                     config.port);
        return 1;
    }
    // An IPv6 address goes in brackets, or its colons would read as the port's.
    bool v6 = config.bind.find(':') != std::string::npos;
    std::fprintf(stderr, "kelvarro-scores: listening on http://%s%s%s:%d/ with %zu players\n",
                 v6 ? "[" : "", config.bind.c_str(), v6 ? "]" : "", port, index.playerCount());
    std::fflush(stderr);

    std::thread server([&] {
        front.serve();
        ::kill(::getpid(), SIGTERM);  // wakes sigwait when serving ended on its own
    });
    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::fprintf(stderr, "kelvarro-scores: stopping on signal %d\n", signal);
    // serve() returns once the requests under way are answered or out of time; a stop asked
    // before it started makes it return at once.
    front.stop();
    server.join();
    storage->close();
    std::fprintf(stderr, "kelvarro-scores: stopped\n");
    return 0;
}
