// Checks on an archive as a whole, made from outside: every listed survey has all its files,
// byte for byte; nothing but listed surveys is left in its folder; SQLite finds no damage.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace ds::test {

// The six working files of a made-up scan, each with its own bytes (binary, with NULs).
std::map<std::string, std::string> writeWorkingFiles(const std::filesystem::path& folder,
                                                     const std::string& salt);

// Every survey in the archive holds exactly `files` and a survey.json that is its row; gives the
// number of surveys.
int expectCompleteSurveys(const std::filesystem::path& archiveFolder,
                          const std::map<std::string, std::string>& files);

// The names under surveys/, sorted, ";"-separated.
std::string surveyFolders(const std::filesystem::path& archiveFolder);

// Runs `sql` on the database with SQLite itself and gives the rows it answered: values
// "|"-separated, rows ";"-separated, or "error: " and SQLite's message. Makes the file only
// when `create` is set.
std::string sqlite(const std::filesystem::path& database, const std::string& sql,
                   bool create = false);

// "ok" when SQLite's own integrity check passes.
std::string integrity(const std::filesystem::path& archiveFolder);

} // namespace ds::test
