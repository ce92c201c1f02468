/*
 * Turns the GNSS settings from text into checked numbers, has a gpsd source averaged into one
 * position, and formats that position for the form. takeGnssPosition runs the chain: a bad setting
 * throws before the source is constructed. The fill keeps the unrounded position beside its
 * rounded texts, and archivedGnssFix takes its quality figures from such a position.
 */
#include "app/GnssPositionCommand.h"

#include "core/CommandFailure.h"
#include "core/NumberParse.h"
#include "platform/gnss/GpsdSource.h"

#include <cmath>
#include <cstdio>

namespace ds {

namespace {

// `name` and `field` must denote the same setting: one drives the refusal check and the message,
// the other supplies the value. The range is tested on the 64-bit number, before the cast to int:
// "3600" passes, "0" and "3601" throw.
int secondsSetting(const Settings& settings, const char* name, std::string Settings::*field) {
    requireUsable(settings, name);
    const auto value = parseWholeNumber(settings.*field);
    const auto* number = std::get_if<std::int64_t>(&value);
    if (!number || *number < 1 || *number > 3600)
        throw CommandFailure("Setting " + std::string(name) +
                             " must be a whole number of seconds from 1 to 3600 (" +
                             findSetting(name)->environment + ")");
    return static_cast<int>(*number);
}

} // namespace

GnssSettings gnssSettingsFrom(const Settings& settings) {
    GnssSettings gnss;
    requireUsable(settings, "gnssSource");
    gnss.source = settings.gnssSource;
    gnss.averageSeconds =
        secondsSetting(settings, "gnssAverageSeconds", &Settings::gnssAverageSeconds);
    gnss.timeoutSeconds = secondsSetting(settings, "gnssTimeout", &Settings::gnssTimeout);
    requireUsable(settings, "gnssMaxError");
    const auto limit = parseDecimalNumber(settings.gnssMaxError);
    const auto* metres = std::get_if<double>(&limit);
    // NaN and positive infinity would both pass the `<= 0` comparison alone, hence the separate
    // finite test.
    if (!metres || !std::isfinite(*metres) || *metres <= 0)
        throw CommandFailure("Setting gnssMaxError must be a number of metres above 0 "
                             "(DEPTHSURVEY_GNSS_MAX_ERROR)");
    gnss.maxErrorMetres = *metres;
    return gnss;
}

std::string gnssCoordinateText(double degrees) {
    char text[32];
    // The longest longitude, "-180.0000000", takes 12 characters plus the terminator, well inside
    // the buffer.
    std::snprintf(text, sizeof text, "%.7f", degrees);
    // A position just south or west of zero rounds to "-0.0000000"; it is the same point.
    if (std::string(text) == "-0.0000000")
        return "0.0000000";
    return text;
}

GnssFix archivedGnssFix(const GnssPosition& position) {
    GnssFix fix;
    fix.satellites = position.satellites;
    // A non-finite error is not copied; the field stays as GnssFix initialises it.
    if (std::isfinite(position.errorMetres))
        fix.errorMetres = position.errorMetres;
    fix.fixTime = gnssFixTimeText(position.fixTime);
    fix.mode = position.mode;
    return fix;
}

GnssFill takeGnssPosition(const Settings& settings, Clock& clock, const ProgressReport& progress,
                          const KeepAlive& keepAlive) {
    const GnssSettings gnss = gnssSettingsFrom(settings);
    GpsdSource source(gnss.source, keepAlive);
    GnssFill fill;
    fill.position = averageGnssPosition(source, clock, gnss, progress);
    fill.latitudeText = gnssCoordinateText(fill.position.latitude);
    fill.longitudeText = gnssCoordinateText(fill.position.longitude);
    return fill;
}

} // namespace ds
