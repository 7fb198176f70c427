/*
 * Starts the service as a child process with its standard error on a pipe, and sends it single
 * HTTP requests. A reader thread appends what the pipe brings to log_ under the mutex, while the
 * constructor polls the same log to learn the port. Stopping reaps the child first and joins the
 * reader second, since the reader's loop ends when the pipe's writing end closes.
 */
#include "service_process.h"

#include <chrono>
#include <csignal>
#include <httplib.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace scores::testing {

ServiceProcess::ServiceProcess(std::vector<std::string> flags) {
    flags.insert(flags.begin(), {KELVARRO_SCORES_BINARY, "--port", "0"});
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // The pointers refer to the strings in flags, which must stay unchanged until execv has
        // read them.
        std::vector<char*> argv;
        for (auto& f : flags) argv.push_back(f.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    int readFd = pipeFds[0];
    reader_ = std::thread([this, readFd] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(readFd, buffer, sizeof buffer)) > 0) {
            std::lock_guard lock(mutex_);
            log_.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(readFd);
    });
    const std::string marker = "listening on http://";
    for (int i = 0; i < 1000; ++i) {
        {
            std::lock_guard lock(mutex_);
            auto at = log_.find(marker);
            // Waiting for the text after the address keeps a half-arrived line from being read as
            // a shorter port number.
            auto end = at == std::string::npos ? at : log_.find("/ with", at);
            if (end != std::string::npos) {
                // The last colon before the end mark precedes the port, and stoi stops at the
                // slash: ":8080/ with" gives 8080.
                port_ = std::stoi(log_.substr(log_.rfind(':', end) + 1));
                return;
            }
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child is already reaped here, so its id must not be signalled or waited for
            // again.
            pid_ = -1;
            reader_.join();
            throw std::runtime_error("kelvarro-scores exited at start: " + log_);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("kelvarro-scores did not start listening: " + log());
}

ServiceProcess::~ServiceProcess() {
    if (pid_ > 0) stop(SIGKILL);
    if (reader_.joinable()) reader_.join();
}

int ServiceProcess::stop(int signal) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    if (reader_.joinable()) reader_.join();
    // Follows the shell's convention: a child killed by SIGKILL, signal 9, gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

std::string ServiceProcess::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

HttpAnswer httpGet(int port, const std::string& target) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    client.set_url_encode(false);  // the target is escaped as the game escapes it
    auto res = client.Get(("/" + target).c_str());
    if (!res) return {};
    return HttpAnswer{.status = res->status,
                      .body = res->body,
                      .allowOrigin = res->get_header_value("Access-Control-Allow-Origin")};
}

}  // namespace scores::testing
