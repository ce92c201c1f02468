// The one application object: it owns the survey record, the run's random generator, the table
// writer, the settings and the figures, and runs the commands of the form against them.
#pragma once

#include "app/GnssPositionCommand.h"
#include "app/ProfileScan.h"
#include "app/ScanArchiving.h"
#include "core/Settings.h"
#include "core/SurveyRecord.h"

#include <iosfwd>
#include <memory>
#include <optional>

namespace ds {

class BrowserLauncher;
class Clock;
class FormView;
class ProfileFigures;
class RandomDraw;
class ResultTable;

class SurveyApplication {
public:
    struct Services {
        std::unique_ptr<RandomDraw> random; // seeded before anything else is made
        std::unique_ptr<Clock> clock;
        std::unique_ptr<BrowserLauncher> browser;
        std::function<std::unique_ptr<WifiControl>(const WifiSettings&)> makeWifi;
        KeepAlive keepAlive;
    };

    // Start-up: the record with its start values and start-up draws, then result.csv with its
    // header row, kept open (unless a scan of another instance is writing it at that moment).
    SurveyApplication(Settings settings, Services services, std::ostream& diagnostics);
    ~SurveyApplication();

    // beforeShowingFigures runs when the scan's files are complete and the figures go on screen.
    void scanForMaps(FormView& form, bool showFigures = true,
                     std::function<void()> beforeShowingFigures = {});
    void emailReport();
    // Archiving of scans that wrote their report: on unless turned off; the seed is kept with
    // each survey.
    void setArchiving(bool enabled, std::optional<std::uint64_t> seed = std::nullopt);
    // Runs after each scan's survey is archived.
    void onSurveyArchived(std::function<void()> hook) {
        archiving_.setArchivedHook(std::move(hook));
    }
    void geoPoint(const std::string& locationText);
    // Where the last scan's survey was archived, if it was.
    const ScanArchiving& archiving() const { return archiving_; }
    // Latitude and Longitude were just written from this GNSS position: a scan of them keeps
    // its fix in the archive.
    void setGnssFill(const GnssFill& fill);

    SurveyRecord& record() { return record_; }
    Settings& settings() { return settings_; }
    ProfileFigures& figures() { return *figures_; }

private:
    Settings settings_;
    Services services_;
    std::ostream& diagnostics_;
    SurveyRecord record_;
    std::unique_ptr<ResultTable> table_;
    std::unique_ptr<ProfileFigures> figures_;
    ScanArchiving archiving_;
    bool recipientTaken_ = false; // a scan of this run has taken the form's recipient
};

} // namespace ds
