// The survey archive: an SQLite database (surveys.sqlite) with one row per survey, and one
// folder of files per survey (surveys/<id>/) under the archive folder. A survey is there whole
// or not at all: its files are copied into a temporary folder and renamed into place inside the
// transaction that adds its row, all under SQLite's write lock, so a second program that uses the
// same archive waits its turn and a killed one leaves at most a folder that clean-up removes.
#pragma once

#include "archive/ArchivedSurvey.h"
#include "archive/SurveySummary.h"

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace ds {

class SurveyArchive {
public:
    // Opens the archive in `folder`, creating the folder and the database when missing and
    // bringing an older database up to date. Throws ArchiveError saying why it cannot be used.
    explicit SurveyArchive(std::filesystem::path folder);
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

    // The folder that holds survey `id`'s files.
    std::filesystem::path surveyFolder(std::int64_t id) const;

    // Copies the six files of survey `id` into `target` (created when missing). Refuses to
    // replace files that are already there.
    void exportFiles(std::int64_t id, const std::filesystem::path& target) const;

    // Removes survey `id` and its files. Throws ArchiveError when there is no such survey.
    void remove(std::int64_t id);

    // Keeps the newest `count` surveys and removes the older ones; 0 keeps all. Gives the number
    // removed.
    int keepNewest(int count);

    // Removes what interrupted archiving left: temporary folders and survey folders without a
    // row. Gives the number of folders removed.
    int cleanUp();

    // Called with the name of each step of add() as it is done; tests stop the process there.
    void setStepHook(std::function<void(const char* step)> hook) { stepHook_ = std::move(hook); }

private:
    std::filesystem::path surveysFolder() const;
    void step(const char* name) const;

    std::filesystem::path folder_;
    QString connection_;
    std::function<void(const char*)> stepHook_;
};

} // namespace ds
