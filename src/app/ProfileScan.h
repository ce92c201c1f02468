// The Profile Scan command: a new table, the form test, the entries into the record, ranges and
// source depths, the unit joined and probed, the profile generated and read back from disk,
// figures, report, and at last the figures on screen.
#pragma once

#include "core/KeepAlive.h"
#include "core/SurveyRecord.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

namespace ds {

class Clock;
class FormView;
class ProgressScope;
class ProfileFigures;
class RandomDraw;
class ResultTable;
class WifiControl;
struct Settings;
struct WifiSettings;

// What a scan that wrote its report hands on: the record as the report printed it, the form as
// typed and the unit's answer line.
struct CompletedScan {
    const SurveyRecord& record;
    FormEntries entries;
    std::string unitAnswer;
};

// Everything a scan works with besides the form; owned by the application.
struct ScanContext {
    SurveyRecord& record;
    RandomDraw& random;
    ResultTable& table;
    const Settings& settings;
    Clock& clock;
    ProfileFigures& figures;
    std::ostream& diagnostics;
    std::function<std::unique_ptr<WifiControl>(const WifiSettings&)> makeWifi;
    KeepAlive keepAlive;
    bool showFigures = true; // false for the headless command
    // Runs right before the figures are shown, when the form becomes live again.
    std::function<void()> beforeShowingFigures;
    // Runs while the last figure is still being written, for work that needs none of the scan's
    // files (the archive is opened); must not throw.
    std::function<void()> whileFiguresFinish;
    // Runs once the report is written (the archive); must not throw: the scan's files are whole.
    std::function<void(const CompletedScan&)> reportWritten;
    // Runs when the scan begins to take the form's entries (the recipient among them) into the
    // record; must not throw.
    std::function<void()> takingEntries;
};

class ProfileScan {
public:
    ProfileScan(FormView& form, ScanContext context) : form_(form), c_(std::move(context)) {}

    // Throws CommandFailure when the scan ends early; the caller shows the message.
    void scanForMaps();
    void ConnectTolvane3D();

private:
    void ConnectTolvane3D(ProgressScope& progress);

    FormView& form_;
    ScanContext c_;
    std::string unitAnswer_;
};

} // namespace ds
