// A position worth writing into a survey: wait for a good 3-D fix, then average the receiver's
// fixes over a window of its own time, and refuse anything that goes bad on the way.
#pragma once

#include "core/Progress.h"
#include "platform/clock/Clock.h"
#include "platform/gnss/GnssSettings.h"
#include "platform/gnss/GnssSource.h"

#include <string>

namespace ds {

struct GnssPosition {
    double latitude = 0;    // degrees, the mean of the fixes averaged
    double longitude = 0;   // degrees
    double errorMetres = 0; // the largest error estimate among them; NaN when none was given
    int satellites = 0;     // the fewest satellites used among them
    double fixTime = 0;     // the last fix's own time, seconds since 1970 (UTC)
    int mode = 3;           // always a 3-D fix
    int fixes = 0;          // how many fixes were averaged
};

// Reads source until settings.averageSeconds of receiver time have passed since the first 3-D
// fix whose error estimate is within settings.maxErrorMetres, and returns the mean position of
// the fixes in that window. The timeout is measured on clock. Throws CommandFailure when there
// is no receiver, no good 3-D fix comes within the timeout, or during the averaging the fix
// worsens, drops to 2-D, stops coming or the receiver goes. progress gets a short text as
// the wait and the averaging go on.
GnssPosition averageGnssPosition(GnssSource& source, Clock& clock, const GnssSettings& settings,
                                 const ProgressReport& progress = {});

// "GNSS: 9 satellites, ±3 m, 6 s…": the averaging as the operator watches it.
std::string gnssProgressText(int satellites, double errorMetres, int secondsLeft);

// The fix's own time as ISO 8601 UTC to the second, "2026-12-16T12:00:09Z".
std::string gnssFixTimeText(double fixTime);

} // namespace ds
