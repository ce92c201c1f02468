#include "team/TeamSurveys.h"

#include "archive/ArchiveError.h"
#include "archive/ArchivedSurvey.h"
#include "archive/SurveyArchive.h"
#include "archive/SurveyMetadata.h"
#include "archive/WholeFiles.h"
#include "team/TeamSchema.h"

#include <QCryptographicHash>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdlib.h>

namespace ds {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUploadedText =
    "to_char(uploaded AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')";

std::string sha256(const std::string& bytes) {
    return QCryptographicHash::hash(
               QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
               QCryptographicHash::Sha256)
        .toStdString();
}

std::pair<std::string, pg::Param> where(const TeamSurveyKey& key) {
    if (!key.uuid.empty())
        return {"uuid = $1", pg::Param::text(key.uuid)};
    return {"number = $1", pg::Param::text(std::to_string(key.number))};
}

[[noreturn]] void noSuchSurvey(const TeamSurveyKey& key) {
    throw ArchiveError("No survey " + key.shown() + " in the team archive");
}

// A folder of its own for the fetched files, removed again whatever happens.
class FetchFolder {
public:
    FetchFolder() {
        std::string pattern = (fs::temp_directory_path() / "depthsurvey-fetch-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw ArchiveError(std::string("cannot make a folder for the fetched files: ") +
                               std::strerror(errno));
        path_ = pattern;
    }
    ~FetchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    FetchFolder(const FetchFolder&) = delete;
    FetchFolder& operator=(const FetchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

} // namespace

std::vector<TeamSurvey> listTeamSurveys(pg::Connection& server) {
    checkTeamSchema(server);
    const auto rows = server.exec(
        std::string("SELECT number, uuid::text, laptop, laptop_number, ") + kUploadedText +
        ", time, customer, surveyor, place, latitude, longitude, depth_range, sensor_range,"
        " recipient FROM surveys ORDER BY number DESC");
    std::vector<TeamSurvey> surveys;
    surveys.reserve(static_cast<std::size_t>(rows.rows()));
    for (int row = 0; row < rows.rows(); ++row) {
        TeamSurvey& s = surveys.emplace_back();
        s.number = rows.integer(row, 0);
        s.summary.uuid = rows.text(row, 1);
        s.laptop = rows.text(row, 2);
        s.summary.id = rows.integer(row, 3);
        s.uploaded = rows.text(row, 4);
        s.summary.uploaded = s.uploaded;
        s.summary.time = rows.text(row, 5);
        s.summary.customer = rows.text(row, 6);
        s.summary.surveyor = rows.text(row, 7);
        s.summary.place = rows.text(row, 8);
        s.summary.latitude = rows.text(row, 9);
        s.summary.longitude = rows.text(row, 10);
        s.summary.depthRange = rows.text(row, 11);
        s.summary.sensorRange = rows.text(row, 12);
        s.summary.recipient = rows.text(row, 13);
    }
    return surveys;
}

std::int64_t fetchTeamSurvey(pg::Connection& server, SurveyArchive& archive,
                             const TeamSurveyKey& key) {
    if (!key.uuid.empty())
        if (const auto local = archive.findUuid(key.uuid))
            return *local;
    checkTeamSchema(server);
    const auto [condition, param] = where(key);
    const auto row = server.exec(std::string("SELECT number, uuid::text, ") + kUploadedText +
                                     ", encode(metadata, 'base64') FROM surveys WHERE " + condition,
                                 {param});
    if (row.rows() != 1)
        noSuchSurvey(key);
    const std::string number = row.text(0, 0);
    const std::string uuid = row.text(0, 1);
    const std::string uploaded = row.text(0, 2);
    if (const auto local = archive.findUuid(uuid))
        return *local;
    const QByteArray metadata = QByteArray::fromBase64(QByteArray::fromStdString(row.text(0, 3)));
    ArchivedSurvey survey = parseSurveyMetadata(metadata.toStdString());
    survey.uuid = uuid;

    // Binary results: the files' bytes as they are.
    const auto files = server.execBinary(
        "SELECT name, sha256, content FROM survey_files WHERE survey = $1::text::bigint",
        {pg::Param::text(number)});
    std::map<std::string, bool> arrived;
    FetchFolder folder;
    for (int i = 0; i < files.rows(); ++i) {
        const std::string name = files.text(i, 0);
        const std::string content = files.text(i, 2);
        if (sha256(content) != files.text(i, 1))
            throw ArchiveError(name + " of team survey " + key.shown() +
                               " arrived damaged: its SHA-256 is not the one the server holds");
        bool known = false;
        for (const char* archived : kArchivedFiles)
            known = known || name == archived;
        if (!known)
            continue;
        if (const auto problem = writeNewFile(folder.path() / name, content, SyncFile::No))
            throw ArchiveError("cannot keep " + name + " of team survey " + key.shown() + ": " +
                               problem->why());
        arrived[name] = true;
    }
    for (const char* name : kArchivedFiles)
        if (!arrived.count(name))
            throw ArchiveError("team survey " + key.shown() + " has no " + name + " on the server");
    const std::int64_t id = archive.add(survey, folder.path());
    archive.markUploaded(id, uploaded);
    return id;
}

void deleteTeamSurvey(pg::Connection& server, const TeamSurveyKey& key) {
    checkTeamSchema(server);
    const auto [condition, param] = where(key);
    try {
        const auto deleted =
            server.exec("DELETE FROM surveys WHERE " + condition + " RETURNING number", {param});
        if (deleted.rows() == 0)
            noSuchSurvey(key);
    } catch (const pg::Failure& failure) {
        if (failure.kind() != pg::FailureKind::PermissionDenied)
            throw;
        throw pg::Failure(pg::FailureKind::PermissionDenied,
                          "deleting a team survey needs the administrator role "
                          "(depthsurvey_administrator); this login may not delete",
                          failure.sqlState());
    }
}

} // namespace ds
