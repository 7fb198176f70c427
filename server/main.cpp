// kelvarro-scores: the score service the game talks to. See --help.
#include "config.h"
#include "http_front.h"
#include "rank_index.h"
#include "score_service.h"
#include "storage.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <pthread.h>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace scores;
    auto parsed = parseArgs(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.config) {
        bool help = parsed.message.rfind("usage:", 0) == 0;
        std::fprintf(help ? stdout : stderr, "%s%s", parsed.message.c_str(), help ? "" : "\n");
        return help ? 0 : 2;
    }
    const Config& config = *parsed.config;

    // SIGTERM and SIGINT are taken by sigwait below, so every thread started later blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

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
    HttpFront front(service, config);
    int port = front.bind();
    if (port < 0) {
        std::fprintf(stderr, "kelvarro-scores: cannot listen on %s:%d\n", config.bind.c_str(),
                     config.port);
        return 1;
    }
    std::fprintf(stderr, "kelvarro-scores: listening on http://%s:%d/ with %zu players\n",
                 config.bind.c_str(), port, index.playerCount());
    std::fflush(stderr);

    std::atomic<bool> served{false};
    std::thread server([&] {
        front.serve();
        served = true;
        ::kill(::getpid(), SIGTERM);  // wakes sigwait when serving ended on its own
    });
    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::fprintf(stderr, "kelvarro-scores: stopping on signal %d\n", signal);
    // serve() returns once the requests under way are answered; a stop asked before the server
    // had started listening would be lost, so ask until it has ended.
    while (!served) {
        front.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server.join();
    storage->close();
    std::fprintf(stderr, "kelvarro-scores: stopped\n");
    return 0;
}
