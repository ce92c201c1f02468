// A connection to a PostgreSQL server through libpq: connection strings and URIs, service files,
// ~/.pgpass and PGPASSWORD all work as for every PostgreSQL client. The only things added here
// are a password from the keyring, a time limit, and sslmode=verify-full where the string does
// not choose and the server is not on this machine.
#pragma once

#include "platform/postgres/PgCopyBinary.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace ds::pg {

struct ConnectionSettings {
    std::string connection; // a libpq connection string or URI
    std::string password;   // from the keyring; empty leaves it to libpq (~/.pgpass, PGPASSWORD)
    int timeLimitSeconds = 10;
};

// Why a connection or a statement failed, as an operator can act on it.
enum class FailureKind {
    Unreachable,
    PasswordRefused,
    CertificateNotTrusted,
    PermissionDenied,
    ConnectionLost,
    // The server's Depth Survey schema: none yet, or newer than this program reads.
    SchemaMissing,
    SchemaNewer,
    Other,
};

// The short reason an operator sees for a kind: "server unreachable", "password refused", ...
const char* failureReason(FailureKind kind);

class Failure : public std::runtime_error {
public:
    Failure(FailureKind kind, const std::string& message, std::string sqlState = {})
        : std::runtime_error(message), kind_(kind), sqlState_(std::move(sqlState)) {}
    FailureKind kind() const { return kind_; }
    const std::string& sqlState() const { return sqlState_; }

private:
    FailureKind kind_;
    std::string sqlState_;
};

// The kind of a failed connection from libpq's message. Connection failures carry no SQLSTATE,
// so the message is all there is.
FailureKind connectionFailureKind(std::string_view libpqMessage, bool neededPassword);

// Whether the connection string, with the environment libpq reads, leaves sslmode unset and
// names a server not on this machine (neither a socket nor a loopback address).
bool wantsVerifiedTls(const std::string& connection);

// One parameter of a statement: text, bytes (sent binary), or NULL.
struct Param {
    static Param text(std::string value) { return {std::move(value), false, false}; }
    static Param bytes(std::string value) { return {std::move(value), true, false}; }
    static Param null() { return {{}, false, true}; }
    std::string value;
    bool binary = false;
    bool isNull = false;
};

class Result {
public:
    explicit Result(pg_result* result);
    int rows() const;
    bool isNull(int row, int column) const;
    std::string text(int row, int column) const;
    // The value's bytes where the result keeps them: valid while the result lives.
    std::string_view view(int row, int column) const;
    std::int64_t integer(int row, int column) const;
    // The result as libpq keeps it, for the connection's own use.
    pg_result* raw() const { return result_.get(); }

private:
    std::shared_ptr<pg_result> result_;
};

class Connection {
public:
    // Connects; throws Failure with a one-line message and its kind.
    explicit Connection(const ConnectionSettings& settings);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one statement (several when there are no parameters); throws Failure.
    Result exec(const std::string& sql, const std::vector<Param>& params = {});
    // Each column of the result in binary when asked for (bytea as its bytes).
    Result execBinary(const std::string& sql, const std::vector<Param>& params);

    // Runs `COPY (select) TO STDOUT (FORMAT binary)` and hands each row to `row` as it arrives,
    // so that no more than a row is held at a time; the fields are as execBinary gives them.
    // Throws Failure; after one, or an exception from `row`, the connection is only for closing.
    void copyRows(const std::string& select, const CopyRowHandler& row);

    // Host and port as the connection ended up using them: for messages.
    std::string server() const;

private:
    Result run(const std::string& sql, const std::vector<Param>& params, int resultFormat);
    [[noreturn]] void fail(pg_result* result) const;
    pg_conn* conn_ = nullptr;
};

// The first line of a libpq or server message, without "FATAL:  " and trailing space.
std::string firstLine(std::string_view message);

} // namespace ds::pg
