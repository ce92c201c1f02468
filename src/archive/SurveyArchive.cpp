#include "archive/SurveyArchive.h"

#include "archive/ArchiveError.h"
#include "archive/ArchiveSchema.h"
#include "archive/SurveyExport.h"
#include "archive/SurveyFolderNames.h"
#include "archive/SurveyMetadata.h"
#include "archive/WholeFiles.h"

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
// survey.json is a few KiB; anything much larger is not one that archiving wrote.
constexpr std::size_t kLargestMetadata = 1 << 20;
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

std::string damaged(const fs::path& database, const std::string& why) {
    return "the archive database " + database.string() + " is damaged (" + why +
           ") — the surveys' files are kept: move " + database.filename().string() +
           " aside and run depthsurvey-archive rebuild to make a new database from them";
}

// One statement; an SQL failure becomes an ArchiveError naming what was being done.
class Statement {
public:
    Statement(const QSqlDatabase& db, const QString& sql, std::string doing)
        : query_(db), doing_(std::move(doing)), database_(db.databaseName().toStdString()) {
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
    [[noreturn]] void fail() const {
        const std::string why = errorText(query_.lastError());
        if (why.find("not a database") != std::string::npos ||
            why.find("malformed") != std::string::npos)
            throw ArchiveError(damaged(database_, why));
        failWith(why, doing_);
    }

    QSqlQuery query_;
    std::string doing_;
    std::string database_;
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

void copyInto(const fs::path& from, const fs::path& to) {
    const auto problem = copyNewFile(from, to, SyncFile::No);
    if (!problem)
        return;
    if (problem->reading)
        throw ArchiveError(from.filename().string() + " cannot be read in " +
                           from.parent_path().string() + ": " + problem->why());
    throw ArchiveError("cannot copy " + from.filename().string() + " into " +
                       to.parent_path().string() + ": " + problem->why());
}

bool somethingAt(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

// Whether `folder` holds anything at all; a folder that cannot be read counts as holding
// something, since nothing in it may be taken over.
bool holdsAnything(const fs::path& folder) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(folder, error)))
        return false;
    fs::directory_iterator entries(folder, error);
    return error || entries != fs::directory_iterator();
}

// The names in a folder, straight from the directory: std::filesystem's entries cost three
// times as much per survey, which a large archive pays on every scan.
std::vector<std::string> namesIn(const fs::path& folder) {
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(folder.c_str()), &closedir);
    if (!directory)
        throw ArchiveError("cannot read the archive folder " + folder.string() + ": " +
                           std::strerror(errno));
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(directory.get());
        if (!entry) {
            if (errno != 0)
                throw ArchiveError("cannot read the archive folder " + folder.string() + ": " +
                                   std::strerror(errno));
            return names;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
}

void removeAll(const fs::path& path) {
    std::error_code error;
    fs::remove_all(path, error);
    if (error)
        throw ArchiveError("cannot remove " + path.string() + ": " + error.message());
}

std::string newDatabaseBeside(const fs::path& surveys, const fs::path& database) {
    return "the archive folder " + surveys.string() + " already holds files, but the database " +
           database.string() +
           " is new — run depthsurvey-archive rebuild to take its surveys in, or choose an "
           "empty archiveDir";
}

// Why `folder` cannot be taken in as survey `id`, or nothing when it can; `survey` is then
// the survey its survey.json holds.
std::string whyNotAdoptable(const fs::path& folder, std::int64_t id, ArchivedSurvey& survey) {
    std::error_code ignored;
    if (!fs::is_directory(fs::symlink_status(folder, ignored)))
        return "it is not a folder";
    for (const char* name : kArchivedFiles)
        if (!fs::is_regular_file(fs::symlink_status(folder / name, ignored)))
            return std::string("it holds no ") + name;
    std::string text;
    if (const auto problem = readSmallFile(folder / kSurveyMetadataFile, kLargestMetadata, text))
        return problem->error == ENOENT
                   ? std::string("it holds no ") + kSurveyMetadataFile
                   : std::string(kSurveyMetadataFile) + " cannot be read: " + problem->why();
    try {
        survey = parseSurveyMetadata(text);
    } catch (const ArchiveError& failure) {
        return failure.what();
    }
    if (survey.id != id)
        return std::string("its ") + kSurveyMetadataFile + " is survey " +
               std::to_string(survey.id) + "'s";
    return {};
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

SurveyArchive::SurveyArchive(fs::path folder, ArchiveOpening opening) : folder_(std::move(folder)) {
    static std::atomic<int> next{0};
    connection_ = QStringLiteral("depthsurvey-archive-%1").arg(next++);
    const bool creating = opening == ArchiveOpening::CreateWhenMissing;
    const std::string noArchive = "there is no survey archive in " + folder_.string() +
                                  " yet — Profile Scan makes it with the first survey it keeps";

    std::error_code error;
    const auto folderStatus = fs::status(folder_, error);
    if (creating) {
        fs::create_directories(folder_, error);
        if (error)
            throw ArchiveError("cannot create the archive folder " + folder_.string() + ": " +
                               systemMessage(error));
    } else if (!fs::exists(folderStatus)) {
        throw NoArchive(noArchive);
    } else if (!fs::is_directory(folderStatus)) {
        throw ArchiveError("the archive folder " + folder_.string() + " is not a folder");
    }
    // A new database never takes over survey folders it did not make, unless to rebuild; and
    // nothing is made where there is nothing, unless for a scan.
    const auto checkNewDatabase = [&] {
        if (holdsAnything(surveysFolder())) {
            if (opening != ArchiveOpening::Rebuilding)
                throw ArchiveError(newDatabaseBeside(surveysFolder(), databasePath()));
        } else if (!creating) {
            throw NoArchive(noArchive);
        }
    };
    if (!somethingAt(databasePath())) {
        checkNewDatabase();
        if (creating) {
            fs::create_directories(surveysFolder(), error);
            if (error)
                throw ArchiveError("cannot create the archive folder " + surveysFolder().string() +
                                   ": " + systemMessage(error));
        }
    }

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
        const std::string doing = "opening " + databasePath().string();
        auto readVersion = [&] {
            Statement read(db, QStringLiteral("PRAGMA user_version"), doing);
            auto& version = read.run();
            const int found = version.next() ? version.value(0).toInt() : 0;
            version.finish();
            return found;
        };
        // Read before anything is changed: a newer program's archive is left exactly as it is.
        const int found = readVersion();
        if (found > archiveSchemaVersion())
            throw ArchiveError("the archive " + databasePath().string() + " has version " +
                               std::to_string(found) +
                               ", made by a newer Depth Survey; this one reads up to version " +
                               std::to_string(archiveSchemaVersion()));
        if (found == 0) {
            try {
                checkNewDatabase();
            } catch (const NoArchive&) {
                throw;
            } catch (const ArchiveError&) {
                // Another program making the archive meanwhile may have archived into surveys/
                // since the version was read; its tables were there first.
                if (readVersion() == 0)
                    throw;
            }
        }

        // WAL lets a reader (the Surveys window) and a writer (a headless scan) work at once.
        // Switching a new database to WAL needs it to itself for a moment and does not wait for
        // the busy timeout: two programs making the archive at once retry here.
        std::optional<Statement> journal;
        QSqlQuery* answer = nullptr;
        for (int attempt = 0;; ++attempt) {
            try {
                journal.emplace(db, QStringLiteral("PRAGMA journal_mode=WAL"), doing);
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
        Statement(db, QStringLiteral("PRAGMA synchronous=NORMAL"), doing).run();
        // Every program opens the archive for one command and reads a page once or twice, so a
        // page cache beyond one statement's few pages buys nothing; SQLite's default of 2 MiB
        // would be filled and freed again by every listing.
        Statement(db, QStringLiteral("PRAGMA cache_size=-256"), doing).run();

        if (found < archiveSchemaVersion()) {
            WriteTransaction transaction(db, "updating the archive's tables");
            // Read again under the lock: another program may have just done it.
            const int version = readVersion();
            if (version == 0 && opening != ArchiveOpening::Rebuilding &&
                holdsAnything(surveysFolder()))
                throw ArchiveError(newDatabaseBeside(surveysFolder(), databasePath()));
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
        fs::create_directories(surveysFolder(), error);
        if (error)
            throw ArchiveError("cannot create the archive folder " + surveysFolder().string() +
                               ": " + systemMessage(error));
    } catch (const ArchiveError& failure) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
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

bool SurveyArchive::hasRow(std::int64_t id) const {
    Statement select(database(connection_), QStringLiteral("SELECT 1 FROM surveys WHERE id = ?"),
                     "reading survey " + std::to_string(id));
    auto& row = select.bind(QVariant::fromValue<qlonglong>(id)).run();
    const bool found = row.next();
    row.finish();
    return found;
}

// The number the next survey gets: one past the highest ever given, passing over numbers whose
// folder is taken by something this archive did not put there. A folder that an interrupted
// add() of that very number left (its marker says so) is removed first. Runs under the lock.
std::int64_t SurveyArchive::nextFreeNumber() {
    const QSqlDatabase db = database(connection_);
    std::int64_t highest = 0;
    {
        Statement select(db,
                         QStringLiteral("SELECT max(coalesce((SELECT seq FROM sqlite_sequence"
                                        " WHERE name = 'surveys'), 0),"
                                        " coalesce((SELECT max(id) FROM surveys), 0))"),
                         "archiving a survey");
        auto& row = select.run();
        if (row.next())
            highest = row.value(0).toLongLong();
        row.finish();
    }
    for (std::int64_t id = highest + 1;; ++id) {
        const auto marker = surveysFolder() / numberedName(kAddingPrefix, id);
        if (somethingAt(marker)) {
            removeAll(surveyFolder(id));
            removeAll(marker);
        }
        if (!somethingAt(surveyFolder(id)))
            return id;
    }
}

void SurveyArchive::insert(const ArchivedSurvey& survey) {
    Statement insert(database(connection_),
                     QStringLiteral("INSERT INTO surveys (%1) VALUES (?%2)")
                         .arg(QLatin1String(kColumns), QStringLiteral(", ?").repeated(26)),
                     "archiving a survey");
    insert.bind(QVariant::fromValue<qlonglong>(survey.id));
    insert.bind(q(survey.time));
    const auto& e = survey.entries;
    for (const std::string* text : std::initializer_list<const std::string*>{
             &e.name_field, &e.course_field, &e.sem_field, &e.maX_field, &e.form_no_field,
             &e.contact_no_field, &e.email_id_field, &e.address_field, &survey.customer,
             &survey.surveyor, &survey.place, &survey.latitude, &survey.longitude, &survey.source1,
             &survey.source2, &survey.source3, &survey.totalBHD})
        insert.bind(q(*text));
    for (const auto number : {survey.rockStrength, survey.waterQuantum, survey.waterQuality,
                              survey.salinity, survey.permiability})
        insert.bind(QVariant::fromValue<qlonglong>(number));
    insert.bind(q(survey.unitAnswer));
    insert.bind(survey.seed ? QVariant(QString::number(*survey.seed))
                            : QVariant(QMetaType(QMetaType::QString)));
    insert.bind(q(survey.recipient));
    insert.run();
}

std::int64_t SurveyArchive::add(ArchivedSurvey survey, const fs::path& workingFolder) {
    if (survey.time.empty())
        survey.time = archiveTimeNow();
    const QSqlDatabase db = database(connection_);
    WriteTransaction transaction(db, "archiving a survey");
    step("locked");
    survey.id = nextFreeNumber();

    std::string pattern = (surveysFolder() / kIncomingPrefix).string() + "XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw ArchiveError("cannot create a folder in " + surveysFolder().string() + ": " +
                           std::strerror(errno));
    const fs::path incoming = pattern;
    const fs::path placed = surveyFolder(survey.id);
    const fs::path marker = surveysFolder() / numberedName(kAddingPrefix, survey.id);
    bool marked = false;
    bool renamed = false;
    try {
        step("folder");
        for (const char* name : kArchivedFiles) {
            copyInto(workingFolder / name, incoming / name);
            step(name);
        }
        insert(survey);
        step("row");
        if (const auto problem =
                writeNewFile(incoming / kSurveyMetadataFile, surveyMetadata(survey), SyncFile::No))
            throw ArchiveError(std::string("cannot write ") + kSurveyMetadataFile + " into " +
                               incoming.string() + ": " + problem->why());
        step(kSurveyMetadataFile);
        // From here until the commit, a folder of this number without a row is this archive's
        // own: the marker lets clean-up tell it from anything else.
        if (const auto problem = writeNewFile(marker, {}, SyncFile::No))
            throw ArchiveError("cannot create " + marker.string() + ": " + problem->why());
        marked = true;
        step("marked");
        if (const int failed = renameNoReplace(incoming, placed))
            throw ArchiveError("cannot move the survey's files into " + placed.string() + ": " +
                               std::strerror(failed));
        renamed = true;
        step("renamed");
        transaction.commit();
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(incoming, ignored);
        if (renamed)
            fs::remove_all(placed, ignored);
        if (marked)
            fs::remove(marker, ignored);
        throw;
    }
    step("committed");
    std::error_code ignored;
    fs::remove(marker, ignored);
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
    // Never into the archive itself, where the files would sit among the surveys' folders.
    std::error_code error;
    const fs::path archive = fs::canonical(folder_, error);
    const fs::path into = fs::weakly_canonical(fs::absolute(target), error);
    if (!error) {
        const auto [inArchive, inTarget] =
            std::mismatch(archive.begin(), archive.end(), into.begin(), into.end());
        if (inArchive == archive.end())
            throw ArchiveError("cannot export into " + target.string() +
                               ": it is inside the archive folder " + folder_.string() +
                               " — export into a folder outside it");
    }
    exportSurveyFiles(id, surveyFolder(id), target);
}

namespace {

// Marks the surveys whose rows are being deleted, and removes their files once the delete has
// committed. A marker that outlives its program tells clean-up what to finish: with the row
// still there the delete did not commit and only the marker goes; without it, the folder goes.
class Removal {
public:
    explicit Removal(fs::path surveys) : surveys_(std::move(surveys)) {}
    ~Removal() {
        if (committed_)
            return;
        for (const auto id : marked_) {
            std::error_code ignored;
            fs::remove(marker(id), ignored);
        }
    }
    Removal(const Removal&) = delete;
    Removal& operator=(const Removal&) = delete;

    void mark(std::int64_t id) {
        const auto problem = writeNewFile(marker(id), {}, SyncFile::No);
        // One left by an earlier delete of this very survey serves as well.
        if (problem && problem->error != EEXIST)
            throw ArchiveError("cannot create " + marker(id).string() + ": " + problem->why());
        marked_.push_back(id);
    }
    // After the commit: the files go for good, then their markers.
    void removeFiles(const std::function<void(const char*)>& step) {
        committed_ = true;
        for (const auto id : marked_) {
            std::error_code error;
            fs::remove_all(surveys_ / std::to_string(id), error);
            if (error)
                continue; // the marker stays, and the next clean-up tries again
            step("removed");
            fs::remove(marker(id), error);
        }
    }

private:
    fs::path marker(std::int64_t id) const { return surveys_ / numberedName(kDeletingPrefix, id); }
    fs::path surveys_;
    std::vector<std::int64_t> marked_;
    bool committed_ = false;
};

} // namespace

void SurveyArchive::remove(std::int64_t id) {
    const QSqlDatabase db = database(connection_);
    Removal removal(surveysFolder());
    {
        WriteTransaction transaction(db, "deleting survey " + std::to_string(id));
        step("locked");
        Statement remove(db, QStringLiteral("DELETE FROM surveys WHERE id = ?"),
                         "deleting survey " + std::to_string(id));
        auto& deleted = remove.bind(QVariant::fromValue<qlonglong>(id)).run();
        if (deleted.numRowsAffected() < 1)
            throw ArchiveError("No survey " + std::to_string(id) + " in the archive " +
                               folder_.string());
        step("row");
        removal.mark(id);
        step("marked");
        transaction.commit();
    }
    step("committed");
    removal.removeFiles([this](const char* name) { step(name); });
}

int SurveyArchive::keepNewest(int count) {
    if (count <= 0)
        return 0;
    const QSqlDatabase db = database(connection_);
    std::vector<std::int64_t> old;
    Removal removal(surveysFolder());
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
        for (const auto id : old)
            removal.mark(id);
        transaction.commit();
    }
    removal.removeFiles([](const char*) {});
    return static_cast<int>(old.size());
}

int SurveyArchive::cleanUp() {
    const QSqlDatabase db = database(connection_);
    WriteTransaction transaction(db, "cleaning up the archive");
    int dealtWith = 0;
    for (const std::string& name : namesIn(surveysFolder())) {
        if (name.front() != '.')
            continue; // every name this archive leaves behind begins with "."
        const fs::path path = surveysFolder() / name;
        if (name.rfind(kIncomingPrefix, 0) == 0) {
            // Copied in by an add() that did not get as far as its row.
            removeAll(path);
            ++dealtWith;
            continue;
        }
        auto id = numberAfter(name, kAddingPrefix);
        if (!id)
            id = numberAfter(name, kDeletingPrefix);
        if (!id)
            continue;
        // With its row, the survey is whole: the add committed, or the delete did not. Without
        // it, the folder of that number is what the add or delete left.
        if (!hasRow(*id))
            removeAll(surveyFolder(*id));
        removeAll(path);
        ++dealtWith;
    }
    transaction.commit();
    return dealtWith;
}

ArchiveRebuild SurveyArchive::rebuild() {
    const QSqlDatabase db = database(connection_);
    WriteTransaction transaction(db, "rebuilding the archive");
    std::vector<std::pair<std::int64_t, std::string>> names;
    for (std::string& name : namesIn(surveysFolder()))
        if (name.front() != '.')
            names.emplace_back(surveyNumberOf(name).value_or(0), std::move(name));
    std::sort(names.begin(), names.end());
    ArchiveRebuild result;
    for (const auto& [id, name] : names) {
        const std::string shown = std::string(kSurveysFolder) + "/" + name;
        if (id == 0) {
            result.leftAlone.push_back(shown + ": it is not named by a survey number");
            continue;
        }
        if (hasRow(id))
            continue;
        ArchivedSurvey survey;
        if (const auto why = whyNotAdoptable(surveysFolder() / name, id, survey); !why.empty()) {
            result.leftAlone.push_back(shown + ": " + why);
            continue;
        }
        insert(survey);
        result.takenIn.push_back(id);
    }
    transaction.commit();
    return result;
}

} // namespace ds
