// What a GNSS position is read from: a stream of reports, one at a time. gpsd behind libgps in
// the programs; a scripted list in tests of the averaging rules.
#pragma once

#include <cmath>
#include <optional>

namespace ds {

struct GnssReport {
    enum class Kind {
        Fix,        // a position report, whatever its mode
        NoDevice,   // the daemon has no receiver at all
        DeviceGone, // the receiver went away (unplugged), or the daemon did
    };
    Kind kind = Kind::Fix;
    int mode = 0;                    // 0 unknown, 1 no fix, 2 two-dimensional, 3 three-dimensional
    double latitude = std::nan("");  // degrees; NaN when the report has none
    double longitude = std::nan(""); // degrees
    double errorMetres =
        std::nan("");           // horizontal error estimate; NaN when the receiver gives none
    double time = std::nan(""); // the fix's own time, seconds since 1970 (UTC)
    int satellites = 0;         // used in the solution, as last reported
};

class GnssSource {
public:
    virtual ~GnssSource() = default;
    // The next report, waiting at most waitSeconds for one; nullopt when none came.
    virtual std::optional<GnssReport> next(double waitSeconds) = 0;
};

} // namespace ds
