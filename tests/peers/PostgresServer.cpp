/*
 * Builds and runs a disposable database server out of external programs: openssl makes the
 * certificates, initdb the cluster, and postgres stays up as process_. The order in the
 * constructor matters: initCluster() hands over certificate files that makeCertificates() has
 * written, and start() needs both the cluster and port_. Everything lives under folder_, which is
 * also the socket folder that superuserConnection() names. sql() opens a fresh libpq connection
 * per call, and the create methods go through it, so no session state carries over between calls.
 */
#include "peers/PostgresServer.h"

#include "peers/PeerProcess.h"
#include "peers/SmtpServer.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <grp.h>
#include <libpq-fe.h>
#include <memory>
#include <pwd.h>
#include <stdexcept>
#include <stdlib.h>
#include <thread>
#include <unistd.h>

namespace ds::test {
namespace {

namespace fs = std::filesystem;

const char* const kBin = "/usr/lib/postgresql/15/bin/";
// Only tested for existence: where it is missing, the preload setting is left out, since the
// server refuses to start when a preloaded library cannot be found.
const char* const kPostgisLibrary = "/usr/lib/postgresql/15/lib/postgis-3.so";

// Who the server runs as: the postgres system user when we are root, else ourselves.
struct ServerUser {
    // When this is false, uid and gid keep their zeros and mean nothing, so check it before using
    // them.
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

ServerUser serverUser() {
    ServerUser user;
    if (::geteuid() != 0)
        return user;
    const passwd* entry = ::getpwnam("postgres");
    if (!entry)
        throw std::runtime_error("running as root, but there is no postgres system user");
    user.switchUser = true;
    user.uid = entry->pw_uid;
    user.gid = entry->pw_gid;
    return user;
}

// The child drops to the server's user first: the parent-death signal is cleared by a change
// of credentials, so it is set after.
void prepareChild(QProcess& process, const ServerUser& user) {
    // Read in the parent and captured by value, because the modifier runs in the child, where
    // getpid() would give the child's own id.
    const pid_t testBinary = ::getpid();
    process.setChildProcessModifier([testBinary, user] {
        if (user.switchUser &&
            (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0))
            ::_exit(126);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before the signal was armed, no signal will come; a changed parent id
        // shows that, and the child leaves by itself.
        if (::getppid() != testBinary)
            ::_exit(1);
    });
}

// Changes the owner of this one path, not of what a folder holds. Does nothing when the server
// runs as ourselves.
void handOver(const fs::path& path, const ServerUser& user) {
    if (user.switchUser && ::chown(path.c_str(), user.uid, user.gid) != 0)
        throw std::runtime_error("cannot hand " + path.string() +
                                 " to postgres: " + std::strerror(errno));
}

// Runs a program to its end and returns its output, with stderr merged in so that a failure
// carries the program's own message. A null user keeps the test binary's account. Failing to
// start, taking over 120 s, crashing and a non-zero exit code all throw.
std::string run(const QString& program, const QStringList& arguments, const ServerUser* user) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (user)
        prepareChild(process, *user);
    else
        endWithTestBinary(process);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        throw std::runtime_error(program.toStdString() +
                                 " failed: " + process.readAll().toStdString());
    return process.readAll().toStdString();
}

void writeText(const fs::path& path, const std::string& text, bool append = false) {
    std::ofstream out(path, append ? std::ios::app : std::ios::trunc);
    out << text;
    // This one check covers opening, writing and flushing, since a stream that failed earlier
    // stays failed.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

} // namespace

PostgresServer::PostgresServer() {
    // mkdtemp replaces the six X in place, so afterwards pattern holds the real name. The folder
    // is open to its owner alone, which is why initCluster() must hand it over.
    std::string pattern = (fs::temp_directory_path() / "ds-postgres-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error(std::string("cannot make a folder for PostgreSQL: ") +
                                 std::strerror(errno));
    folder_ = pattern;
    try {
        makeCertificates();
        initCluster();
        port_ = unusedLoopbackPort();
        start();
    } catch (...) {
        // A constructor that throws gets no destructor call, so the server and folder are cleared
        // away here. The error_code overload keeps a failed removal from replacing the original
        // exception.
        stopPeer(process_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        throw;
    }
}

PostgresServer::~PostgresServer() {
    // SIGTERM is a smart shutdown that waits for clients; SIGINT ends them at once.
    if (process_.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(process_.processId()), SIGINT);
        if (!process_.waitForFinished(15000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

fs::path PostgresServer::caCertificate() const {
    return folder_ / "ca.crt";
}

fs::path PostgresServer::otherCaCertificate() const {
    return folder_ / "other-ca.crt";
}

// A certificate authority, the server's certificate from it for 127.0.0.1 and localhost, and a
// second authority that signed nothing here.
void PostgresServer::makeCertificates() {
    const auto at = [this](const char* name) {
        return QString::fromStdString((folder_ / name).string());
    };
    for (const char* ca : {"ca", "other-ca"})
        run("openssl",
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
             QStringLiteral("/CN=Depth Survey test %1").arg(ca), "-keyout",
             at((std::string(ca) + ".key").c_str()), "-out",
             at((std::string(ca) + ".crt").c_str())},
            nullptr);
    writeText(folder_ / "server.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    run("openssl",
        {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
         at("server.key"), "-out", at("server.csr")},
        nullptr);
    run("openssl",
        {"x509", "-req", "-in", at("server.csr"), "-CA", at("ca.crt"), "-CAkey", at("ca.key"),
         "-CAcreateserial", "-days", "2", "-extfile", at("server.ext"), "-out", at("server.crt")},
        nullptr);
    // postgres refuses a private key that group or others can access.
    fs::permissions(folder_ / "server.key", fs::perms::owner_read | fs::perms::owner_write);
}

void PostgresServer::initCluster() {
    const ServerUser user = serverUser();
    // Before initdb, which creates data inside this folder as the server's user.
    handOver(folder_, user);
    handOver(folder_ / "server.key", user);
    handOver(folder_ / "server.crt", user);
    const fs::path data = folder_ / "data";
    run(QString(kBin) + "initdb",
        {"-D", QString::fromStdString(data.string()), "-A", "trust", "-U", "postgres", "-E", "UTF8",
         "--locale=C.UTF-8", "--no-sync"},
        &user);
    // The superuser needs no password over the socket; every TCP login needs one.
    writeText(data / "pg_hba.conf", "local all all trust\n"
                                    "host all all 127.0.0.1/32 scram-sha-256\n");
    // Appended to the file initdb wrote: when a setting appears twice, postgres takes the last
    // one.
    writeText(data / "postgresql.conf",
              "ssl = on\n"
              "ssl_cert_file = '" +
                  (folder_ / "server.crt").string() +
                  "'\n"
                  "ssl_key_file = '" +
                  (folder_ / "server.key").string() +
                  "'\n"
                  "fsync = off\n"
                  "max_connections = 40\n"
                  "shared_buffers = 32MB\n" +
                  // As the README sets a team server up: PostGIS loaded once by the server,
                  // not by each new connection's first upload.
                  (fs::exists(kPostgisLibrary) ? "shared_preload_libraries = 'postgis-3'\n" : ""),
              true);
}

// Also brings the server back after crash(): port_ and the data folder are unchanged, and the log
// is appended to, so it covers earlier runs too.
void PostgresServer::start() {
    const ServerUser user = serverUser();
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(QString::fromStdString((folder_ / "server.log").string()),
                                   QIODevice::Append);
    prepareChild(process_, user);
    process_.start(QString(kBin) + "postgres",
                   {"-D", QString::fromStdString((folder_ / "data").string()), "-k",
                    QString::fromStdString(folder_.string()), "-p", QString::number(port_), "-c",
                    "listen_addresses=127.0.0.1"});
    if (!process_.waitForStarted(10000))
        throw std::runtime_error("postgres did not start");
    waitUntilReady();
}

void PostgresServer::waitUntilReady() {
    const std::string conninfo = superuserConnection("postgres");
    // 600 tries with 50 ms pauses give about 30 s, plus the time the pings take. A server still
    // starting up or recovering does not answer PQPING_OK.
    for (int attempt = 0; attempt < 600; ++attempt) {
        if (PQping(conninfo.c_str()) == PQPING_OK)
            return;
        if (process_.state() == QProcess::NotRunning)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream log(folder_ / "server.log");
    throw std::runtime_error("PostgreSQL did not come up: " +
                             std::string(std::istreambuf_iterator<char>(log), {}));
}

// Leaves the data folder as it was, so the next start() recovers from the write-ahead log. That
// works despite fsync = off, because the operating system keeps running and still holds the
// unsynced writes.
void PostgresServer::crash() {
    ::kill(static_cast<pid_t>(process_.processId()), SIGQUIT);
    if (!process_.waitForFinished(15000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

std::string PostgresServer::superuserConnection(const std::string& database) const {
    // A host that begins with a slash makes libpq use the Unix socket in that folder. The port
    // still counts, as it is part of the socket's name: 5433 means .s.PGSQL.5433.
    return "host=" + folder_.string() + " port=" + std::to_string(port_) +
           " user=postgres dbname=" + database;
}

std::string PostgresServer::tlsConnection(const std::string& user,
                                          const std::string& database) const {
    // Holds no password, though the TCP rule in pg_hba.conf demands one: the caller has to supply
    // it.
    return "host=127.0.0.1 port=" + std::to_string(port_) + " user=" + user +
           " dbname=" + database + " sslmode=verify-full sslrootcert=" + caCertificate().string();
}

std::string PostgresServer::sql(const std::string& statement, const std::string& database) const {
    const Connection connection(PQconnectdb(superuserConnection(database).c_str()), &PQfinish);
    if (PQstatus(connection.get()) != CONNECTION_OK)
        throw std::runtime_error(std::string("cannot reach the test cluster: ") +
                                 PQerrorMessage(connection.get()));
    // Drops notices, which libpq would otherwise print to stderr.
    PQsetNoticeProcessor(
        connection.get(), [](void*, const char*) {}, nullptr);
    // Given several statements, PQexec returns the last one's result and runs them in one
    // transaction, so CREATE DATABASE has to be sent alone.
    const Result result(PQexec(connection.get(), statement.c_str()), &PQclear);
    const auto status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error(statement + ": " + PQresultErrorMessage(result.get()));
    std::string rows;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        for (int column = 0; column < PQnfields(result.get()); ++column) {
            if (column > 0)
                rows += '|';
            // Two rows (1, a) and (2, NULL) become "1|a\n2|\n": a NULL reads like an empty string.
            // A command without rows gives an empty string.
            rows += PQgetvalue(result.get(), row, column);
        }
        rows += '\n';
    }
    return rows;
}

void PostgresServer::createDatabase(const std::string& name) const {
    // The double quotes keep upper case, which PostgreSQL would otherwise fold to lower case.
    sql("CREATE DATABASE \"" + name + "\"");
}

void PostgresServer::createLogin(const std::string& user, const std::string& password,
                                 const std::string& memberOf) const {
    // The role in memberOf must already exist; left empty, the IN ROLE clause is omitted. Roles
    // belong to the whole cluster, so the login is known in every database.
    sql("CREATE ROLE \"" + user + "\" LOGIN PASSWORD '" + password + "'" +
        (memberOf.empty() ? std::string() : " IN ROLE \"" + memberOf + "\""));
}

} // namespace ds::test
