// The three-page survey report profile.pdf: the four profile figures with title, timestamp and
// map reference, then the survey details and the disclaimer.
#pragma once

#include "core/OwnImages.h"
#include "core/Settings.h"
#include "core/StagedFiles.h"
#include "core/SurveyRecord.h"
#include "platform/clock/Clock.h"

#include <filesystem>
#include <ostream>
#include <string>

namespace ds {

class PDF;

// Lays out and writes profile.pdf into `folder` from the record, the four Figure_N.png files in
// that folder and the settings mapBase and makerSite. Writes "Current Timestamp :  <timestamp>"
// to `diagnostics`. Throws CommandFailure ("Report not written: ...") when a setting is missing,
// a figure is missing or unreadable, or the file cannot be written; an earlier profile.pdf then
// stays as it was. Figures in `own` (may be null) that still hold what this run wrote are not
// inflated again to check them.
void writeReport(const SurveyRecord& record, const Settings& settings, Clock& clock,
                 std::ostream& diagnostics, const std::filesystem::path& folder = ".",
                 const OwnImages* own = nullptr);

// The message of a report file that could not be written or put in place.
std::string reportNotWritten(const StagingFailure& failure);

// "07-Jun-2021 (09:05:03.042000)"
std::string reportTimestamp(const LocalDateTime& t);

// The report's pages laid out into `pdf` (figures taken from `folder`), without closing it.
void layOutReport(PDF& pdf, const SurveyRecord& record, const Settings& settings,
                  const std::string& timestamp, const std::filesystem::path& folder);

} // namespace ds
