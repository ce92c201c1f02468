// The survey archive: an SQLite database (surveys.sqlite) with one row per survey, and one
// folder of files per survey (surveys/<id>/) under the archive folder. A survey is there whole
// or not at all: its files are copied into a temporary folder and renamed into place inside the
// transaction that adds its row, all under SQLite's write lock, so a second program that uses the
// same archive waits its turn and a killed one leaves at most this archive's own temporary names,
// which clean-up removes or finishes. Nothing else under the archive folder is ever removed.
#pragma once

#include "archive/ArchivedSurvey.h"
#include "archive/SurveySummary.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ds {

class ArchiveDatabase;

// How an archive is opened when there is none yet.
enum class ArchiveOpening {
    // A scan archiving its survey: the folder and the database are made when missing.
    CreateWhenMissing,
    // Reading or changing what is there: no archive yet is NoArchive, and nothing is made.
    ExistingOnly,
    // rebuild(): the folder must be there; a missing or empty database is made even though
    // surveys/ already holds folders.
    Rebuilding,
};

// What rebuild() did: the surveys it took in, and each folder it left as it is with the reason.
struct ArchiveRebuild {
    std::vector<std::int64_t> takenIn;
    std::vector<std::string> leftAlone; // "surveys/2023: it holds no survey.json"
};

class SurveyArchive {
public:
    // Opens the archive in `folder` and brings an older database up to date. The database's
    // version is read before anything is changed, and one of a newer version is refused. A new
    // database is never made beside a surveys/ folder that already holds anything (a database
    // that was lost or moved aside: rebuild() takes its surveys in). Throws ArchiveError saying
    // why the archive cannot be used.
    explicit SurveyArchive(std::filesystem::path folder,
                           ArchiveOpening opening = ArchiveOpening::CreateWhenMissing);
    ~SurveyArchive();
    SurveyArchive(const SurveyArchive&) = delete;
    SurveyArchive& operator=(const SurveyArchive&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path databasePath() const;

    // Archives the six files of `workingFolder` with `survey` (its id and, when empty, its time
    // are set here) and gives the new survey's number. Throws ArchiveError; the archive is then
    // as it was.
    std::int64_t add(ArchivedSurvey survey, const std::filesystem::path& workingFolder);

    // Every survey as a listing shows it, newest first; get() gives one survey whole.
    std::vector<SurveySummary> list() const;
    std::optional<ArchivedSurvey> find(std::int64_t id) const;
    // The survey or ArchiveError "No survey N in the archive ...".
    ArchivedSurvey get(std::int64_t id) const;

    // The team archive's side: surveys not yet confirmed by the server (oldest first), the
    // confirmation, the reason the last try failed, and a survey found by its UUID.
    std::vector<std::int64_t> waiting() const;
    void markUploaded(std::int64_t id, const std::string& time);
    void markUploadFailed(std::int64_t id, const std::string& why);
    std::optional<std::int64_t> findUuid(const std::string& uuid) const;

    // The folder that holds survey `id`'s files.
    std::filesystem::path surveyFolder(std::int64_t id) const;

    // Copies the six files of survey `id` into `target` (created when missing): all six or none.
    // Refuses to replace files that are already there, and a target inside the archive folder.
    void exportFiles(std::int64_t id, const std::filesystem::path& target) const;

    // Removes survey `id` and its files. Throws ArchiveError when there is no such survey; the
    // survey is then as it was.
    void remove(std::int64_t id);

    // Keeps the newest `count` surveys and removes the older ones; 0 keeps all. Gives the number
    // removed.
    int keepNewest(int count);

    // Removes or finishes what an interrupted add() or remove() of this archive left: its own
    // temporary names under surveys/, nothing else. Gives the number of names dealt with.
    int cleanUp();

    // Takes in every survey folder that has no row: a folder named by its number that holds
    // the six files and the survey.json archiving wrote there, with that number. Anything else
    // is left as it is and named in the result.
    ArchiveRebuild rebuild();

    // Called with the name of each step of add() and remove() as it is done; tests stop the
    // process there.
    void setStepHook(std::function<void(const char* step)> hook) { stepHook_ = std::move(hook); }

private:
    // Opening, in this order: the folder, the database (its version read first), its tables.
    void prepareFolder(ArchiveOpening opening);
    void checkNewDatabase(ArchiveOpening opening) const;
    void openDatabase(ArchiveOpening opening);
    void migrate(ArchiveOpening opening);

    std::filesystem::path surveysFolder() const;
    void step(const char* name) const;
    bool hasRow(std::int64_t id) const;
    std::int64_t nextFreeNumber();

    std::filesystem::path folder_;
    std::unique_ptr<ArchiveDatabase> db_;
    std::function<void(const char*)> stepHook_;
};

} // namespace ds
