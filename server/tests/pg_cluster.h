#pragma once
// A throw-away PostgreSQL server for the tests: initdb into a temporary directory and start it on
// a free loopback port, as an unprivileged user when the tests run as root.
#include <filesystem>
#include <memory>
#include <string>

namespace scores::testing {

class PgCluster {
public:
    /// The one server of this test process, started at the first call; nothing when the
    /// PostgreSQL server programs are not installed (`whyNot` says so).
    static PgCluster* shared(std::string* whyNot);

    ~PgCluster();
    /// A URL for a new, empty database of its own.
    std::string freshDatabase();
    int port() const { return port_; }

private:
    PgCluster() = default;
    bool start(std::string* whyNot);
    int runAs(const std::string& command) const;  // as the server's user; the exit status

    std::string bin_;
    std::string dir_;
    std::string user_;  // empty: the current user
    int port_ = 0;
    int databases_ = 0;
    bool running_ = false;
};

/// A fresh store for the running test: a new PostgreSQL database for "Postgres" (empty when
/// the server programs are missing, `whyNot` says why), else a SQLite file in a new folder,
/// `dir`, named after the test (the caller removes it).
std::string freshStore(const std::string& backend, std::filesystem::path& dir, std::string* whyNot);

}  // namespace scores::testing
