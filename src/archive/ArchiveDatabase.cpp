#include "archive/ArchiveDatabase.h"

#include "archive/ArchiveError.h"
#include "archive/ArchiveSchema.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

namespace ds {
namespace {

namespace fs = std::filesystem;

// Long enough for a second program to finish archiving or deleting, short enough that an
// archive held by a hung program is reported rather than waited on for ever.
constexpr int kBusyTimeoutMs = 10000;
constexpr int kRetryPauseMs = 20;

// SQLite's own message, with the operating system's reason where one refused something:
// "unable to open database file" alone does not say that the disk is read-only.
std::string reason(const sqlite::Failure& failure) {
    std::string text = failure.what();
    if (failure.systemError() != 0)
        text += std::string(" (") + std::strerror(failure.systemError()) + ")";
    return text;
}

sqlite::Connection openConnection(const fs::path& path, bool create) {
    try {
        return sqlite::Connection(path, create);
    } catch (const sqlite::Failure& failure) {
        throw ArchiveError("cannot open the archive database " + path.string() + ": " +
                           reason(failure));
    }
}

} // namespace

ArchiveDatabase::ArchiveDatabase(fs::path path, bool create)
    : path_(std::move(path)), connection_(openConnection(path_, create)) {
    connection_.setBusyTimeout(kBusyTimeoutMs);
    // SQLite falls back to reading when it may not write, but a WAL database cannot even be read
    // without writing its shared-memory file beside it; its own error would then name the last
    // file it tried, not why. Ask the file system once for the reason.
    if (connection_.readOnly()) {
        const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
        const int error = fd < 0 ? errno : EACCES;
        if (fd >= 0)
            ::close(fd);
        throw ArchiveError("cannot open the archive database " + path_.string() +
                           " for writing: " + std::strerror(error));
    }
}

void ArchiveDatabase::fail(const sqlite::Failure& failure, const std::string& doing) const {
    switch (failure.primaryCode()) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        throw ArchiveError("the archive database " + path_.string() + " is damaged (" +
                           failure.what() + ") — the surveys' files are kept: move " +
                           path_.filename().string() +
                           " aside and run depthsurvey-archive rebuild to make a new database "
                           "from them");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw ArchiveError("the archive stayed busy (another Depth Survey is using it) while " +
                           doing + " — try again");
    default:
        throw ArchiveError("the archive database failed while " + doing + ": " + reason(failure));
    }
}

int ArchiveDatabase::schemaVersion() {
    return run("opening " + path_.string(), [](sqlite::Connection& db) {
        auto read = db.prepare("PRAGMA user_version");
        return read.step() ? static_cast<int>(read.integer(0)) : 0;
    });
}

void ArchiveDatabase::useWriteAheadLog() {
    const std::string doing = "opening " + path_.string();
    // WAL lets a reader (the Surveys window) and a writer (a headless scan) work at once.
    // Switching a new database to WAL needs it to itself for a moment and does not wait for the
    // busy timeout: two programs making the archive at once retry here.
    std::string mode;
    for (int attempt = 0;; ++attempt) {
        try {
            auto journal = connection_.prepare("PRAGMA journal_mode=WAL");
            mode = journal.step() ? journal.text(0) : std::string();
            break;
        } catch (const sqlite::Failure& failure) {
            if (failure.primaryCode() != SQLITE_BUSY || attempt * kRetryPauseMs >= kBusyTimeoutMs)
                fail(failure, doing);
            std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
        }
    }
    if (mode != "wal")
        throw ArchiveError("the archive database " + path_.string() +
                           " cannot be switched to write-ahead logging");
    run(doing, [](sqlite::Connection& db) {
        // Safe against a killed program and against corruption on power loss; only the very
        // last survey may be lost to a power cut.
        db.execute("PRAGMA synchronous=NORMAL");
        // Every program opens the archive for one command and reads a page once or twice, so
        // a page cache beyond one statement's few pages buys nothing; SQLite's default of 2 MiB
        // would be filled and freed again by every listing.
        db.execute("PRAGMA cache_size=-256");
    });
}

void ArchiveDatabase::migrate(const std::function<void()>& beforeCreating) {
    const std::string doing = "updating the archive's tables";
    WriteTransaction transaction(*this, doing);
    // Read again under the lock: another program may have just done it.
    const int version = schemaVersion();
    if (version >= archiveSchemaVersion())
        return;
    if (version == 0)
        beforeCreating();
    run(doing, [version](sqlite::Connection& db) {
        for (int v = version; v < archiveSchemaVersion(); ++v)
            for (const char* sql : archiveMigrations()[static_cast<std::size_t>(v)])
                db.execute(sql);
    });
    transaction.commit();
}

WriteTransaction::WriteTransaction(ArchiveDatabase& database, std::string doing)
    : database_(database), doing_(std::move(doing)) {
    database_.run(doing_, [](sqlite::Connection& db) { db.execute("BEGIN IMMEDIATE"); });
}

WriteTransaction::~WriteTransaction() {
    if (done_)
        return;
    try {
        database_.connection().execute("ROLLBACK");
    } catch (const sqlite::Failure&) {
        // SQLite has rolled back already when a statement failed for an I/O error or a full disk.
    }
}

void WriteTransaction::commit() {
    database_.run("saving the change while " + doing_,
                  [](sqlite::Connection& db) { db.execute("COMMIT"); });
    done_ = true;
}

} // namespace ds
