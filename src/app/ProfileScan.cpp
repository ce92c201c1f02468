#include "app/ProfileScan.h"

#include "app/FormView.h"
#include "app/ModuleSettings.h"
#include "core/CommandFailure.h"
#include "core/NumberText.h"
#include "core/RandomDraw.h"
#include "core/Settings.h"
#include "core/StagedFiles.h"
#include "core/SurveyRecord.h"
#include "core/WorkingFiles.h"
#include "core/WorkingFolderLock.h"
#include "figures/ProfileFigures.h"
#include "platform/clock/Clock.h"
#include "platform/wifi/WifiControl.h"
#include "profile/ResultTable.h"
#include "profile/SourceWrite.h"
#include "report/SurveyReport.h"
#include "sharing/ReportFile.h"
#include "unit/UnitLink.h"

#include <ostream>

namespace ds {
namespace {

template <typename T> void dumpColumn(std::ostream& out, const std::vector<T>& column) {
    out << '[';
    for (size_t i = 0; i < column.size(); ++i)
        out << (i ? ", " : "") << numberText(column[i]);
    out << "]\n";
}

} // namespace

void ProfileScan::scanForMaps() {
    ProgressScope progress(form_);
    // Scans in one folder take turns from the new table until the survey is archived, so that
    // each one's files, and the survey archived from them, are its own.
    WorkingFolderLock folder = WorkingFolderLock::take(
        c_.table.path().parent_path(),
        [&progress] { progress.show("Waiting for another scan in this folder\u2026"); },
        c_.keepAlive);
    progress.end();
    c_.table.openFile();
    if (insert(form_) == 0)
        throw CommandFailure("Fill the form above to Proceed", FailureKind::FormEmpty);
    // The report needs these at the very end; asking now spares the operator a 31 s join that
    // could only end in a failure, and keeps new figures from landing beside an old report.
    requireSetting(c_.settings, &Settings::mapBase);
    requireSetting(c_.settings, &Settings::makerSite);
    // These have built-in values, which must not stand in silently for a refused one.
    requireUsable(c_.settings, "unitAddress");
    requireUsable(c_.settings, "wifiControl");
    if (c_.takingEntries)
        c_.takingEntries();
    InputFromUnit(c_.record, form_.entries(), c_.random);
    ConnectTolvane3D(progress);

    progress.show("Generating the profile\u2026");
    const auto& r = c_.record;
    SourceWrite(c_.table, form_.listing(), c_.diagnostics, c_.random, r.miX, r.maX, r.miY, r.maY,
                r.divi, r.source1, r.source2, r.source3, r.miRand, r.maRand, r.lat, r.lon);

    // The file, not memory, hands the profile over to the figures.
    const TableColumns columns = readTable(c_.table.path());
    dumpColumn(c_.diagnostics, columns.horizontal);
    dumpColumn(c_.diagnostics, columns.vertical);
    dumpColumn(c_.diagnostics, columns.Res);
    c_.diagnostics.flush();

    // The figures and the report go in beside the previous scan's and replace them together,
    // so a failure at any step leaves the last complete set for Send Report.
    StagedFiles files;
    progress.show("Drawing the figures\u2026");
    // The report embeds these very bytes: what the figure files hold by then does not matter.
    std::vector<std::string> figurePngs =
        c_.figures.drawFigures(columns, c_.record, files, c_.whileFiguresFinish);
    progress.show("Writing the report\u2026");
    try {
        std::filesystem::path report;
        try {
            report = files.stage(kReportFile);
        } catch (const StagingFailure& failure) {
            throw CommandFailure(reportNotWritten(failure));
        }
        writeReport(c_.record, reportSettings(c_.settings), c_.clock, c_.diagnostics,
                    std::move(figurePngs), report.parent_path());
        try {
            // Goes in with the report, so that Send Report can tell whom it was written for.
            const auto recipient = files.stage(kReportRecipientFile);
            try {
                writeReportRecipient(recipient, {c_.record.SurveyorName, c_.record.toaddr});
            } catch (const std::runtime_error& failure) {
                throw StagingFailure(kReportRecipientFile, failure.what());
            }
            files.commit();
        } catch (const StagingFailure& failure) {
            const bool figure = failure.name().starts_with("Figure_");
            throw CommandFailure(figure ? figureNotWritten(failure) : reportNotWritten(failure));
        }
    } catch (...) {
        // Without a report the scan ends here: these figures must not be shown with the next.
        c_.figures.discard();
        throw;
    }
    c_.diagnostics.flush();
    // The form is live again while the figures are shown: the scan has nothing more to report.
    progress.end();
    if (c_.reportWritten)
        c_.reportWritten({c_.record, form_.entries(), unitAnswer_});
    // The survey is archived: the next scan in this folder may begin, even while the figures are
    // shown and the form is live.
    folder.release();
    if (c_.showFigures) {
        if (c_.beforeShowingFigures)
            c_.beforeShowingFigures();
        c_.figures.showFigures();
    } else
        c_.figures.discard();
}

void ProfileScan::ConnectTolvane3D() {
    ProgressScope progress(form_);
    ConnectTolvane3D(progress);
}

void ProfileScan::ConnectTolvane3D(ProgressScope& progress) {
    form_.listing().clear();
    const auto entries = form_.entries();
    auto& r = c_.record;
    r.maY = readWholeEntry(entries.sem_field, "Depth Range");
    r.maX = readWholeEntry(entries.maX_field, "Sensor Range");
    r.source1 = drawFraction(c_.random, 50, 60, r.maY);
    r.source2 = drawFraction(c_.random, 70, 80, r.maY);
    r.source3 = drawFraction(c_.random, 90, 98, r.maY);
    // Ranges and coordinates that can make no grid are refused now, not after the 31 s join.
    surveyGrid(r.miX, r.maX, r.miY, r.maY, r.divi, r.miRand, r.maRand, r.lat, r.lon);

    const auto wifi = c_.makeWifi(wifiSettings(c_.settings));
    UnitLink link(unitSettings(c_.settings), *wifi, c_.clock, c_.diagnostics, c_.keepAlive);
    link.setProgress([&progress](const std::string& text) { progress.show(text); });
    link.checkSensors();
    unitAnswer_ = link.answerLine();
}

} // namespace ds
