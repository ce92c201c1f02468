/*
 * Turns a stream of receiver reports into one averaged position, or throws with the reason why
 * there is none. The main loop filters reports by mode and error estimate and hands the good ones
 * to an accumulator that holds the running sums. Two time scales are in play: the averaging window
 * runs on the fixes' own time, the timeout on the clock passed in. The first fix taken changes the
 * rules, since a worse or 2-D fix is skipped before it but ends the run after it.
 */
#include "platform/gnss/GnssAveraging.h"

#include "core/CommandFailure.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace ds {

namespace {

// How long one wait for a report lasts before the timeout is looked at again.
constexpr double kReportWaitSeconds = 0.25;

std::string wholeMetres(double metres) {
    return std::to_string(static_cast<long long>(std::llround(metres)));
}

// The finite check comes first because rounding NaN to an integer has no defined result.
std::string errorText(double metres) {
    return std::isfinite(metres) ? "\u00b1" + wholeMetres(metres) + " m" : "error unknown";
}

// The window being averaged. It keeps references to the settings and the progress callback, so
// both must outlive it.
class Averaging {
public:
    Averaging(const GnssSettings& settings, const ProgressReport& progress)
        : settings_(settings), progress_(progress) {}

    bool started() const { return fixes_ > 0; }

    // Passed leaves the window as it was, Taken has added the fix, and Complete means the window
    // is over and the position can be read.
    enum class Outcome { Passed, Taken, Complete };

    // Takes one 3-D fix within the limit, unless it is a fix already taken.
    Outcome take(const GnssReport& report) {
        // The negated comparison also catches a NaN time, for which any comparison is false. A fix
        // older than the last one is dropped the same way.
        if (fixes_ > 0 && !(report.time > lastTime_))
            return Outcome::Passed; // the same fix again, or one without a time of its own
        if (fixes_ == 0) {
            if (!std::isfinite(report.time))
                return Outcome::Passed;
            startTime_ = report.time;
        }
        const double elapsed = report.time - startTime_;
        // The fix that reaches the end closes the window without being added. With a 10 s window
        // and one fix a second from time 100, the fixes at 100 to 109 are averaged and the one at
        // 110 completes it.
        if (elapsed >= settings_.averageSeconds)
            return Outcome::Complete;
        // Summed as offsets from the first fix, so that the mean keeps every digit the fixes
        // have whatever their size.
        if (fixes_ == 0) {
            originLatitude_ = report.latitude;
            originLongitude_ = report.longitude;
        }
        sumLatitude_ += report.latitude - originLatitude_;
        sumLongitude_ += report.longitude - originLongitude_;
        ++fixes_;
        lastTime_ = report.time;
        // fmax ignores a NaN beside a number, so the result is NaN only when no fix gave an
        // estimate. The first fix is assigned directly, since fmax with the initial 0 would turn
        // an unknown error into 0.
        worstError_ = fixes_ == 1 ? report.errorMetres : std::fmax(worstError_, report.errorMetres);
        // The initial 0 would win every minimum, so the first fix replaces it.
        fewestSatellites_ =
            fixes_ == 1 ? report.satellites : std::min(fewestSatellites_, report.satellites);
        if (progress_) {
            const int left = static_cast<int>(std::ceil(settings_.averageSeconds - elapsed));
            progress_(gnssProgressText(report.satellites, report.errorMetres, left));
        }
        return Outcome::Taken;
    }

    // Divides by the number of fixes, so at least one must have been taken.
    GnssPosition position() const {
        GnssPosition position;
        // Latitudes 52.00000, 52.00001 and 52.00002 give offsets that sum to 0.00003, so the mean
        // is 52 + 0.00003 / 3 = 52.00001.
        position.latitude = originLatitude_ + sumLatitude_ / fixes_;
        position.longitude = originLongitude_ + sumLongitude_ / fixes_;
        position.errorMetres = worstError_;
        position.satellites = fewestSatellites_;
        position.fixTime = lastTime_;
        position.fixes = fixes_;
        return position;
    }

private:
    const GnssSettings& settings_;
    const ProgressReport& progress_;
    int fixes_ = 0;
    double startTime_ = 0;
    double lastTime_ = 0;
    double originLatitude_ = 0;
    double originLongitude_ = 0;
    double sumLatitude_ = 0;
    double sumLongitude_ = 0;
    double worstError_ = 0;
    int fewestSatellites_ = 0;
};

} // namespace

std::string gnssProgressText(int satellites, double errorMetres, int secondsLeft) {
    return "GNSS: " + std::to_string(satellites) + " satellites, " + errorText(errorMetres) + ", " +
           std::to_string(secondsLeft) + " s\u2026";
}

std::string gnssFixTimeText(double fixTime) {
    const std::time_t seconds = static_cast<std::time_t>(std::floor(fixTime));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

GnssPosition averageGnssPosition(GnssSource& source, Clock& clock, const GnssSettings& settings,
                                 const ProgressReport& progress) {
    const std::string timeout = std::to_string(settings.timeoutSeconds) + " s";
    const std::string limit = wholeMetres(settings.maxErrorMetres) + " m";
    Averaging averaging(settings, progress);
    // The best mode seen so far, which picks the message when the timeout runs out before
    // averaging starts.
    int bestMode = 0;
    double bestError = std::nan("");
    double waitStart = clock.steadySeconds();
    int lastSecondsShown = -1;

    while (true) {
        // waitStart moves only when a fix is taken, so a receiver that keeps repeating an old fix
        // still runs into the timeout.
        const double waited = clock.steadySeconds() - waitStart;
        if (waited >= settings.timeoutSeconds) {
            if (averaging.started())
                throw CommandFailure("GNSS receiver silent for " + timeout + " during averaging");
            if (bestMode < 2)
                throw CommandFailure("No GNSS fix within " + timeout);
            if (bestMode < 3)
                throw CommandFailure("No 3-D GNSS fix within " + timeout + " (2-D only)");
            throw CommandFailure("GNSS fix worse than " + limit + " (" + errorText(bestError) +
                                 ") within " + timeout);
        }
        if (!averaging.started() && progress) {
            const int left = static_cast<int>(std::ceil(settings.timeoutSeconds - waited));
            // A report or an empty wait can bring the loop round several times a second, so the
            // text is sent only when the number changes.
            if (left != lastSecondsShown)
                progress("GNSS: waiting for a 3-D fix, " + std::to_string(left) + " s\u2026");
            lastSecondsShown = left;
        }

        const auto report = source.next(kReportWaitSeconds);
        if (!report)
            continue;
        switch (report->kind) {
        case GnssReport::Kind::NoDevice:
            throw CommandFailure("No GNSS receiver: gpsd at " + settings.source + " has no device");
        case GnssReport::Kind::DeviceGone:
            throw CommandFailure(averaging.started() ? "GNSS receiver lost during averaging"
                                                     : "GNSS receiver lost before a fix");
        case GnssReport::Kind::Fix:
            break;
        }

        const bool hasPosition =
            std::isfinite(report->latitude) && std::isfinite(report->longitude);
        // A report without coordinates counts as no fix whatever mode it claims: mode 3 with a NaN
        // latitude becomes 1 and does not raise bestMode to 3.
        const int mode = hasPosition ? report->mode : std::min(report->mode, 1);
        bestMode = std::max(bestMode, mode);
        if (mode < 3) {
            // Reports without a position (a time-only update, say) say nothing about the fix.
            if (averaging.started() && hasPosition)
                throw CommandFailure("GNSS 3-D fix lost during averaging");
            continue;
        }
        // An unknown error passes: NaN > 20 is false, so the negation is true. Writing this as <=
        // would refuse receivers that give no estimate.
        const bool withinLimit = !(report->errorMetres > settings.maxErrorMetres);
        if (!withinLimit) {
            if (averaging.started())
                throw CommandFailure("GNSS fix worse than " + limit + " (" +
                                     errorText(report->errorMetres) + ") during averaging");
            // The negation lets the first value replace the initial NaN. Errors of 35, 28 and 40
            // then leave 28, the closest the receiver came to the limit.
            if (!(bestError <= report->errorMetres))
                bestError = report->errorMetres;
            continue;
        }
        switch (averaging.take(*report)) {
        case Averaging::Outcome::Complete:
            return averaging.position();
        case Averaging::Outcome::Taken:
            // While averaging, the timeout watches for a receiver that stops giving new fixes.
            waitStart = clock.steadySeconds();
            break;
        case Averaging::Outcome::Passed:
            break;
        }
    }
}

} // namespace ds
