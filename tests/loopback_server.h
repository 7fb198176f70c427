/*
 * Serves canned HTTP replies over real sockets to a client under test. The constructor binds and
 * listens before it starts the thread, so a URL can be used as soon as the object exists. That
 * thread polls the listening socket and the open connections, gathers a request up to its blank
 * line, looks up the route and closes the connection once it has replied. The test's thread and
 * the server's share an atomic stop flag and, under a mutex, the list of requested targets.
 */
#pragma once
// A loopback HTTP server for tests of the real HTTP client.
#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace loopback_test {

/// A tiny HTTP server on 127.0.0.1 with an ephemeral port, on one thread of its own. Routes
/// answer with a status and body, or hang without answering until the client gives up.
class LoopbackServer {
public:
    struct Route {
        int status = 200;
        std::string body;
        bool hang = false;
        bool withoutLength = false;  // the body ends where the connection closes
    };

    explicit LoopbackServer(std::map<std::string, Route> routes) : m_routes(std::move(routes)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 makes the kernel pick a free port, so servers can run side by side; getsockname
        // below reads back which one it picked.
        addr.sin_port = 0;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_listen, 16) != 0) {
            throw std::runtime_error("loopback server cannot listen");
        }
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        // The thread polls m_listen until it sees the flag, so the socket is closed only after the
        // join. The 10 ms poll timeout keeps an idle loop from delaying this.
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    std::string url(const std::string& target) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + target;
    }
    // Returns a copy, since the server thread may still be appending. A target is recorded before
    // its reply goes out, so a test that has its answer finds the request here, query included.
    std::vector<std::string> targets() {
        std::lock_guard lock(m_mutex);
        return m_targets;
    }

private:
    struct Client {
        int fd;
        std::string in;
    };
    void serve() {
        std::vector<Client> clients;
        int accepted = 0;
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            for (auto& c : clients) fds.push_back({c.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 10) <= 0) continue;
            // Bounded: the tests make a handful of requests.
            if ((fds[0].revents & POLLIN) && accepted < 64) {
                int fd = ::accept(m_listen, nullptr, nullptr);
                if (fd >= 0) clients.push_back({fd, {}}), ++accepted;
            }
            // Entry i belongs to clients[i - 1]. A connection accepted just above sits at the end
            // of clients with no entry yet, and closed ones are only marked -1 until the loop is
            // over, so the pairing holds.
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                Client& c = clients[i - 1];
                char buf[2048];
                ssize_t n = ::read(c.fd, buf, sizeof buf);
                if (n <= 0) {
                    ::close(c.fd);
                    c.fd = -1;
                    continue;
                }
                c.in.append(buf, static_cast<std::size_t>(n));
                // Headers may arrive over several reads, so nothing is answered before the blank
                // line.
                if (c.in.find("\r\n\r\n") != std::string::npos && respond(c)) {
                    ::close(c.fd);
                    c.fd = -1;
                }
            }
            std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
        }
        for (auto& c : clients) ::close(c.fd);
    }
    // Returns false for a route that hangs.
    bool respond(Client& c) {
        std::istringstream line(c.in.substr(0, c.in.find("\r\n")));
        std::string method, target;
        line >> method >> target;
        {
            std::lock_guard lock(m_mutex);
            m_targets.push_back(target);
        }
        // Routes match without the query: "/a?x=1" is looked up as "/a".
        auto it = m_routes.find(target.substr(0, target.find('?')));
        Route route = it == m_routes.end() ? Route{404, "no route"} : it->second;
        if (route.hang) {
            // The connection stays open and unanswered; serve() closes it when the client hangs up
            // or the server stops.
            c.in.clear();
            return false;
        }
        std::string out = "HTTP/1.1 " + std::to_string(route.status) + " X\r\n";
        if (!route.withoutLength)
            out += "Content-Length: " + std::to_string(route.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n" + route.body;
        // Blocking, so a large body goes out whole.
        int flags = ::fcntl(c.fd, F_GETFL);
        ::fcntl(c.fd, F_SETFL, flags & ~O_NONBLOCK);
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished
        // client into an error return instead of a SIGPIPE that would end the test process.
        for (std::size_t sent = 0; sent < out.size();) {
            ssize_t n = ::send(c.fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::map<std::string, Route> m_routes;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::string> m_targets;
    std::thread m_thread;
};

/// A port on which nothing listens (bound once, then let go).
inline int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace loopback_test
