/*
 * Turns SQLite's C calls into objects that release their handles and exceptions that carry result
 * codes. A connection prepares statements; a statement takes its parameters in order, is stepped
 * row by row and has its columns read between steps. It keeps a pointer to its connection for
 * error reports, so the connection must outlive the statement's use.
 */
#include "archive/Sqlite.h"

#include <sqlite3.h>

namespace ds::sqlite {

Connection::Connection(const std::filesystem::path& path, bool create) {
    // NOMUTEX leaves out SQLite's own lock on the connection, so two threads must not use it at
    // the same time.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) |
                      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    const int code = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (code != SQLITE_OK) {
        // A connection that failed to open still holds the message; it must be closed all the
        // same.
        const Failure failure(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code), code,
                              db_ ? sqlite3_system_errno(db_) : 0);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw failure;
    }
    sqlite3_extended_result_codes(db_, 1);
}

Connection::~Connection() {
    sqlite3_close_v2(db_);
}

void Connection::setBusyTimeout(int milliseconds) {
    sqlite3_busy_timeout(db_, milliseconds);
}

Statement Connection::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    // The length is passed along, so the text needs no closing NUL. With no tail pointer asked
    // for, text after the first statement is not run.
    const int code =
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(statement);
        fail(code);
    }
    return Statement(*this, statement);
}

void Connection::execute(std::string_view sql) {
    prepare(sql).run();
}

bool Connection::readOnly() const {
    return sqlite3_db_readonly(db_, "main") == 1;
}

std::int64_t Connection::changes() const {
    return sqlite3_changes64(db_);
}

// SQLite keeps only the latest error, so this must come before another call on the connection
// replaces the message.
Failure Connection::failure(int code) const {
    return Failure(sqlite3_errmsg(db_), code, sqlite3_system_errno(db_));
}

void Connection::fail(int code) const {
    throw failure(code);
}

Statement::Statement(const Connection& connection, sqlite3_stmt* statement)
    : connection_(&connection), statement_(statement) {}

Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_), statement_(other.statement_),
      nextParameter_(other.nextParameter_) {
    // The moved-from destructor then finalizes null, which does nothing, instead of freeing the
    // same handle twice.
    other.statement_ = nullptr;
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

void Statement::check(int code) const {
    if (code != SQLITE_OK)
        connection_->fail(code);
}

Statement& Statement::bind(std::int64_t value) {
    check(sqlite3_bind_int64(statement_, nextParameter_++, value));
    return *this;
}

Statement& Statement::bind(std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so a temporary string may be
    // bound and gone before step().
    check(sqlite3_bind_text64(statement_, nextParameter_++, text.data(), text.size(),
                              SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement& Statement::bindNull() {
    check(sqlite3_bind_null(statement_, nextParameter_++));
    return *this;
}

bool Statement::step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    // Taken before the reset, which may itself change the connection's error state.
    Failure failed = connection_->failure(code);
    // Reset, so that a transaction it was part of can still be rolled back cleanly.
    sqlite3_reset(statement_);
    throw failed;
}

void Statement::run() {
    while (step()) {
    }
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

Statement& Statement::bindReal(double value) {
    check(sqlite3_bind_double(statement_, nextParameter_++, value));
    return *this;
}

double Statement::real(int column) const {
    return sqlite3_column_double(statement_, column);
}

std::string Statement::text(int column) const {
    std::string value;
    readText(column, value);
    return value;
}

void Statement::readText(int column, std::string& into) const {
    // sqlite3_column_bytes after sqlite3_column_text: the length of the UTF-8 text just made.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // An SQL NULL comes back as a null pointer and reads as an empty string; isNull() tells the
    // two apart.
    if (!text) {
        into.clear();
        return;
    }
    into.assign(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

} // namespace ds::sqlite
