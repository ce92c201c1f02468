/*
 * Checks any given address first, then loads the survey, then mails from that survey's folder, so
 * a bad address is refused before the archive is read. An ArchiveError from the lookup leaves as a
 * CommandFailure, the same type the other refusals here use.
 */
#include "app/ArchivedReport.h"

#include "app/ModuleSettings.h"
#include "archive/ArchiveError.h"
#include "archive/SurveyArchive.h"
#include "core/CommandFailure.h"
#include "core/SurveyRecord.h"
#include "sharing/MailAddress.h"
#include "sharing/ReportEmail.h"

namespace ds {

void resendArchivedReport(const SurveyArchive& archive, std::int64_t id, const std::string& to,
                          const Settings& settings, const KeepAlive& keepAlive) {
    // Send Report's own check, worded for an address given here rather than the form's Email id.
    if (const auto problem = plainAddressProblem(to); !to.empty() && !problem.empty())
        throw CommandFailure("Report not sent: the address to send to is not valid (it " + problem +
                             ") — give one plain address like name@example.com");
    ArchivedSurvey survey;
    try {
        survey = archive.get(id);
    } catch (const ArchiveError& failure) {
        throw CommandFailure(std::string("Report not sent: ") + failure.what());
    }
    // An empty `to` skipped the address check above because it asks for the stored recipient; only
    // when that is empty too is there nobody to mail.
    if (to.empty() && survey.recipient.empty())
        throw CommandFailure("Report not sent: survey " + std::to_string(id) +
                             " has no recipient — give an address to send it to");
    SurveyRecord record;
    record.toaddr = to.empty() ? survey.recipient : to;
    emailReport(record, mailSettings(settings), keepAlive, archive.surveyFolder(id));
}

} // namespace ds
