/*
 * Builds the form's callbacks around a reference to survey, which has to outlive them; window is
 * called anew whenever a scan or map lookup starts.
 */
#include "app/WindowCommands.h"

#include "app/BusyWindowGuard.h"
#include "app/SurveyApplication.h"

#include <QLineEdit>

namespace ds {

FormWindow::Commands windowCommands(SurveyApplication& survey, std::function<FormWindow&()> window,
                                    std::function<void()> openSettings) {
    FormWindow::Commands commands;
    commands.scanForMaps = [&survey, window] {
        BusyWindowGuard busy;
        // The hook borrows busy from this stack frame, so it must not run after scanForMaps
        // returns.
        survey.scanForMaps(window(), true, [&busy] { busy.release(); });
    };
    commands.emailReport = [&survey] {
        BusyWindowGuard busy;
        survey.emailReport();
    };
    commands.geoPoint = [&survey, window] {
        survey.geoPoint(window().address_field->text().toStdString());
    };
    commands.openSettings = std::move(openSettings);
    return commands;
}

} // namespace ds
