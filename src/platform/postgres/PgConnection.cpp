/*
 * Opens a libpq session, runs statements or a streamed binary COPY over it, and turns libpq's
 * failures into Failure exceptions with a kind and one line of text. The constructor lets
 * wantsVerifiedTls decide the TLS default and connectionFailureKind sort a failed login by its
 * message. Later errors go through fail, which has the connection's state and the SQLSTATE to go
 * by. Results own their libpq memory, while the connection handle belongs to the one Connection
 * that opened it.
 */
#include "platform/postgres/PgConnection.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <cstdlib>
#include <libpq-fe.h>

namespace ds::pg {
namespace {

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool isLoopback(const std::string& host) {
    if (host == "localhost")
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

struct Options {
    std::string host;
    std::string hostaddr;
    bool sslmodeGiven = false;
    bool ok = false;
};

// PQconninfoParse fills in only what the string itself sets, not defaults or environment
// variables, which is why wantsVerifiedTls reads those itself. The values are copied out before
// the parsed array is freed. On a string that does not parse, `ok` stays false.
Options optionsOf(const std::string& connection) {
    Options options;
    char* error = nullptr;
    PQconninfoOption* parsed = PQconninfoParse(connection.c_str(), &error);
    if (!parsed) {
        PQfreemem(error);
        return options;
    }
    options.ok = true;
    // The array has an entry for each option libpq knows, set or not, and ends with a null
    // keyword.
    for (const PQconninfoOption* o = parsed; o->keyword; ++o) {
        if (!o->val)
            continue;
        const std::string_view keyword = o->keyword;
        if (keyword == "host")
            options.host = o->val;
        else if (keyword == "hostaddr")
            options.hostaddr = o->val;
        else if (keyword == "sslmode" && *o->val)
            options.sslmodeGiven = true;
    }
    PQconninfoFree(parsed);
    return options;
}

} // namespace

const char* failureReason(FailureKind kind) {
    switch (kind) {
    case FailureKind::Unreachable:
        return "server unreachable";
    case FailureKind::PasswordRefused:
        return "password refused";
    case FailureKind::CertificateNotTrusted:
        return "certificate not trusted";
    case FailureKind::PermissionDenied:
        return "permission denied";
    case FailureKind::ConnectionLost:
        return "connection lost";
    case FailureKind::SchemaMissing:
        return "no team archive on the server";
    case FailureKind::SchemaNewer:
        return "server schema newer than this program";
    case FailureKind::Other:
        break;
    }
    return "server error";
}

// The first matching group wins, so the order counts: a message that mentions both a certificate
// and a refused connection is CertificateNotTrusted. `neededPassword` decides before the TLS and
// network texts are looked at. "the database system is" matches a server that is starting up or
// shutting down.
FailureKind connectionFailureKind(std::string_view message, bool neededPassword) {
    if (contains(message, "password authentication failed") ||
        contains(message, "no password supplied") || neededPassword)
        return FailureKind::PasswordRefused;
    if (contains(message, "certificate") || contains(message, "SSL error") ||
        contains(message, "does not match host name") || contains(message, "SSL is not enabled"))
        return FailureKind::CertificateNotTrusted;
    if (contains(message, "Connection refused") || contains(message, "could not connect") ||
        contains(message, "timeout expired") || contains(message, "could not translate host") ||
        contains(message, "No such file or directory") ||
        contains(message, "Network is unreachable") || contains(message, "No route to host") ||
        contains(message, "server closed the connection") ||
        contains(message, "the database system is"))
        return FailureKind::Unreachable;
    return FailureKind::Other;
}

bool wantsVerifiedTls(const std::string& connection) {
    const Options options = optionsOf(connection);
    // A string that does not parse gets no TLS default; the connection attempt then reports the
    // error.
    if (!options.ok || options.sslmodeGiven)
        return false;
    // The constructor passes sslmode as an explicit entry, which libpq ranks above the
    // environment, so without this test it would override the user's PGSSLMODE.
    if (const char* mode = std::getenv("PGSSLMODE"); mode && *mode)
        return false;
    // libpq connects to hostaddr when both are given, so that is the one to judge.
    std::string host = !options.hostaddr.empty() ? options.hostaddr : options.host;
    if (host.empty())
        if (const char* fromEnvironment = std::getenv("PGHOST"))
            host = fromEnvironment;
    // No host is libpq's default socket; a path or an abstract name is a socket too.
    if (host.empty() || host.front() == '/' || host.front() == '@')
        return false;
    // Several hosts: every one must be local for plain text to do.
    std::size_t start = 0;
    // For "localhost,db" the first pass takes "localhost" and sets start to 10; the second takes
    // "db", which is not loopback, and returns true. After the last item start is size + 1, which
    // ends the loop. Empty items are skipped.
    while (start <= host.size()) {
        const auto comma = std::min(host.find(',', start), host.size());
        const std::string one = host.substr(start, comma - start);
        if (!one.empty() && one.front() != '/' && !isLoopback(one))
            return true;
        start = comma + 1;
    }
    return false;
}

// "ERROR:  no such table\nLINE 1: ..." becomes "no such table". Without a newline, find gives npos
// and substr keeps the whole text.
std::string firstLine(std::string_view message) {
    for (const std::string_view prefix : {"FATAL:  ", "ERROR:  "})
        if (message.substr(0, prefix.size()) == prefix)
            message.remove_prefix(prefix.size());
    message = message.substr(0, message.find('\n'));
    while (!message.empty() && (message.back() == ' ' || message.back() == '\r'))
        message.remove_suffix(1);
    return std::string(message);
}

// Copies of a Result share the pg_result, and the last one to go clears it. A null pointer is
// allowed, as PQclear ignores it.
Result::Result(pg_result* result) : result_(result, &PQclear) {}

int Result::rows() const {
    return PQntuples(result_.get());
}

bool Result::isNull(int row, int column) const {
    return PQgetisnull(result_.get(), row, column) != 0;
}

// NULL comes out as an empty string here and in view; only isNull tells the two apart.
std::string Result::text(int row, int column) const {
    return std::string(PQgetvalue(result_.get(), row, column),
                       static_cast<std::size_t>(PQgetlength(result_.get(), row, column)));
}

std::string_view Result::view(int row, int column) const {
    return {PQgetvalue(result_.get(), row, column),
            static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
}

// Reads decimal digits, so it suits text results only; values from execBinary need binaryInteger.
// Text that does not start with a number, or one too large, leaves 0.
std::int64_t Result::integer(int row, int column) const {
    const std::string value = text(row, column);
    std::int64_t number = 0;
    std::from_chars(value.data(), value.data() + value.size(), number);
    return number;
}

Connection::Connection(const ConnectionSettings& settings) {
    // libpq takes connect_timeout in seconds and tcp_user_timeout in milliseconds: a limit of 10
    // gives "10" and "10000". Both strings must live until the connect call, since the vectors
    // below hold only pointers.
    const std::string timeout = std::to_string(std::max(2, settings.timeLimitSeconds));
    const std::string userTimeout = std::to_string(std::max(2, settings.timeLimitSeconds) * 1000);
    // Entries before "dbname" are defaults the connection string may override; after it they
    // win. The password and TLS mode are defaults, the time limits are ours.
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    if (wantsVerifiedTls(settings.connection)) {
        keywords.push_back("sslmode");
        values.push_back("verify-full");
    }
    // An entry here would outrank PGPASSWORD, so the keyring's password is passed only when that
    // variable is not set.
    if (!settings.password.empty() && !std::getenv("PGPASSWORD")) {
        keywords.push_back("password");
        values.push_back(settings.password.c_str());
    }
    keywords.push_back("dbname");
    values.push_back(settings.connection.c_str());
    for (const auto& [keyword, value] :
         {std::pair<const char*, const char*>{"connect_timeout", timeout.c_str()},
          {"tcp_user_timeout", userTimeout.c_str()},
          {"application_name", "depthsurvey"},
          // Texts in and out as UTF-8 whatever the server's default, set with the login rather
          // than by a statement after it.
          {"client_encoding", "UTF8"}}) {
        keywords.push_back(keyword);
        values.push_back(value);
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // The final 1 makes libpq expand the dbname entry as a connection string or URI; with 0 it
    // would be taken as a plain database name.
    conn_ = PQconnectdbParams(keywords.data(), values.data(), 1);
    if (!conn_)
        throw Failure(FailureKind::Other, "out of memory connecting to the team archive");
    if (PQstatus(conn_) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish. The close has to
        // happen here because the destructor does not run when a constructor throws.
        const std::string message = PQerrorMessage(conn_);
        const bool neededPassword = PQconnectionNeedsPassword(conn_) != 0;
        PQfinish(conn_);
        conn_ = nullptr;
        // libpq puts "connection to server at ... failed: " before the reason.
        std::string line = firstLine(message);
        // The kind is judged on the full message, as the telling words may stand after the first
        // line, which is all the operator sees.
        throw Failure(connectionFailureKind(message, neededPassword), line);
    }
    // libpq writes the server's notices and warnings to standard error by default; a failure
    // that matters reaches the caller as an error, and the rest would break one-line output.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
}

Connection::~Connection() {
    if (conn_)
        PQfinish(conn_);
}

std::string Connection::server() const {
    const char* host = PQhost(conn_);
    return std::string(host ? host : "") + ":" + (PQport(conn_) ? PQport(conn_) : "");
}

Result Connection::exec(const std::string& sql, const std::vector<Param>& params) {
    return run(sql, params, 0);
}

Result Connection::execBinary(const std::string& sql, const std::vector<Param>& params) {
    return run(sql, params, 1);
}

Result Connection::run(const std::string& sql, const std::vector<Param>& params, int format) {
    PGresult* raw = nullptr;
    // PQexec takes several statements in one string, while PQexecParams takes just one. A binary
    // result needs PQexecParams even without parameters.
    if (params.empty() && format == 0) {
        raw = PQexec(conn_, sql.c_str());
    } else {
        std::vector<const char*> values;
        std::vector<int> lengths;
        std::vector<int> formats;
        for (const Param& p : params) {
            // A null pointer is how libpq receives SQL NULL. The pointers refer into `params`,
            // which outlives the call.
            values.push_back(p.isNull ? nullptr : p.value.data());
            lengths.push_back(static_cast<int>(p.value.size()));
            formats.push_back(p.binary ? 1 : 0);
        }
        // Text parameters go as text: the server reads them as UTF-8 whatever the type.
        raw = PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr,
                           values.data(), lengths.data(), formats.data(), format);
    }
    // Takes ownership before the status is checked, so the result is also freed when fail throws.
    Result result(raw);
    const auto status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    fail(raw);
}

void Connection::copyRows(const std::string& select, const CopyRowHandler& row) {
    const std::string sql = "COPY (" + select + ") TO STDOUT (FORMAT binary)";
    {
        const Result started(PQexec(conn_, sql.c_str()));
        pg_result* raw = started.raw();
        if (!raw || PQresultStatus(raw) != PGRES_COPY_OUT)
            fail(raw);
    }
    BinaryCopyReader reader;
    for (;;) {
        char* bytes = nullptr;
        // Blocks until a row's data arrives. -1 marks the end and -2 an error; both leave the
        // loop, and only PGRES_COMMAND_OK passes below.
        const int length = PQgetCopyData(conn_, &bytes, 0);
        if (length < 0)
            break;
        // Frees libpq's buffer on each pass, also when feed or the row handler throws.
        const std::unique_ptr<char, decltype(&PQfreemem)> owned(bytes, &PQfreemem);
        try {
            reader.feed({bytes, static_cast<std::size_t>(length)}, row);
        } catch (const CopyFormatError& broken) {
            throw Failure(FailureKind::Other,
                          std::string("the server's listing cannot be read: ") + broken.what());
        }
    }
    // The end of the copy: the server's verdict on the whole of it, then nothing more.
    const Result ended(PQgetResult(conn_));
    // libpq holds the command as unfinished until PQgetResult returns null, so the rest is drained
    // before the connection can serve again.
    while (pg_result* more = PQgetResult(conn_))
        PQclear(more);
    if (!ended.raw() || PQresultStatus(ended.raw()) != PGRES_COMMAND_OK)
        fail(ended.raw());
    // The server may report success, yet without the end marker the reader has not seen a complete
    // listing.
    if (!reader.finished())
        throw Failure(FailureKind::ConnectionLost, "the server's listing ended early");
}

// Copies the texts it needs from `raw`, which stays owned by the caller's Result and is freed as
// the exception unwinds. Without a result, the message comes from the connection. A broken
// connection outranks the SQLSTATE, so 42501 (insufficient privilege) counts only while the
// connection stands.
void Connection::fail(pg_result* raw) const {
    const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
    const std::string sqlState = state ? state : "";
    const std::string message = firstLine(raw ? PQresultErrorMessage(raw) : PQerrorMessage(conn_));
    FailureKind kind = FailureKind::Other;
    if (PQstatus(conn_) == CONNECTION_BAD)
        kind = FailureKind::ConnectionLost;
    else if (sqlState == "42501")
        kind = FailureKind::PermissionDenied;
    throw Failure(kind,
                  message.empty() ? std::string("the team archive's connection broke") : message,
                  sqlState);
}

} // namespace ds::pg
