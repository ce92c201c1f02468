/*
 * Lists, fetches and deletes the rows of the server's surveys table over a connection the caller
 * has opened. Each of these checks the schema before its first statement on that table, so a
 * missing or newer schema is reported as such and not as a failed query. A listing is streamed row
 * by row, and listTeamSurveys merely collects the stream. A fetch looks in the local archive
 * first, then gathers the files in a temporary folder and adds the survey only once they are
 * complete and match their digests.
 */
#include "team/TeamSurveys.h"

#include "archive/ArchiveError.h"
#include "archive/ArchivedSurvey.h"
#include "archive/SurveyArchive.h"
#include "archive/SurveyMetadata.h"
#include "archive/TemporaryFolder.h"
#include "archive/WholeFiles.h"
#include "platform/crypto/Sha256.h"
#include "platform/postgres/PgBinary.h"
#include "team/TeamSchema.h"

#include <filesystem>
#include <map>

namespace ds {
namespace {

namespace fs = std::filesystem;

// The double-quoted T and Z are literals in to_char's pattern, so a time comes out in whole
// seconds like 2021-06-07T09:05:03Z.
constexpr const char* kUploadedText =
    "to_char(uploaded AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')";

// Gives the condition and the value of its $1 together; a caller has to pass the value as the
// first parameter. The UUID wins when both are set. A key with number 12 and no UUID gives "number
// = $1" with "12".
std::pair<std::string, pg::Param> where(const TeamSurveyKey& key) {
    if (!key.uuid.empty())
        return {"uuid = $1", pg::Param::text(key.uuid)};
    return {"number = $1", pg::Param::text(std::to_string(key.number))};
}

[[noreturn]] void noSuchSurvey(const TeamSurveyKey& key) {
    throw ArchiveError("No survey " + key.shown() + " in the team archive");
}

} // namespace

// The callback runs in the middle of the copy, while the connection is still busy with it, so it
// must not send statements over the same server. It must also take what it wants to keep, because
// the next row overwrites the object.
void forEachTeamSurvey(pg::Connection& server, const std::function<void(TeamSurvey&)>& each,
                       TeamListing listing) {
    // The fix has columns of its own from version 2 on.
    const int version = checkTeamSchema(server);
    const bool position = listing == TeamListing::Everything;
    const bool gnss = position && version >= 2;
    // 12 columns without position, 14 with it on a version 1 schema, 18 from version 2 on. This
    // sum, the SELECT list and the fixed indexes below have to change together.
    const std::size_t columns = 12 + (position ? 2 : 0) + (gnss ? 4 : 0);
    // A binary copy: numbers, UUIDs and times come as they are stored, so the server formats
    // nothing and the texts need no parsing here; and each row is read as it arrives, so a team
    // archive of any size is never held whole, here or in libpq. Every column left out is bytes
    // the server need not send: most of a long listing's time is the server's.
    TeamSurvey s;
    server.copyRows(
        std::string("SELECT number, uuid, laptop, laptop_number, uploaded, time, customer,"
                    " surveyor, place, depth_range, sensor_range, recipient") +
            (position ? ", latitude, longitude" : "") +
            (gnss ? ", gnss_satellites, gnss_error_metres, gnss_fix_time, gnss_mode" : "") +
            " FROM surveys ORDER BY number DESC",
        [&](const pg::CopyRow& row) {
            if (row.size() != columns)
                throw pg::Failure(pg::FailureKind::Other,
                                  "the server's listing has " + std::to_string(row.size()) +
                                      " columns, not " + std::to_string(columns));
            // NULL reads as empty here, so columns where NULL has a meaning of its own are tested
            // through row[] first.
            const auto value = [&](std::size_t column) {
                return row[column].value_or(std::string_view());
            };
            // Assigning replaces the whole string, so it does not matter that the callback may
            // have moved from it.
            const auto text = [&](std::string& into, std::size_t column) {
                const auto bytes = value(column);
                into.assign(bytes.data(), bytes.size());
            };
            s.number = pg::binaryInteger(value(0));
            s.summary.uuid = pg::binaryUuid(value(1));
            text(s.laptop, 2);
            s.summary.id = pg::binaryInteger(value(3));
            s.uploaded = pg::binaryTimestampUtc(value(4));
            s.summary.uploaded = s.uploaded;
            text(s.summary.time, 5);
            text(s.summary.customer, 6);
            text(s.summary.surveyor, 7);
            text(s.summary.place, 8);
            text(s.summary.depthRange, 9);
            text(s.summary.sensorRange, 10);
            text(s.summary.recipient, 11);
            if (position) {
                text(s.summary.latitude, 12);
                text(s.summary.longitude, 13);
            }
            // The object is reused: without the reset, a survey with no fix would show the fix of
            // the row before it.
            s.summary.gnss.reset();
            // A satellite count that is not NULL stands for the whole fix. Testing gnss first
            // keeps index 14 from being read in a row of 12 or 14 columns.
            if (gnss && row[14]) {
                GnssFix& fix = s.summary.gnss.emplace();
                fix.satellites = static_cast<int>(pg::binaryInteger(value(14)));
                // A fix may come without an error estimate, which stays unset rather than becoming
                // 0 metres.
                if (row[15])
                    fix.errorMetres = pg::binaryDouble(value(15));
                text(fix.fixTime, 16);
                fix.mode = static_cast<int>(pg::binaryInteger(value(17)));
            }
            each(s);
        });
}

std::vector<TeamSurvey> listTeamSurveys(pg::Connection& server, TeamListing listing) {
    std::vector<TeamSurvey> surveys;
    forEachTeamSurvey(
        server, [&](TeamSurvey& s) { surveys.push_back(std::move(s)); }, listing);
    return surveys;
}

std::int64_t fetchTeamSurvey(pg::Connection& server, SurveyArchive& archive,
                             const TeamSurveyKey& key) {
    // A UUID already archived here is answered without any exchange with the server, so this works
    // offline too.
    if (!key.uuid.empty())
        if (const auto local = archive.findUuid(key.uuid))
            return *local;
    checkTeamSchema(server);
    const auto [condition, param] = where(key);
    // This result is in text form, so the metadata bytes travel as base64.
    const auto row = server.exec(std::string("SELECT number, uuid::text, ") + kUploadedText +
                                     ", encode(metadata, 'base64') FROM surveys WHERE " + condition,
                                 {param});
    if (row.rows() != 1)
        noSuchSurvey(key);
    const std::string number = row.text(0, 0);
    const std::string uuid = row.text(0, 1);
    const std::string uploaded = row.text(0, 2);
    // A key given by number reveals its UUID only now. Looking again avoids downloading and
    // archiving a second copy of a survey this laptop already has.
    if (const auto local = archive.findUuid(uuid))
        return *local;
    // PostgreSQL's encode breaks base64 into lines; fromBase64 skips the line ends by default.
    const QByteArray metadata = QByteArray::fromBase64(QByteArray::fromStdString(row.text(0, 3)));
    ArchivedSurvey survey = parseSurveyMetadata(metadata.toStdString());
    // The row's UUID overrides what the metadata says, so that findUuid finds this copy under the
    // server's UUID next time.
    survey.uuid = uuid;

    // Binary results: the files' bytes as they are.
    const auto files = server.execBinary(
        "SELECT name, sha256, content FROM survey_files WHERE survey = $1::text::bigint",
        {pg::Param::text(number)});
    std::map<std::string, bool> arrived;
    // A folder of its own for the fetched files, removed again whatever happens.
    const TemporaryFolder folder(fs::temp_directory_path() / "depthsurvey-fetch-XXXXXX",
                                 "cannot make a folder for the fetched files");
    for (int i = 0; i < files.rows(); ++i) {
        const std::string name = files.text(i, 0);
        const std::string content = files.text(i, 2);
        // Both sides are raw digest bytes, not hex. The check precedes the name filter, so a
        // damaged file ends the fetch even if its name would have been skipped.
        if (sha256(content) != files.text(i, 1))
            throw ArchiveError(name + " of team survey " + key.shown() +
                               " arrived damaged: its SHA-256 is not the one the server holds");
        // Only names listed in kArchivedFiles get into the path below; a name from the server
        // never decides where a file is written.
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
    // Completeness is checked before archive.add, so a survey lacking even one file leaves no
    // entry in the local archive.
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
        // RETURNING gives one row for each deleted survey, so no rows means the key matched
        // nothing.
        const auto deleted =
            server.exec("DELETE FROM surveys WHERE " + condition + " RETURNING number", {param});
        if (deleted.rows() == 0)
            noSuchSurvey(key);
    } catch (const pg::Failure& failure) {
        // Only a refused permission gets the clearer message; its kind and SQLSTATE are kept, so
        // callers can still tell it apart. Other failures pass through unchanged.
        if (failure.kind() != pg::FailureKind::PermissionDenied)
            throw;
        throw pg::Failure(pg::FailureKind::PermissionDenied,
                          "deleting a team survey needs the administrator role "
                          "(depthsurvey_administrator); this login may not delete",
                          failure.sqlState());
    }
}

} // namespace ds
