#pragma once
// Runs the kelvarro-scores program for a test: on a free loopback port, its log collected.
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace scores::testing {

class ServiceProcess {
public:
    /// Starts the service with these flags (plus --port 0) and waits until it listens; throws
    /// when it exits first.
    explicit ServiceProcess(std::vector<std::string> flags);
    ~ServiceProcess();  // kills it if still running

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    /// Sends the signal and waits; the exit status, or 128 + signal when killed by one.
    int stop(int signal);
    /// Everything it wrote to its standard error so far.
    std::string log() const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::string log_;
};

struct HttpAnswer {
    int status = 0;  // 0 when no answer arrived
    std::string body;
    std::string allowOrigin;
};

/// One GET of base + target ("addscore.php?name=..."), on a connection of its own.
HttpAnswer httpGet(int port, const std::string& target);

}  // namespace scores::testing
