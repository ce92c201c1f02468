// What Send Report itself says for a recipient and settings, so other ways of sending a report
// can be checked against its very messages.
#pragma once

#include "app/ModuleSettings.h"
#include "core/CommandFailure.h"
#include "core/Settings.h"
#include "core/SurveyRecord.h"
#include "sharing/ReportEmail.h"

#include <string>

namespace ds::test {

// The refusal for this recipient and these settings, before any connection; "(sent)" if none.
inline std::string sendReportRefusal(const ds::Settings& settings, const std::string& to) {
    ds::SurveyRecord record;
    record.toaddr = to;
    try {
        ds::emailReport(record, ds::mailSettings(settings));
    } catch (const ds::CommandFailure& failure) {
        return failure.what();
    }
    return "(sent)";
}

} // namespace ds::test
