#include "archive/SurveyArchive.h"

#include "archive/ArchiveError.h"
#include "archive/ArchiveSchema.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <stdlib.h>
#include <thread>

namespace ds {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDatabaseName = "surveys.sqlite";
constexpr const char* kSurveysFolder = "surveys";
constexpr const char* kIncomingPrefix = ".incoming-";
// Long enough for a second program to finish archiving or deleting, short enough that an
// archive held by a hung program is reported rather than waited on for ever.
constexpr int kBusyTimeoutMs = 10000;
constexpr int kRetryPauseMs = 20;

const char* const kColumns =
    "id, time, entry_customer, entry_surveyor, entry_depth_range, entry_sensor_range,"
    " entry_latitude, entry_longitude, entry_email, entry_location, customer, surveyor, place,"
    " latitude, longitude, source1, source2, source3, total_bhd, rock_strength, water_quantum,"
    " water_quality, salinity, permiability, unit_answer, seed, recipient";

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string s(const QVariant& value) {
    return value.toString().toStdString();
}

// Busy or locked: another program holds the archive longer than the busy timeout.
[[noreturn]] void failWith(const std::string& why, const std::string& doing) {
    if (why.find("locked") != std::string::npos || why.find("busy") != std::string::npos)
        throw ArchiveError("the archive stayed busy (another Depth Survey is using it) while " +
                           doing + " — try again");
    throw ArchiveError("the archive database failed while " + doing + ": " + why);
}

std::string errorText(const QSqlError& error) {
    auto text = error.databaseText().toStdString();
    if (text.empty())
        text = error.text().toStdString();
    return text;
}

std::string systemMessage(const std::error_code& error) {
    return error.message();
}

bool allDigits(const std::string& name) {
    if (name.empty() || name.size() > 18)
        return false;
    for (const char c : name)
        if (c < '0' || c > '9')
            return false;
    return true;
}

ArchivedSurvey surveyFromRow(const QSqlQuery& row) {
    ArchivedSurvey survey;
    int c = 0;
    survey.id = row.value(c++).toLongLong();
    survey.time = s(row.value(c++));
    survey.entries.name_field = s(row.value(c++));
    survey.entries.course_field = s(row.value(c++));
    survey.entries.sem_field = s(row.value(c++));
    survey.entries.maX_field = s(row.value(c++));
    survey.entries.form_no_field = s(row.value(c++));
    survey.entries.contact_no_field = s(row.value(c++));
    survey.entries.email_id_field = s(row.value(c++));
    survey.entries.address_field = s(row.value(c++));
    survey.customer = s(row.value(c++));
    survey.surveyor = s(row.value(c++));
    survey.place = s(row.value(c++));
    survey.latitude = s(row.value(c++));
    survey.longitude = s(row.value(c++));
    survey.source1 = s(row.value(c++));
    survey.source2 = s(row.value(c++));
    survey.source3 = s(row.value(c++));
    survey.totalBHD = s(row.value(c++));
    survey.rockStrength = row.value(c++).toLongLong();
    survey.waterQuantum = row.value(c++).toLongLong();
    survey.waterQuality = row.value(c++).toLongLong();
    survey.salinity = row.value(c++).toLongLong();
    survey.permiability = row.value(c++).toLongLong();
    survey.unitAnswer = s(row.value(c++));
    if (const QVariant seed = row.value(c++); !seed.isNull())
        survey.seed = seed.toString().toULongLong();
    survey.recipient = s(row.value(c++));
    return survey;
}

// One statement; an SQL failure becomes an ArchiveError naming what was being done.
class Statement {
public:
    Statement(const QSqlDatabase& db, const QString& sql, std::string doing)
        : query_(db), doing_(std::move(doing)) {
        query_.setForwardOnly(true);
        if (!query_.prepare(sql))
            fail();
    }
    Statement& bind(const QVariant& value) {
        query_.addBindValue(value);
        return *this;
    }
    QSqlQuery& run() {
        if (!query_.exec())
            fail();
        return query_;
    }

private:
    [[noreturn]] void fail() const { failWith(errorText(query_.lastError()), doing_); }

    QSqlQuery query_;
    std::string doing_;
};

// BEGIN IMMEDIATE takes the write lock at once (waiting up to the busy timeout), so the folder
// work done inside cannot interleave with another program's archiving or clean-up.
class WriteTransaction {
public:
    WriteTransaction(const QSqlDatabase& db, std::string doing) : db_(db) {
        Statement(db_, QStringLiteral("BEGIN IMMEDIATE"), std::move(doing)).run();
    }
    ~WriteTransaction() {
        if (!done_) {
            QSqlQuery rollback(db_);
            rollback.exec(QStringLiteral("ROLLBACK"));
        }
    }
    void commit() {
        Statement(db_, QStringLiteral("COMMIT"), "saving the change").run();
        done_ = true;
    }

private:
    QSqlDatabase db_;
    bool done_ = false;
};

void copyWhole(const fs::path& from, const fs::path& to) {
    std::error_code error;
    const auto size = fs::file_size(from, error);
    if (error)
        throw ArchiveError(from.filename().string() + " cannot be read in " +
                           from.parent_path().string() + ": " + systemMessage(error));
    if (!fs::copy_file(from, to, fs::copy_options::none, error) || error)
        throw ArchiveError("cannot copy " + from.filename().string() + " into " +
                           to.parent_path().string() + ": " + systemMessage(error));
    if (fs::file_size(to, error) != size || error)
        throw ArchiveError("cannot copy " + from.filename().string() + " into " +
                           to.parent_path().string() + ": the copy came out short");
}

QSqlDatabase database(const QString& connection) {
    return QSqlDatabase::database(connection, false);
}

// The connection Qt's driver opened, for reading many rows: Qt SQL turns every value into a
// QVariant holding UTF-16 text, which costs more than the rest of a listing together. Debian's
// driver links the system libsqlite3, the one linked here, so the handle is that library's.
sqlite3* sqliteHandle(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw ArchiveError("Qt's SQLite driver gives no SQLite connection to read the archive");
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    if (!connection)
        throw ArchiveError("the archive database is not open");
    return connection;
}

using SqliteStatement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

SqliteStatement prepareRead(sqlite3* db, const char* sql, const std::string& doing) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        failWith(sqlite3_errmsg(db), doing);
    }
    return {statement, &sqlite3_finalize};
}

void readText(sqlite3_stmt* row, int column, std::string& into) {
    // sqlite3_column_bytes after sqlite3_column_text: the length of the UTF-8 text just made.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    if (!text) {
        into.clear();
        return;
    }
    into.assign(text, static_cast<std::size_t>(sqlite3_column_bytes(row, column)));
}

} // namespace

SurveyArchive::SurveyArchive(fs::path folder) : folder_(std::move(folder)) {
    static std::atomic<int> next{0};
    connection_ = QStringLiteral("depthsurvey-archive-%1").arg(next++);

    std::error_code error;
    fs::create_directories(surveysFolder(), error);
    if (error)
        throw ArchiveError("cannot create the archive folder " + surveysFolder().string() + ": " +
                           systemMessage(error));

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        if (!db.isValid())
            throw ArchiveError("Qt's SQLite driver is missing (install libqt6sql6-sqlite)");
        db.setDatabaseName(QString::fromStdString(databasePath().string()));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (!db.open())
            throw ArchiveError("cannot open the archive database " + databasePath().string() +
                               ": " + errorText(db.lastError()));
    }
    try {
        const QSqlDatabase db = database(connection_);
        const std::string opening = "opening " + databasePath().string();
        // WAL lets a reader (the Surveys window) and a writer (a headless scan) work at once.
        // Switching a new database to WAL needs it to itself for a moment and does not wait for
        // the busy timeout: two programs making the archive at once retry here.
        std::optional<Statement> journal;
        QSqlQuery* answer = nullptr;
        for (int attempt = 0;; ++attempt) {
            try {
                journal.emplace(db, QStringLiteral("PRAGMA journal_mode=WAL"), opening);
                answer = &journal->run();
                break;
            } catch (const ArchiveError& failure) {
                const bool busy =
                    std::string(failure.what()).find("stayed busy") != std::string::npos;
                if (!busy || attempt * kRetryPauseMs >= kBusyTimeoutMs)
                    throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
            }
        }
        auto& mode = *answer;
        if (!mode.next() || mode.value(0).toString().toLower() != QLatin1String("wal"))
            throw ArchiveError("the archive database " + databasePath().string() +
                               " cannot be switched to write-ahead logging");
        mode.finish(); // an unfinished statement would hold up every COMMIT on this connection
        // Safe against a killed program and against corruption on power loss; only the very
        // last survey may be lost to a power cut.
        Statement(db, QStringLiteral("PRAGMA synchronous=NORMAL"), opening).run();
        // Every program opens the archive for one command and reads a page once or twice, so a
        // page cache beyond one statement's few pages buys nothing; SQLite's default of 2 MiB
        // would be filled and freed again by every listing.
        Statement(db, QStringLiteral("PRAGMA cache_size=-256"), opening).run();

        auto readVersion = [&] {
            Statement read(db, QStringLiteral("PRAGMA user_version"), opening);
            auto& version = read.run();
            const int found = version.next() ? version.value(0).toInt() : 0;
            version.finish();
            return found;
        };
        if (readVersion() < archiveSchemaVersion()) {
            WriteTransaction transaction(db, "updating the archive's tables");
            // Read again under the lock: another program may have just done it.
            const int version = readVersion();
            if (version < archiveSchemaVersion()) {
                for (int v = version; v < archiveSchemaVersion(); ++v)
                    for (const QString& sql : archiveMigrations()[static_cast<size_t>(v)])
                        Statement(db, sql, "updating the archive's tables").run();
                Statement(db, QStringLiteral("PRAGMA user_version=%1").arg(archiveSchemaVersion()),
                          "updating the archive's tables")
                    .run();
            }
            transaction.commit();
        }
        if (const int version = readVersion(); version > archiveSchemaVersion())
            throw ArchiveError("the archive " + databasePath().string() + " has version " +
                               std::to_string(version) +
                               ", made by a newer Depth Survey; this one reads up to version " +
                               std::to_string(archiveSchemaVersion()));
    } catch (const ArchiveError& failure) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
        const std::string why = failure.what();
        // SQLite's own words for a damaged or foreign file are terse; say which file it is.
        if (why.find("not a database") != std::string::npos ||
            why.find("malformed") != std::string::npos)
            throw ArchiveError("the archive database " + databasePath().string() + " is damaged (" +
                               why.substr(why.rfind(": ") + 2) +
                               ") — move it aside to start a new archive");
        throw;
    }
}

SurveyArchive::~SurveyArchive() {
    database(connection_).close();
    QSqlDatabase::removeDatabase(connection_);
}

fs::path SurveyArchive::databasePath() const {
    return folder_ / kDatabaseName;
}

fs::path SurveyArchive::surveysFolder() const {
    return folder_ / kSurveysFolder;
}

fs::path SurveyArchive::surveyFolder(std::int64_t id) const {
    return surveysFolder() / std::to_string(id);
}

void SurveyArchive::step(const char* name) const {
    if (stepHook_)
        stepHook_(name);
}

std::int64_t SurveyArchive::add(ArchivedSurvey survey, const fs::path& workingFolder) {
    if (survey.time.empty())
        survey.time = archiveTimeNow();
    const QSqlDatabase db = database(connection_);
    WriteTransaction transaction(db, "archiving a survey");
    step("locked");

    std::string pattern = (surveysFolder() / kIncomingPrefix).string() + "XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw ArchiveError("cannot create a folder in " + surveysFolder().string() + ": " +
                           std::strerror(errno));
    const fs::path incoming = pattern;
    fs::path placed;
    try {
        step("folder");
        for (const char* name : kArchivedFiles) {
            copyWhole(workingFolder / name, incoming / name);
            step(name);
        }

        Statement insert(db,
                         QStringLiteral("INSERT INTO surveys (%1) VALUES (NULL%2)")
                             .arg(QLatin1String(kColumns), QStringLiteral(", ?").repeated(26)),
                         "archiving a survey");
        insert.bind(q(survey.time));
        const auto& e = survey.entries;
        for (const std::string* text : std::initializer_list<const std::string*>{
                 &e.name_field, &e.course_field, &e.sem_field, &e.maX_field, &e.form_no_field,
                 &e.contact_no_field, &e.email_id_field, &e.address_field, &survey.customer,
                 &survey.surveyor, &survey.place, &survey.latitude, &survey.longitude,
                 &survey.source1, &survey.source2, &survey.source3, &survey.totalBHD})
            insert.bind(q(*text));
        for (const auto number : {survey.rockStrength, survey.waterQuantum, survey.waterQuality,
                                  survey.salinity, survey.permiability})
            insert.bind(QVariant::fromValue<qlonglong>(number));
        insert.bind(q(survey.unitAnswer));
        insert.bind(survey.seed ? QVariant(QString::number(*survey.seed))
                                : QVariant(QMetaType(QMetaType::QString)));
        insert.bind(q(survey.recipient));
        survey.id = insert.run().lastInsertId().toLongLong();
        step("row");

        placed = surveyFolder(survey.id);
        std::error_code error;
        // Only an interrupted earlier attempt can have left a folder under a number that no row
        // holds; the write lock keeps everyone else out.
        fs::remove_all(placed, error);
        fs::rename(incoming, placed, error);
        if (error)
            throw ArchiveError("cannot move the survey's files into " + placed.string() + ": " +
                               systemMessage(error));
        step("renamed");
        transaction.commit();
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(incoming, ignored);
        if (!placed.empty())
            fs::remove_all(placed, ignored);
        throw;
    }
    step("committed");
    return survey.id;
}

std::vector<SurveySummary> SurveyArchive::list() const {
    const std::string doing = "listing the surveys";
    sqlite3* db = sqliteHandle(database(connection_));
    // id is the rowid: newest first is the table's own order read backwards, no sorting.
    const auto select = prepareRead(
        db,
        "SELECT id, time, customer, surveyor, place, latitude, longitude, entry_depth_range,"
        " entry_sensor_range, recipient FROM surveys ORDER BY id DESC",
        doing);
    sqlite3_stmt* row = select.get();
    std::vector<SurveySummary> surveys;
    {
        // Room for every survey at once: growing would move them all several times over. A
        // survey added meanwhile by another program only costs one more move.
        const auto count = prepareRead(db, "SELECT count(*) FROM surveys", doing);
        if (sqlite3_step(count.get()) != SQLITE_ROW)
            failWith(sqlite3_errmsg(db), doing);
        surveys.reserve(static_cast<std::size_t>(
            std::max<sqlite3_int64>(0, sqlite3_column_int64(count.get(), 0))));
    }
    for (;;) {
        const int result = sqlite3_step(row);
        if (result == SQLITE_DONE)
            break;
        if (result != SQLITE_ROW)
            failWith(sqlite3_errmsg(db), doing);
        SurveySummary& s = surveys.emplace_back();
        s.id = sqlite3_column_int64(row, 0);
        readText(row, 1, s.time);
        readText(row, 2, s.customer);
        readText(row, 3, s.surveyor);
        readText(row, 4, s.place);
        readText(row, 5, s.latitude);
        readText(row, 6, s.longitude);
        readText(row, 7, s.depthRange);
        readText(row, 8, s.sensorRange);
        readText(row, 9, s.recipient);
    }
    return surveys;
}

std::optional<ArchivedSurvey> SurveyArchive::find(std::int64_t id) const {
    Statement select(
        database(connection_),
        QStringLiteral("SELECT %1 FROM surveys WHERE id = ?").arg(QLatin1String(kColumns)),
        "reading survey " + std::to_string(id));
    auto& row = select.bind(QVariant::fromValue<qlonglong>(id)).run();
    if (!row.next())
        return std::nullopt;
    return surveyFromRow(row);
}

ArchivedSurvey SurveyArchive::get(std::int64_t id) const {
    auto survey = find(id);
    if (!survey)
        throw ArchiveError("No survey " + std::to_string(id) + " in the archive " +
                           folder_.string());
    return *survey;
}

void SurveyArchive::exportFiles(std::int64_t id, const fs::path& target) const {
    get(id);
    std::error_code error;
    fs::create_directories(target, error);
    if (error)
        throw ArchiveError("cannot create " + target.string() + ": " + systemMessage(error));
    for (const char* name : kArchivedFiles)
        if (fs::exists(fs::symlink_status(target / name)))
            throw ArchiveError(
                (target / name).string() +
                " already exists — export into another folder or move that file away");
    for (const char* name : kArchivedFiles) {
        const auto from = surveyFolder(id) / name;
        if (!fs::exists(from))
            throw ArchiveError("survey " + std::to_string(id) + " has no " + name +
                               " (deleted meanwhile?)");
        copyWhole(from, target / name);
    }
}

void SurveyArchive::remove(std::int64_t id) {
    const QSqlDatabase db = database(connection_);
    {
        WriteTransaction transaction(db, "deleting survey " + std::to_string(id));
        Statement remove(db, QStringLiteral("DELETE FROM surveys WHERE id = ?"),
                         "deleting survey " + std::to_string(id));
        auto& deleted = remove.bind(QVariant::fromValue<qlonglong>(id)).run();
        if (deleted.numRowsAffected() < 1)
            throw ArchiveError("No survey " + std::to_string(id) + " in the archive " +
                               folder_.string());
        transaction.commit();
    }
    // The row is gone first: a folder left by a kill here is an orphan that clean-up removes,
    // never a listed survey with missing files.
    std::error_code ignored;
    fs::remove_all(surveyFolder(id), ignored);
}

int SurveyArchive::keepNewest(int count) {
    if (count <= 0)
        return 0;
    const QSqlDatabase db = database(connection_);
    std::vector<std::int64_t> old;
    {
        WriteTransaction transaction(db, "removing the oldest surveys");
        Statement select(
            db, QStringLiteral("SELECT id FROM surveys ORDER BY id DESC LIMIT -1 OFFSET ?"),
            "removing the oldest surveys");
        auto& rows = select.bind(count).run();
        while (rows.next())
            old.push_back(rows.value(0).toLongLong());
        rows.finish();
        if (old.empty())
            return 0;
        Statement(db, QStringLiteral("DELETE FROM surveys WHERE id <= ?"),
                  "removing the oldest surveys")
            .bind(QVariant::fromValue<qlonglong>(old.front()))
            .run();
        transaction.commit();
    }
    std::error_code ignored;
    for (const auto id : old)
        fs::remove_all(surveyFolder(id), ignored);
    return static_cast<int>(old.size());
}

int SurveyArchive::cleanUp() {
    const QSqlDatabase db = database(connection_);
    WriteTransaction transaction(db, "cleaning up the archive");
    // Every headless scan runs this once: with thousands of surveys, the ids are read as numbers
    // through SQLite's own interface, in order, and each folder name is looked up among them.
    std::vector<std::int64_t> known;
    {
        sqlite3* handle = sqliteHandle(db);
        const auto select =
            prepareRead(handle, "SELECT id FROM surveys ORDER BY id", "cleaning up the archive");
        for (;;) {
            const int result = sqlite3_step(select.get());
            if (result == SQLITE_DONE)
                break;
            if (result != SQLITE_ROW)
                failWith(sqlite3_errmsg(handle), "cleaning up the archive");
            known.push_back(sqlite3_column_int64(select.get(), 0));
        }
    }
    const auto isKnown = [&known](const std::string& name) {
        std::int64_t id = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
        // A name that is not exactly the number (leading zeros, too long) is no survey's.
        return error == std::errc() && end == name.data() + name.size() &&
               std::to_string(id) == name && std::binary_search(known.begin(), known.end(), id);
    };

    // Names only, straight from the directory: std::filesystem's entries cost three times as
    // much per survey, which a large archive pays on every scan.
    std::vector<std::string> leftovers;
    {
        const std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(surveysFolder().c_str()),
                                                         &closedir);
        if (!folder)
            throw ArchiveError("cannot read the archive folder " + surveysFolder().string() + ": " +
                               std::strerror(errno));
        for (;;) {
            errno = 0;
            const dirent* entry = readdir(folder.get());
            if (!entry) {
                if (errno != 0)
                    throw ArchiveError("cannot read the archive folder " +
                                       surveysFolder().string() + ": " + std::strerror(errno));
                break;
            }
            const std::string name = entry->d_name;
            // Only names this archive makes: anything else in the folder is not ours to remove.
            const bool interrupted = name.rfind(kIncomingPrefix, 0) == 0;
            const bool orphan = allDigits(name) && !isKnown(name);
            if (interrupted || orphan)
                leftovers.push_back(name);
        }
    }
    for (const std::string& name : leftovers) {
        std::error_code ignored;
        fs::remove_all(surveysFolder() / name, ignored);
    }
    transaction.commit();
    return static_cast<int>(leftovers.size());
}

} // namespace ds
