// A throwaway PostgreSQL 15 cluster for tests: initdb in a temporary folder of its own, postgres on
// a free loopback port and a socket in that folder, TLS from a certificate authority made for the
// cluster, logins over TCP by password (scram-sha-256), the superuser over the socket without
// one. Run as Debian's postgres system user when the tests run as root, since the server
// refuses to run as root.
#pragma once

#include <QProcess>
#include <filesystem>
#include <string>

namespace ds::test {

class PostgresServer {
public:
    // Makes the cluster and its certificates in a new folder (removed again when the object
    // goes), starts the server and waits until it answers. Throws std::runtime_error when it
    // does not come up. The folder is the server's own, not the test's: when the tests run as
    // root the server's user must reach it.
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    int port() const { return port_; }
    // The certificate authority that issued the server's certificate (for 127.0.0.1 and
    // localhost), and one that did not.
    std::filesystem::path caCertificate() const;
    std::filesystem::path otherCaCertificate() const;
    const std::filesystem::path& socketFolder() const { return folder_; }

    // The superuser over the socket, no password: for setting up and checking.
    std::string superuserConnection(const std::string& database) const;
    // A login over TCP with TLS, checked against caCertificate().
    std::string tlsConnection(const std::string& user, const std::string& database) const;

    // Runs SQL as the superuser in `database` and gives the rows, one line each, values split
    // by '|'. Throws std::runtime_error with the server's message when it fails.
    std::string sql(const std::string& statement, const std::string& database = "postgres") const;
    // A new database, and a login role with a password that is a member of `memberOf`.
    void createDatabase(const std::string& name) const;
    void createLogin(const std::string& user, const std::string& password,
                     const std::string& memberOf = {}) const;

    // Kills the server as a crash would (immediate shutdown: no checkpoint, connections cut),
    // and starts it again on the same port and data.
    void crash();
    void start();
    bool running() const { return process_.state() != QProcess::NotRunning; }

private:
    void makeCertificates();
    void initCluster();
    void waitUntilReady();

    std::filesystem::path folder_;
    QProcess process_;
    int port_ = 0;
};

} // namespace ds::test
