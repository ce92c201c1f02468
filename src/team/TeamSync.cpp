/*
 * Runs one upload round over the local archive and words its result for an operator. The settings
 * are checked first, then the archive is opened, then uploadWaitingSurveys does the work; a
 * standard exception from any of these steps becomes the outcome's failure line.
 */
#include "team/TeamSync.h"

#include "archive/ArchiveError.h"
#include "archive/SurveyArchive.h"
#include "core/CommandFailure.h"
#include "core/Settings.h"
#include "team/TeamConnection.h"

namespace ds {

TeamUploadOutcome syncTeamArchive(const Settings& settings,
                                  std::optional<std::chrono::seconds> limit,
                                  const TeamUploadProgress& progress) {
    TeamUploadOutcome outcome;
    try {
        const pg::ConnectionSettings server = teamConnectionSettings(settings);
        if (settings.refused.count("archiveDir"))
            throw CommandFailure("the setting archiveDir was refused");
        SurveyArchive archive(settings.archiveDir, ArchiveOpening::ExistingOnly);
        // Without a limit the deadline is the clock's last moment, which the upload loop does not
        // reach. A limit of 0 starts no survey.
        const auto deadline = limit ? std::chrono::steady_clock::now() + *limit
                                    : std::chrono::steady_clock::time_point::max();
        return uploadWaitingSurveys(archive, server, deadline, progress);
    } catch (const NoArchive&) {
        return outcome;
    } catch (const std::exception& failure) {
        outcome.failure = pg::FailureKind::Other;
        outcome.failureLine = std::string("team archive: ") + failure.what();
    }
    return outcome;
}

std::string waitingLine(const TeamUploadOutcome& outcome) {
    if (outcome.stillWaiting == 0 && outcome.failureLine.empty())
        return {};
    const std::string count = outcome.stillWaiting == 1
                                  ? std::string("1 survey waits")
                                  : std::to_string(outcome.stillWaiting) + " surveys wait";
    // failureLine already begins with "team archive: ", so the count and " for the " in front of
    // it make one sentence.
    if (!outcome.failureLine.empty())
        return outcome.stillWaiting > 0 ? count + " for the " + outcome.failureLine
                                        : outcome.failureLine;
    return count + " for the team archive: the upload time limit ran out";
}

} // namespace ds
