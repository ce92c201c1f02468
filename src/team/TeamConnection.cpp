/*
 * Turns the settings into connection values for the PostgreSQL team archive, and a failed call's
 * kind and message into one line of text. An empty teamArchive means there is none, which
 * teamArchiveOn reports and teamConnectionSettings refuses.
 */
#include "team/TeamConnection.h"

#include "core/CommandFailure.h"
#include "core/Settings.h"

namespace ds {

bool teamArchiveOn(const Settings& settings) {
    return !settings.teamArchive.empty();
}

pg::ConnectionSettings teamConnectionSettings(const Settings& settings) {
    requireUsable(settings, "teamArchive");
    if (settings.teamArchive.empty())
        throw CommandFailure("Setting teamArchive is not set: there is no team archive "
                             "(DEPTHSURVEY_TEAM_ARCHIVE, a PostgreSQL connection string)");
    pg::ConnectionSettings connection;
    connection.connection = settings.teamArchive;
    connection.password = settings.teamPassword;
    connection.timeLimitSeconds = teamUploadLimitSeconds(settings);
    return connection;
}

std::string teamFailureLine(const pg::Failure& failure) {
    const std::string reason = pg::failureReason(failure.kind());
    const std::string detail = failure.what();
    // The two schema kinds bring a full sentence of their own, so the general reason is left out;
    // without a detail the reason stands alone.
    if (failure.kind() == pg::FailureKind::SchemaMissing ||
        failure.kind() == pg::FailureKind::SchemaNewer || detail.empty())
        return "team archive: " + (detail.empty() ? reason : detail);
    return "team archive: " + reason + " (" + detail + ")";
}

} // namespace ds
