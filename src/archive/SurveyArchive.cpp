#include "archive/SurveyArchive.h"

#include "archive/ArchiveDatabase.h"
#include "archive/ArchiveError.h"
#include "archive/ArchiveSchema.h"
#include "archive/SurveyExport.h"
#include "archive/SurveyFolderNames.h"
#include "archive/SurveyMetadata.h"
#include "archive/SurveyRows.h"
#include "archive/WholeFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <stdlib.h>

namespace ds {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDatabaseName = "surveys.sqlite";
constexpr const char* kSurveysFolder = "surveys";
// survey.json is a few KiB; anything much larger is not one that archiving wrote.
constexpr std::size_t kLargestMetadata = 1 << 20;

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

std::string noArchive(const fs::path& folder) {
    return "there is no survey archive in " + folder.string() +
           " yet — Profile Scan makes it with the first survey it keeps";
}

std::string newerVersion(const fs::path& database, int version) {
    return "the archive " + database.string() + " has version " + std::to_string(version) +
           ", made by a newer Depth Survey; this one reads up to version " +
           std::to_string(archiveSchemaVersion());
}

} // namespace

SurveyArchive::SurveyArchive(fs::path folder, ArchiveOpening opening) : folder_(std::move(folder)) {
    prepareFolder(opening);
    openDatabase(opening);
    migrate(opening);
}

SurveyArchive::~SurveyArchive() = default;

// The folder: made for a scan, otherwise it must be there.
void SurveyArchive::prepareFolder(ArchiveOpening opening) {
    std::error_code error;
    const auto status = fs::status(folder_, error);
    if (opening == ArchiveOpening::CreateWhenMissing) {
        fs::create_directories(folder_, error);
        if (error)
            throw ArchiveError("cannot create the archive folder " + folder_.string() + ": " +
                               error.message());
    } else if (!fs::exists(status)) {
        throw NoArchive(noArchive(folder_));
    } else if (!fs::is_directory(status)) {
        throw ArchiveError("the archive folder " + folder_.string() + " is not a folder");
    }
    if (somethingAt(databasePath()))
        return;
    checkNewDatabase(opening);
    if (opening == ArchiveOpening::CreateWhenMissing) {
        fs::create_directories(surveysFolder(), error);
        if (error)
            throw ArchiveError("cannot create the archive folder " + surveysFolder().string() +
                               ": " + error.message());
    }
}

// A new database never takes over survey folders it did not make, unless to rebuild; and
// nothing is made where there is nothing, unless for a scan.
void SurveyArchive::checkNewDatabase(ArchiveOpening opening) const {
    if (holdsAnything(surveysFolder())) {
        if (opening != ArchiveOpening::Rebuilding)
            throw ArchiveError(newDatabaseBeside(surveysFolder(), databasePath()));
    } else if (opening != ArchiveOpening::CreateWhenMissing) {
        throw NoArchive(noArchive(folder_));
    }
}

// The database, read before anything is written: a newer program's archive is left exactly as
// it is, and a new one is checked against the folders before it is made.
void SurveyArchive::openDatabase(ArchiveOpening opening) {
    db_ =
        std::make_unique<ArchiveDatabase>(databasePath(), opening != ArchiveOpening::ExistingOnly);
    const int found = db_->schemaVersion();
    if (found > archiveSchemaVersion())
        throw ArchiveError(newerVersion(databasePath(), found));
    if (found == 0) {
        try {
            checkNewDatabase(opening);
        } catch (const NoArchive&) {
            throw;
        } catch (const ArchiveError&) {
            // Another program making the archive meanwhile may have archived into surveys/
            // since the version was read; its tables were there first.
            if (db_->schemaVersion() == 0)
                throw;
        }
    }
    db_->useWriteAheadLog();
}

void SurveyArchive::migrate(ArchiveOpening opening) {
    if (db_->schemaVersion() < archiveSchemaVersion())
        db_->migrate([&] {
            if (opening != ArchiveOpening::Rebuilding && holdsAnything(surveysFolder()))
                throw ArchiveError(newDatabaseBeside(surveysFolder(), databasePath()));
        });
    if (const int version = db_->schemaVersion(); version > archiveSchemaVersion())
        throw ArchiveError(newerVersion(databasePath(), version));
    std::error_code error;
    fs::create_directories(surveysFolder(), error);
    if (error)
        throw ArchiveError("cannot create the archive folder " + surveysFolder().string() + ": " +
                           error.message());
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
    return db_->run("reading survey " + std::to_string(id),
                    [id](sqlite::Connection& db) { return surveyRowExists(db, id); });
}

// The number the next survey gets: one past the highest ever given, passing over numbers whose
// folder is taken by something this archive did not put there. A folder that an interrupted
// add() of that very number left (its marker says so) is removed first. Runs under the lock.
std::int64_t SurveyArchive::nextFreeNumber() {
    const std::int64_t highest = db_->run(
        "archiving a survey", [](sqlite::Connection& db) { return highestSurveyNumber(db); });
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

std::int64_t SurveyArchive::add(ArchivedSurvey survey, const fs::path& workingFolder) {
    if (survey.time.empty())
        survey.time = archiveTimeNow();
    if (survey.uuid.empty())
        survey.uuid = newSurveyUuid();
    WriteTransaction transaction(*db_, "archiving a survey");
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
        db_->run("archiving a survey",
                 [&survey](sqlite::Connection& db) { insertSurveyRow(db, survey); });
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
    return db_->run("listing the surveys",
                    [](sqlite::Connection& db) { return selectSurveySummaries(db); });
}

std::vector<std::int64_t> SurveyArchive::waiting() const {
    return db_->run("listing the surveys waiting for the team archive",
                    [](sqlite::Connection& db) { return selectWaitingSurveys(db); });
}

void SurveyArchive::markUploaded(std::int64_t id, const std::string& time) {
    db_->run("marking survey " + std::to_string(id) + " uploaded",
             [&](sqlite::Connection& db) { setSurveyUploaded(db, id, time); });
}

void SurveyArchive::markUploadFailed(std::int64_t id, const std::string& why) {
    db_->run("keeping why survey " + std::to_string(id) + " is waiting",
             [&](sqlite::Connection& db) { setSurveyUploadFailure(db, id, why); });
}

std::optional<std::int64_t> SurveyArchive::findUuid(const std::string& uuid) const {
    return db_->run("finding survey " + uuid,
                    [&](sqlite::Connection& db) { return surveyNumberOfUuid(db, uuid); });
}

std::optional<ArchivedSurvey> SurveyArchive::find(std::int64_t id) const {
    return db_->run("reading survey " + std::to_string(id),
                    [id](sqlite::Connection& db) { return selectSurveyRow(db, id); });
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
    const std::string doing = "deleting survey " + std::to_string(id);
    Removal removal(surveysFolder());
    {
        WriteTransaction transaction(*db_, doing);
        step("locked");
        if (!db_->run(doing, [id](sqlite::Connection& db) { return deleteSurveyRow(db, id); }))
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
    const std::string doing = "removing the oldest surveys";
    Removal removal(surveysFolder());
    std::vector<std::int64_t> old;
    {
        WriteTransaction transaction(*db_, doing);
        old = db_->run(doing,
                       [count](sqlite::Connection& db) { return deleteAllButNewest(db, count); });
        if (old.empty())
            return 0;
        for (const auto id : old)
            removal.mark(id);
        transaction.commit();
    }
    removal.removeFiles([](const char*) {});
    return static_cast<int>(old.size());
}

int SurveyArchive::cleanUp() {
    WriteTransaction transaction(*db_, "cleaning up the archive");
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
    WriteTransaction transaction(*db_, "rebuilding the archive");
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
        db_->run("rebuilding the archive",
                 [&survey](sqlite::Connection& db) { insertSurveyRow(db, survey); });
        result.takenIn.push_back(id);
    }
    transaction.commit();
    return result;
}

} // namespace ds
