/*
 * Makes working files and judges an archive by its folders and its database file. The map of names
 * to bytes from writeWorkingFiles has the form expectCompleteSurveys takes to compare with what is
 * on disk for the listed surveys. sqlite opens and closes its own connection at each call, apart
 * from SurveyArchive, and integrity is one query through it.
 */
#include "checks/ArchiveCheck.h"

#include "archive/SurveyArchive.h"
#include "archive/SurveyMetadata.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

namespace ds::test {

std::map<std::string, std::string> writeWorkingFiles(const std::filesystem::path& folder,
                                                     const std::string& salt) {
    std::filesystem::create_directories(folder);
    std::map<std::string, std::string> files;
    int n = 0;
    for (const char* name : kArchivedFiles) {
        std::string bytes = std::string(name) + "|" + salt + "|";
        // 31 is odd, so 256 steps in a row give every byte value once, NUL included. The loop adds
        // 3000 bytes more for each next file, and n shifts the pattern.
        for (int i = 0; i < 3000 * (n + 1); ++i)
            bytes += static_cast<char>((i * 31 + n) % 256);
        writeFile(folder / name, bytes);
        files[name] = bytes;
        ++n;
    }
    return files;
}

int expectCompleteSurveys(const std::filesystem::path& archiveFolder,
                          const std::map<std::string, std::string>& files) {
    SurveyArchive archive(archiveFolder);
    const auto surveys = archive.list();
    for (const auto& survey : surveys) {
        const auto folder = archive.surveyFolder(survey.id);
        auto names = files;
        // Adds the name with empty bytes: the listing then expects the file, while the byte
        // comparison below skips it.
        names[kSurveyMetadataFile];
        std::string expected;
        for (const auto& [name, bytes] : names) {
            expected += name + ";";
            if (name != kSurveyMetadataFile) {
                EXPECT_EQ(readFile(folder / name), bytes) << "survey " << survey.id << " " << name;
            }
        }
        // std::map orders the names as the listing does.
        EXPECT_EQ(folderListing(folder), expected) << "survey " << survey.id;
        // The row as survey.json keeps it, for a rebuild.
        EXPECT_EQ(readFile(folder / kSurveyMetadataFile), surveyMetadata(archive.get(survey.id)))
            << "survey " << survey.id;
    }
    // An empty archive passes with 0, so it is up to the caller to compare the count.
    return static_cast<int>(surveys.size());
}

std::string surveyFolders(const std::filesystem::path& archiveFolder) {
    return folderListing(archiveFolder / "surveys");
}

std::string sqlite(const std::filesystem::path& database, const std::string& sql, bool create) {
    sqlite3* opened = nullptr;
    const int status =
        sqlite3_open_v2(database.c_str(), &opened,
                        SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), nullptr);
    // SQLite can hand back a connection even when opening fails, and that one must be closed too,
    // so it gets its owner before the status is checked.
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(opened, &sqlite3_close);
    if (status != SQLITE_OK)
        return std::string("cannot open: ") + sqlite3_errstr(status);
    std::string answer;
    char* error = nullptr;
    // Runs once per row: (1, NULL) and then (2, x) give "1|;2|x". A result other than 0 would stop
    // the query.
    const auto collect = [](void* into, int columns, char** values, char**) {
        auto& text = *static_cast<std::string*>(into);
        for (int c = 0; c < columns; ++c)
            text += std::string(c ? "|" : (text.empty() ? "" : ";")) + (values[c] ? values[c] : "");
        return 0;
    };
    if (sqlite3_exec(db.get(), sql.c_str(), collect, &answer, &error) != SQLITE_OK) {
        answer = std::string("error: ") + (error ? error : "");
        sqlite3_free(error);
    }
    return answer;
}

std::string integrity(const std::filesystem::path& archiveFolder) {
    // Opened without create, so a missing database answers "cannot open: ..." instead of being
    // made empty and passing as ok.
    return sqlite(archiveFolder / "surveys.sqlite", "PRAGMA integrity_check");
}

} // namespace ds::test
