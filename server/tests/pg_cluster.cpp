/*
 * Runs one private PostgreSQL server for the whole test process and hands out empty stores to
 * single tests. The first request finds the server programs, creates a data directory under /tmp
 * and starts the server on a loopback port; later requests reuse that outcome, good or bad. Each
 * Postgres test then gets its own database on the shared server, while other backends get a SQLite
 * path in a new folder. Shell commands go through one helper that switches account when the tests
 * run as root, so the account must be settled before the first command.
 */
#include "pg_cluster.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace scores::testing {

namespace {

// Paths are compared as text, so of 15 and 16 the bin directory under 16 wins. A missing parent
// directory sets `ec` instead of throwing and gives an empty string.
std::string findBinDir() {
    std::error_code ec;
    std::string best;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
        auto bin = entry.path() / "bin";
        if (std::filesystem::exists(bin / "initdb") && std::filesystem::exists(bin / "pg_ctl")) {
            if (bin.string() > best) best = bin.string();
        }
    }
    return best;
}

// Binding to port 0 lets the kernel choose. The socket is closed before returning, so another
// process can take the port before the server does; 0 means no port was found.
int freePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    ::close(s);
    return port;
}

}  // namespace

PgCluster* PgCluster::shared(std::string* whyNot) {
    static std::unique_ptr<PgCluster> cluster;
    static std::string reason;
    static std::string broken;  // installed but failed to start: every test fails, none skips
    static bool tried = false;
    if (!tried) {
        // Set before the attempt, so a failed start is remembered rather than repeated for each
        // test.
        tried = true;
        std::unique_ptr<PgCluster> c(new PgCluster);
        try {
            if (c->start(&reason)) cluster = std::move(c);
        } catch (const std::exception& e) {
            broken = e.what();
        }
    }
    if (!broken.empty()) throw std::runtime_error(broken);
    if (!cluster && whyNot) *whyNot = reason;
    return cluster.get();
}

bool PgCluster::start(std::string* whyNot) {
    bin_ = findBinDir();
    if (bin_.empty()) {
        *whyNot = "PostgreSQL server programs not found under /usr/lib/postgresql (install the "
                  "Debian package postgresql)";
        return false;
    }
    // mkdtemp overwrites the X characters in place, hence a writable array.
    char pattern[] = "/tmp/kelvarro-pg-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary directory");
    dir_ = pattern;
    // The server refuses to run as root: hand the directory to an unprivileged account.
    if (::geteuid() == 0) {
        for (const char* name : {"postgres", "nobody"}) {
            if (passwd* pw = ::getpwnam(name)) {
                user_ = name;
                if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
                    throw std::runtime_error("cannot hand the directory to " + user_);
                }
                break;
            }
        }
        if (user_.empty()) throw std::runtime_error("no unprivileged account for PostgreSQL");
    }
    if (runAs("'" + bin_ + "/initdb' -D '" + dir_ + "/data' -A trust -U kelvarro -E UTF8 " +
              "--no-sync >'" + dir_ + "/initdb.log' 2>&1") != 0) {
        throw std::runtime_error("initdb failed, see " + dir_ + "/initdb.log");
    }
    // Each attempt draws a new port, which covers one lost between the probe and the server's own
    // bind.
    for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
        port_ = freePort();
        std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) + " -k " +
                              dir_ + " -c fsync=off -c max_connections=200";
        running_ = runAs("'" + bin_ + "/pg_ctl' -D '" + dir_ + "/data' -w -t 60 -l '" + dir_ +
                         "/server.log' -o '" + options + "' start >/dev/null 2>&1") == 0;
    }
    if (!running_) throw std::runtime_error("PostgreSQL did not start, see " + dir_);
    return true;
}

PgCluster::~PgCluster() {
    if (running_) {
        // Immediate mode skips the orderly shutdown, as the data is deleted next; the server must
        // stop before its files go.
        runAs("'" + bin_ + "/pg_ctl' -D '" + dir_ + "/data' -m immediate stop >/dev/null 2>&1");
    }
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

int PgCluster::runAs(const std::string& command) const {
    // The command sits inside double quotes here, so callers may quote only with single quotes.
    // Its redirections run as the switched user, who therefore owns the logs.
    std::string line = user_.empty()
                           ? command
                           : "runuser -u " + user_ + " -- sh -c \"cd /tmp && " + command + "\"";
    int status = std::system(line.c_str());
    // A command ended by a signal has no exit status and yields -1, which callers treat as
    // failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PgCluster::freshDatabase() {
    std::string name =
        "kelvarro_" + std::to_string(::getpid()) + "_" + std::to_string(++databases_);
    std::string admin = "postgresql://kelvarro@127.0.0.1:" + std::to_string(port_) + "/postgres";
    PGconn* conn = PQconnectdb(admin.c_str());
    PGresult* r = PQexec(conn, ("CREATE DATABASE " + name).c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    // Copied now because PQfinish frees the connection's message.
    std::string why = PQerrorMessage(conn);
    PQclear(r);
    PQfinish(conn);
    if (!ok) throw std::runtime_error("CREATE DATABASE failed: " + why);
    return "postgresql://kelvarro@127.0.0.1:" + std::to_string(port_) + "/" + name;
}

std::string freshStore(const std::string& backend, std::filesystem::path& dir,
                       std::string* whyNot) {
    if (backend == "Postgres") {
        PgCluster* cluster = PgCluster::shared(whyNot);
        return cluster ? cluster->freshDatabase() : std::string();
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = std::string(info->test_suite_name()) + "-" + info->name();
    // A slash left in the name would split the folder into nested ones.
    std::replace(test.begin(), test.end(), '/', '-');  // "Storage/Name/Sqlite"
    dir = std::filesystem::temp_directory_path() /
          ("kelvarro-scores-test-" + std::to_string(::getpid()) + "-" + test);
    // Clears what an earlier process with the same pid may have left, so the test starts without a
    // database file.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return (dir / "scores.sqlite").string();
}

}  // namespace scores::testing
