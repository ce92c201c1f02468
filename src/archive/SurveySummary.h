// What a listing of the archive shows of one survey: the Surveys window's table and
// `depthsurvey-archive list`. The full record (get()) holds the same values under the names of
// ArchivedSurvey; reading only these keeps a listing of thousands of surveys quick.
#pragma once

#include "archive/GnssFix.h"

#include <cstdint>
#include <string>

namespace ds {

struct SurveySummary {
    std::int64_t id = 0;
    std::string time; // as ArchivedSurvey::time
    // As the report printed them.
    std::string customer;
    std::string surveyor;
    std::string place;
    std::string latitude;
    std::string longitude;
    // The range entries as typed (ArchivedSurvey::entries.sem_field and maX_field).
    std::string depthRange;
    std::string sensorRange;
    std::string recipient;
    // The team archive: the survey's UUID, when the server confirmed it (empty: waiting), and
    // why the last upload did not get through (empty when none failed).
    std::string uuid;
    std::string uploaded;
    std::string uploadFailure;
    std::optional<GnssFix> gnss; // only for a position from GNSS
};

} // namespace ds
