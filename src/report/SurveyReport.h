// The three-page survey report profile.pdf: the four profile figures with title, timestamp and
// map reference, then the survey details and the disclaimer.
#pragma once

#include "core/RequiredSetting.h"
#include "core/StagedFiles.h"
#include "core/SurveyRecord.h"
#include "platform/clock/Clock.h"

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace ds {

class PDF;

struct ReportSettings {
    RequiredSetting mapBase;   // the map site the report's map reference points at
    RequiredSetting makerSite; // printed on the report's last line
};

// Lays out and writes profile.pdf into `folder` from the record, the four figures and the
// settings mapBase and makerSite. `figurePngs` are the bytes of Figure_1.png .. Figure_4.png in
// that order, as drawFigures wrote them: the report embeds exactly those, whatever the files hold
// by then. Writes "Current Timestamp :  <timestamp>" to `diagnostics`. Throws CommandFailure
// ("Report not written: ...") when a setting is missing, a figure is no PNG the report can embed
// or the file cannot be written; an earlier profile.pdf then stays as it was.
void writeReport(const SurveyRecord& record, const ReportSettings& settings, Clock& clock,
                 std::ostream& diagnostics, std::vector<std::string> figurePngs,
                 const std::filesystem::path& folder = ".");

// The warning naming the characters no installed face has ("profile.pdf: no installed font has
// U+1F600 (...); it is printed as a replacement glyph"); empty when there are none. writeReport
// writes it to standard error.
std::string missingCharactersNote(const std::set<char32_t>& missing);

// The message of a report file that could not be written or put in place.
std::string reportNotWritten(const StagingFailure& failure);

// "07-Jun-2021 (09:05:03.042000)"
std::string reportTimestamp(const LocalDateTime& t);

// The report's pages laid out into `pdf`, the figures from `figurePngs` as in writeReport,
// without closing it. Throws std::invalid_argument unless there are four figures.
void layOutReport(PDF& pdf, const SurveyRecord& record, const ReportSettings& settings,
                  const std::string& timestamp, std::vector<std::string> figurePngs);

} // namespace ds
