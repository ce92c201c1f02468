#include "checks/ArchiveCheck.h"

#include "archive/SurveyArchive.h"
#include "support/TempDir.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <gtest/gtest.h>

namespace ds::test {

std::map<std::string, std::string> writeWorkingFiles(const std::filesystem::path& folder,
                                                     const std::string& salt) {
    std::filesystem::create_directories(folder);
    std::map<std::string, std::string> files;
    int n = 0;
    for (const char* name : kArchivedFiles) {
        std::string bytes = std::string(name) + "|" + salt + "|";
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
        std::string expected;
        for (const auto& [name, bytes] : files) {
            expected += name + ";";
            EXPECT_EQ(readFile(folder / name), bytes) << "survey " << survey.id << " " << name;
        }
        // std::map orders the names as the listing does.
        EXPECT_EQ(folderListing(folder), expected) << "survey " << survey.id;
    }
    return static_cast<int>(surveys.size());
}

std::string surveyFolders(const std::filesystem::path& archiveFolder) {
    return folderListing(archiveFolder / "surveys");
}

std::string integrity(const std::filesystem::path& archiveFolder) {
    std::string result;
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(QString::fromStdString((archiveFolder / "surveys.sqlite").string()));
        if (!db.open())
            return "cannot open";
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next())
            result = query.value(0).toString().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return result;
}

} // namespace ds::test
