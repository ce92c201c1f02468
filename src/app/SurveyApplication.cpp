#include "app/SurveyApplication.h"

#include "app/ModuleSettings.h"
#include "core/RandomDraw.h"
#include "core/WorkingFolderLock.h"
#include "figures/ProfileFigures.h"
#include "platform/browser/BrowserLauncher.h"
#include "platform/clock/Clock.h"
#include "platform/wifi/WifiControl.h"
#include "profile/ResultTable.h"
#include "sharing/MapLookup.h"
#include "sharing/ReportEmail.h"

namespace ds {

SurveyApplication::SurveyApplication(Settings settings, Services services,
                                     std::ostream& diagnostics)
    : settings_(std::move(settings)), services_(std::move(services)), diagnostics_(diagnostics),
      record_(initialSurveyRecord(*services_.random, settings_.mailRecipient)),
      table_(std::make_unique<ResultTable>()), figures_(std::make_unique<ProfileFigures>()),
      archiving_(settings_) {
    // While a scan of another instance works in this folder, its table is the fresh one: this
    // start-up leaves it alone and its first scan makes the next.
    if (const auto folder = WorkingFolderLock::tryTake(table_->path().parent_path()))
        table_->openFile();
}

SurveyApplication::~SurveyApplication() = default;

void SurveyApplication::scanForMaps(FormView& form, bool showFigures,
                                    std::function<void()> beforeShowingFigures) {
    ProfileScan scan(
        form,
        ScanContext{record_, *services_.random, *table_, settings_, *services_.clock, *figures_,
                    diagnostics_, services_.makeWifi, services_.keepAlive, showFigures,
                    std::move(beforeShowingFigures), [this] { archiving_.prepare(); },
                    [this, &form](const CompletedScan& done) { archiving_.archive(done, form); },
                    [this] { recipientTaken_ = true; }});
    scan.scanForMaps();
}

void SurveyApplication::setGnssFill(const GnssFill& fill) {
    archiving_.setGnssPosition(archivedGnssFix(fill.position), fill.latitudeText,
                               fill.longitudeText);
}

void SurveyApplication::setArchiving(bool enabled, std::optional<std::uint64_t> seed) {
    archiving_.setEnabled(enabled);
    archiving_.setSeed(seed);
}

void SurveyApplication::emailReport() {
    // A scan that failed after taking a new recipient leaves the last good report in the folder,
    // which may be another customer's. Before any scan the report an earlier run left is sent.
    if (recipientTaken_)
        refuseReportOfAnotherRecipient(record_.toaddr);
    // Refused values of settings that may be empty or have a built-in value: sending without
    // them would quietly use another server port, CA or recipient than the operator set.
    requireUsable(settings_, "smtpPort");
    requireUsable(settings_, "smtpCaFile");
    if (record_.toaddr.empty())
        requireUsable(settings_, "mailRecipient");
    ds::emailReport(record_, mailSettings(settings_), services_.keepAlive);
}

void SurveyApplication::geoPoint(const std::string& locationText) {
    ds::geoPoint(locationText, mapSettings(settings_), *services_.browser);
}

} // namespace ds
