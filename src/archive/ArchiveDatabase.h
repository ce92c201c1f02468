// The archive's SQLite database: opened through the SQLite C API, its version read before
// anything is written, switched to write-ahead logging and brought up to date. Every failure of
// SQLite becomes an ArchiveError by its result code: a damaged file says how to recover, a lock
// held too long says to try again.
#pragma once

#include "archive/Sqlite.h"

#include <filesystem>
#include <functional>
#include <string>

namespace ds {

class ArchiveDatabase {
public:
    // Opens `path`, making the file only when `create` is set. Throws ArchiveError.
    ArchiveDatabase(std::filesystem::path path, bool create);

    const std::filesystem::path& path() const { return path_; }
    sqlite::Connection& connection() { return connection_; }

    // PRAGMA user_version: only reads.
    int schemaVersion();
    // WAL, synchronous=NORMAL and a small page cache, for one command per program.
    void useWriteAheadLog();
    // Applies the migrations from the version found to the current one in one transaction.
    // `beforeCreating` runs under the write lock when the database turns out to be new, and may
    // throw to leave it so.
    void migrate(const std::function<void()>& beforeCreating);

    // Runs `work` on the connection; a failure of SQLite becomes an ArchiveError that says what
    // was being done.
    template <typename Work> decltype(auto) run(const std::string& doing, Work&& work) {
        try {
            return work(connection_);
        } catch (const sqlite::Failure& failure) {
            fail(failure, doing);
        }
    }

    [[noreturn]] void fail(const sqlite::Failure& failure, const std::string& doing) const;

private:
    std::filesystem::path path_;
    sqlite::Connection connection_;
};

// BEGIN IMMEDIATE takes the write lock at once (waiting up to the busy timeout), so the folder
// work done inside cannot interleave with another program's archiving or clean-up. Rolled back
// unless committed.
class WriteTransaction {
public:
    WriteTransaction(ArchiveDatabase& database, std::string doing);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void commit();

private:
    ArchiveDatabase& database_;
    std::string doing_;
    bool done_ = false;
};

} // namespace ds
