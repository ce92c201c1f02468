// Small owning wrappers over the SQLite C API: one connection, its prepared statements with
// bound parameters, and failures that carry SQLite's result code, so callers decide on codes
// (SQLITE_BUSY, SQLITE_CORRUPT, ...) and never on the wording of a message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace ds::sqlite {

// A call that did not succeed: SQLite's message, its extended result code and, where the
// operating system refused something, that errno.
class Failure : public std::runtime_error {
public:
    Failure(std::string message, int code, int systemError)
        : std::runtime_error(std::move(message)), code_(code), systemError_(systemError) {}
    int code() const { return code_; }
    int primaryCode() const { return code_ & 0xff; }
    int systemError() const { return systemError_; }

private:
    int code_;
    int systemError_;
};

class Statement;

class Connection {
public:
    // Opens `path` read-write, making the file only when `create` is set. Throws Failure.
    Connection(const std::filesystem::path& path, bool create);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // How long a statement waits for another connection's lock before it gives SQLITE_BUSY.
    void setBusyTimeout(int milliseconds);

    Statement prepare(std::string_view sql);
    // Runs one statement that answers no rows, or whose rows are of no interest.
    void execute(std::string_view sql);

    // Whether SQLite could open the file for reading only, though asked for writing too.
    bool readOnly() const;

    // Rows changed by the last INSERT, UPDATE or DELETE.
    std::int64_t changes() const;

    Failure failure(int code) const;
    [[noreturn]] void fail(int code) const;

private:
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement(const Connection& connection, sqlite3_stmt* statement);
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) = delete;
    ~Statement();

    // Binds the next parameter, in the order of the "?" in the statement.
    Statement& bind(std::int64_t value);
    Statement& bind(std::string_view text); // bytes as they are, NULs included
    Statement& bindNull();
    Statement& bindReal(double value);

    // Steps once: true with a row to read, false when done. Throws Failure.
    bool step();
    // Steps until done.
    void run();

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    // Into an existing string, to reuse its memory.
    void readText(int column, std::string& into) const;

private:
    void check(int code) const;

    const Connection* connection_;
    sqlite3_stmt* statement_;
    int nextParameter_ = 1;
};

} // namespace ds::sqlite
