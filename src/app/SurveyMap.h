// The archived surveys as a map layer: one WGS 84 point per survey with what the office asks
// of it, for `depthsurvey-archive export-map` and the Surveys window's "Export map…".
#pragma once

#include "archive/SurveySummary.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ds {

class SurveyArchive;

struct SurveyMapFilter {
    std::optional<std::string> since; // YYYY-MM-DD: surveys made on that day (local time) or later
    std::optional<std::string> customer; // a part of the customer's name, any case
};

// Whether text is a date YYYY-MM-DD.
bool isMapDate(const std::string& text);

// The surveys of the listing that pass the filter, in its order.
std::vector<std::int64_t> surveysForMap(const std::vector<SurveySummary>& surveys,
                                        const SurveyMapFilter& filter);

struct SurveyMapWritten {
    int points = 0;
    // One line for each survey left out: its position is no pair of numbers on the globe.
    std::vector<std::string> leftOut;
};

// Writes the surveys ids of archive into file (.gpkg, .geojson or .kml). Throws CommandFailure
// when the file exists and replace is not set, or cannot be written.
SurveyMapWritten exportSurveyMap(const SurveyArchive& archive, const std::vector<std::int64_t>& ids,
                                 const std::filesystem::path& file, bool replace);

} // namespace ds
