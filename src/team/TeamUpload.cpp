/*
 * Uploads the local archive's waiting surveys one after another over a single connection and
 * records each result in that archive. The schema version is read once and handed to uploadSurvey,
 * which sends a survey with its files in one transaction and returns the server's confirmation
 * time. A survey is marked uploaded only after that return. If a run stops between the two, the
 * next one finds the UUID on the server and takes the time from there, so repeating an upload
 * makes no duplicate.
 */
#include "team/TeamUpload.h"

#include "archive/ArchiveError.h"
#include "archive/ArchivedSurvey.h"
#include "archive/SurveyArchive.h"
#include "archive/SurveyMetadata.h"
#include "archive/WholeFiles.h"
#include "core/NumberText.h"
#include "platform/crypto/Sha256.h"
#include "team/TeamConnection.h"
#include "team/TeamSchema.h"

#include <QString>
#include <unistd.h>
#include <vector>

namespace ds {
namespace {

// A survey's files are a few MiB; a file far beyond that is none a scan wrote.
constexpr std::size_t kLargestFile = std::size_t{1} << 30;

// The server's texts are UTF-8: a byte that is none becomes U+FFFD there, while metadata keeps
// the exact bytes.
std::string utf8(const std::string& text) {
    // PostgreSQL refuses text that is not valid in its encoding, so a single stray byte in a
    // customer's name would otherwise fail the whole insert.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

// The server's confirmation time as the local archive keeps it, in UTC.
constexpr const char* kUploadedText =
    "to_char(uploaded AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')";

// Swallows the failure of the ROLLBACK itself, so that in a catch block the error that led there
// is the one that reaches the caller.
void rollBackQuietly(pg::Connection& server) {
    try {
        server.exec("ROLLBACK");
    } catch (const pg::Failure&) {
        // The connection is gone: the server drops the transaction itself.
    }
}

} // namespace

// The buffer starts zeroed and gethostname is given one byte less than its size, so the text is
// terminated even if a long name was cut.
std::string laptopName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0])
        return "unknown";
    return name;
}

// The schemaVersion must come from the same server, since it decides which columns the insert
// names. The files are read into memory before the transaction begins, so an unreadable one throws
// ArchiveError with nothing to undo on the server.
std::string uploadSurvey(pg::Connection& server, SurveyArchive& archive, std::int64_t id,
                         int schemaVersion) {
    const ArchivedSurvey survey = archive.get(id);
    std::vector<std::pair<std::string, std::string>> files; // name, bytes
    for (const char* name : kArchivedFiles) {
        std::string bytes;
        if (const auto problem =
                readSmallFile(archive.surveyFolder(id) / name, kLargestFile, bytes))
            throw ArchiveError(std::string(name) + " of survey " + std::to_string(id) +
                               " cannot be read: " + problem->why());
        files.emplace_back(name, std::move(bytes));
    }
    // The row and its six files in one statement: one round trip, however far the server is.
    std::vector<pg::Param> params = {
        pg::Param::text(survey.uuid),
        pg::Param::text(utf8(laptopName())),
        pg::Param::text(std::to_string(id)),
        pg::Param::text(utf8(survey.time)),
        pg::Param::text(utf8(survey.customer)),
        pg::Param::text(utf8(survey.surveyor)),
        pg::Param::text(utf8(survey.place)),
        pg::Param::text(utf8(survey.latitude)),
        pg::Param::text(utf8(survey.longitude)),
        pg::Param::text(utf8(survey.entries.sem_field)),
        pg::Param::text(utf8(survey.entries.maX_field)),
        pg::Param::text(utf8(survey.recipient)),
        pg::Param::bytes(surveyMetadata(survey)),
    };
    // The fix has columns of its own from version 2 on; metadata holds it in any version.
    std::string gnssColumns;
    // These parameters must be added in the order of the column names. Without a fix all four are
    // NULL, which a listing reads as "no fix"; a fix lacking only its error estimate sends NULL
    // for that one.
    if (schemaVersion >= 2) {
        gnssColumns = ", gnss_satellites, gnss_error_metres, gnss_fix_time, gnss_mode";
        const auto& fix = survey.gnss;
        params.push_back(fix ? pg::Param::text(std::to_string(fix->satellites))
                             : pg::Param::null());
        params.push_back(fix && fix->errorMetres ? pg::Param::text(numberText(*fix->errorMetres))
                                                 : pg::Param::null());
        params.push_back(fix ? pg::Param::text(utf8(fix->fixTime)) : pg::Param::null());
        params.push_back(fix ? pg::Param::text(std::to_string(fix->mode)) : pg::Param::null());
    }
    // Numbers the survey's own parameters, $1 to $13, or to $17 with the fix columns. It has to
    // run before the file parameters are added, or they would be counted among the survey's
    // values.
    std::string values;
    for (std::size_t i = 1; i <= params.size(); ++i)
        values += (i == 1 ? "$" : ", $") + std::to_string(i);
    std::string fileRows;
    for (auto& [name, bytes] : files) {
        // Taken before the three additions below: with 13 parameters so far, the first file gets
        // $14, $15 and $16. The casts are needed because a bare VALUES list gives PostgreSQL no
        // column to take the types from.
        const auto at = params.size();
        fileRows += (fileRows.empty() ? "($" : ", ($") + std::to_string(at + 1) + "::text, $" +
                    std::to_string(at + 2) + "::bytea, $" + std::to_string(at + 3) + "::bytea)";
        params.push_back(pg::Param::text(name));
        // The digest has to be taken before the next line moves the bytes away.
        params.push_back(pg::Param::bytes(sha256(bytes)));
        params.push_back(pg::Param::bytes(std::move(bytes)));
    }
    // On a UUID conflict the survey part returns no row, so no files are inserted and the final
    // SELECT is empty too. Otherwise it gives one row: the number of files stored and the upload
    // time.
    const std::string statement =
        std::string("WITH survey AS (INSERT INTO surveys (uuid, laptop, laptop_number, time,"
                    " customer, surveyor, place, latitude, longitude, depth_range, sensor_range,"
                    " recipient, metadata") +
        gnssColumns + ") VALUES (" + values +
        ") ON CONFLICT (uuid) DO NOTHING RETURNING number, uploaded),"
        " files AS (INSERT INTO survey_files (survey, name, sha256, content)"
        " SELECT survey.number, f.name, f.sha256, f.content FROM survey, (VALUES " +
        fileRows +
        ") AS f (name, sha256, content) RETURNING 1)"
        " SELECT (SELECT count(*) FROM files), " +
        kUploadedText + " FROM survey";
    // The explicit transaction lets the file count be checked before anything is committed. BEGIN
    // stands outside the try because its failure leaves nothing to roll back.
    server.exec("BEGIN");
    try {
        const auto inserted = server.exec(statement, params);
        if (inserted.rows() == 0) {
            // The server has it already: an earlier try committed without being heard.
            rollBackQuietly(server);
            const auto there = server.exec(std::string("SELECT ") + kUploadedText +
                                               " FROM surveys WHERE uuid = $1",
                                           {pg::Param::text(survey.uuid)});
            // Empty when the row has disappeared between the conflict and this query.
            return there.rows() == 1 ? there.text(0, 0) : std::string();
        }
        // If only 5 of 6 files were stored, this throws and the handler below rolls the survey
        // back whole. The kind Other tells uploadWaitingSurveys to go on with the next survey.
        if (inserted.integer(0, 0) != static_cast<std::int64_t>(files.size()))
            throw pg::Failure(pg::FailureKind::Other, "the server took " + inserted.text(0, 0) +
                                                          " of the survey's " +
                                                          std::to_string(files.size()) + " files");
        const std::string uploaded = inserted.text(0, 1);
        server.exec("COMMIT");
        return uploaded;
    } catch (...) {
        // Also reached when the lookup after a conflict fails; the second ROLLBACK is harmless, as
        // PostgreSQL only warns when no transaction is open.
        rollBackQuietly(server);
        throw;
    }
}

TeamUploadOutcome uploadWaitingSurveys(SurveyArchive& archive,
                                       const pg::ConnectionSettings& settings,
                                       std::chrono::steady_clock::time_point deadline,
                                       const TeamUploadProgress& progress) {
    TeamUploadOutcome outcome;
    // The list is taken once, so a survey that fails is not tried again in this run. With nothing
    // waiting, no connection is opened.
    const std::vector<std::int64_t> waiting = archive.waiting();
    if (waiting.empty())
        return outcome;
    const int total = static_cast<int>(waiting.size());
    std::size_t next = 0;
    // Works from the current value of next, which is declared outside the try so that the outer
    // handler still knows it. With five surveys and next at 2, allLeft marks indexes 2, 3 and 4,
    // otherwise only 2. A failed connection finds next at 0 and marks them all.
    auto leaveWaiting = [&](const pg::Failure& failure, bool allLeft) {
        outcome.failure = failure.kind();
        outcome.failureLine = teamFailureLine(failure);
        const std::string reason = pg::failureReason(failure.kind());
        for (std::size_t i = next; i < (allLeft ? waiting.size() : next + 1); ++i)
            archive.markUploadFailed(waiting[i], reason);
    };
    try {
        pg::Connection server(settings);
        const int schemaVersion = checkTeamSchema(server);
        if (progress)
            progress(0, total);
        for (; next < waiting.size(); ++next) {
            // Checked only between surveys: an upload under way is finished. Those not reached
            // stay waiting without a failure noted.
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            try {
                // The argument is evaluated first, so the mark is set only once the server has
                // confirmed the survey.
                archive.markUploaded(waiting[next],
                                     uploadSurvey(server, archive, waiting[next], schemaVersion));
                ++outcome.uploaded;
            } catch (const pg::Failure& failure) {
                // A survey the server refuses alone (a file that arrived damaged) waits alone;
                // a lost connection or a refused permission leaves all the rest waiting too.
                if (failure.kind() != pg::FailureKind::Other)
                    throw;
                leaveWaiting(failure, false);
            } catch (const ArchiveError& failure) {
                // Only the line is set here, not the failure kind, and a later failure replaces
                // it. The connection is unaffected, so the loop goes on.
                outcome.failureLine = std::string("team archive: survey ") +
                                      std::to_string(waiting[next]) +
                                      " not uploaded: " + failure.what();
                archive.markUploadFailed(waiting[next], "files unreadable");
            }
            // Counts surveys tried, including refused ones, so it can reach the total although
            // some still wait.
            if (progress)
                progress(static_cast<int>(next) + 1, total);
        }
    } catch (const pg::Failure& failure) {
        leaveWaiting(failure, true);
    }
    // Asked of the archive afresh, so it covers failed surveys as well as those the deadline cut
    // off.
    outcome.stillWaiting = static_cast<int>(archive.waiting().size());
    return outcome;
}

} // namespace ds
