// Position from GNSS as a command: the settings read, gpsd asked, and the averaged position
// turned into the entry texts the form gets. Shared by the window and depthsurvey-scan --gnss.
#pragma once

#include "archive/GnssFix.h"
#include "core/KeepAlive.h"
#include "core/Progress.h"
#include "core/Settings.h"
#include "platform/gnss/GnssAveraging.h"

#include <string>

namespace ds {

class Clock;

// A position taken from the receiver, and the texts it put into Latitude and Longitude.
struct GnssFill {
    std::string latitudeText;
    std::string longitudeText;
    GnssPosition position;
};

// The gnss* settings as the adapter takes them. Throws CommandFailure naming the setting when
// one is refused or out of its range.
GnssSettings gnssSettingsFrom(const Settings& settings);

// Degrees as entry text with 7 decimals (about a centimetre): "52.1234568".
std::string gnssCoordinateText(double degrees);

// The fix as the archive keeps it.
GnssFix archivedGnssFix(const GnssPosition& position);

// Reads gpsd at the setting gnssSource and averages its fixes; throws CommandFailure with the
// one-line reason when no good position comes.
GnssFill takeGnssPosition(const Settings& settings, Clock& clock, const ProgressReport& progress,
                          const KeepAlive& keepAlive);

} // namespace ds
