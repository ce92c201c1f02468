// The survey record and settings the report tests lay out: start-value names and place, the
// unrounded source depths of known draws, and a Total BHD that is not Source 3 + 20.
#pragma once

#include "core/Settings.h"
#include "core/SurveyRecord.h"

namespace ds::test {

inline SurveyRecord sampleRecord() {
    SurveyRecord r; // names and place keep their start values
    r.source1 = (57 / 100.0) * 200;
    r.source2 = (75 / 100.0) * 200;
    r.source3 = (90 / 100.0) * 300;
    r.TotalBHD = 311.0; // as the record holds it, not Source 3 + 20
    r.lat_str = "12.918249";
    r.lon_str = "80.194524";
    r.RockStrength = 55;
    r.WaterQuantum = 7321;
    r.WaterQuality = 61;
    r.Salinity = 12;
    r.Permiability = 80;
    return r;
}

inline Settings sampleSettings() {
    Settings s;
    s.mapBase = "https://www.google.com";
    s.makerSite = "www.depthsurvey.example";
    return s;
}

} // namespace ds::test
