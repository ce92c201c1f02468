// One archived survey: when it was made, the form as typed, the values its report printed, the
// unit's answer and the seed of the run. Its six files live in the survey's own folder.
#pragma once

#include "archive/GnssFix.h"
#include "core/SurveyRecord.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace ds {

struct ArchivedSurvey {
    std::int64_t id = 0;
    // The survey's name on every laptop and on the team archive's server: a random UUID in its
    // lower-case text form, given when the survey is archived.
    std::string uuid;
    std::string time; // ISO 8601 with the offset from UTC: "2026-12-16T04:13:33+01:00"
    FormEntries entries;

    // As the report printed them (names crossed as in the record: customer is SurveyorName).
    std::string customer;
    std::string surveyor;
    std::string place;
    std::string latitude;
    std::string longitude;
    std::string source1;
    std::string source2;
    std::string source3;
    std::string totalBHD;
    std::int64_t rockStrength = 0;
    std::int64_t waterQuantum = 0;
    std::int64_t waterQuality = 0;
    std::int64_t salinity = 0;
    std::int64_t permiability = 0;

    std::string unitAnswer; // the unit's answer line as the scan printed it
    std::optional<std::uint64_t> seed;
    std::string recipient;       // toaddr at the time of the scan
    std::optional<GnssFix> gnss; // the receiver's fix, when the position came from GNSS
};

// The files every survey keeps, byte for byte as the scan left them.
inline constexpr std::array<const char*, 6> kArchivedFiles = {
    "result.csv", "Figure_1.png", "Figure_2.png", "Figure_3.png", "Figure_4.png", "profile.pdf"};

// The survey as the record and the form stand right after the report was written.
ArchivedSurvey archivedSurveyOf(const SurveyRecord& record, const FormEntries& entries,
                                std::string unitAnswer, std::optional<std::uint64_t> seed);

// A new random (version 4) UUID, lower-case text.
std::string newSurveyUuid();

// Whether `text` is a UUID in the form newSurveyUuid() gives (any version).
bool isSurveyUuid(const std::string& text);

// Local time now, ISO 8601 to the second with its offset from UTC.
std::string archiveTimeNow();

} // namespace ds
