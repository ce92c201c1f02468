/*
 * Fills the PDF document information from the survey record and the creation time, and decides
 * separately whether the printed site becomes a link. The time zone offset is worked out through
 * the C library and left empty when that conversion fails.
 */
#include "report/ReportInfo.h"

#include "core/ProgramVersion.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace ds {

namespace {

// The time zone's offset at that local time, as the C library knows it (TZ, /etc/localtime).
std::optional<int> utcOffsetMinutes(const LocalDateTime& t) {
    std::tm local{};
    local.tm_year = t.year - 1900;
    local.tm_mon = t.month - 1;
    local.tm_mday = t.day;
    local.tm_hour = t.hour;
    local.tm_min = t.minute;
    local.tm_sec = t.second;
    // -1 lets mktime decide whether daylight saving time applies at that moment.
    local.tm_isdst = -1;
    const std::time_t moment = std::mktime(&local);
    std::tm back{};
    if (moment == static_cast<std::time_t>(-1) || !localtime_r(&moment, &back))
        return std::nullopt;
    // tm_gmtoff counts seconds east of UTC: 19800 becomes 330 minutes.
    return static_cast<int>(back.tm_gmtoff / 60);
}

} // namespace

PdfDocumentInfo reportInfo(const SurveyRecord& record, const LocalDateTime& created) {
    PdfDocumentInfo info;
    info.title = "Survey Report for " + record.SurveyorName;
    info.author = record.CustomerName;
    info.creator = std::string("Depth Survey ") + DS_PROGRAM_VERSION;
    info.created = PdfDate{created.year,
                           created.month,
                           created.day,
                           created.hour,
                           created.minute,
                           created.second,
                           utcOffsetMinutes(created)};
    return info;
}

std::optional<std::string> makerSiteLink(std::string_view site) {
    if (site.empty())
        return std::nullopt;
    const std::size_t separator = site.find("://");
    if (separator == std::string_view::npos)
        return "http://" + std::string(site);
    std::string scheme(site.substr(0, separator));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme == "http" || scheme == "https")
        return std::string(site);
    return std::nullopt;
}

} // namespace ds
