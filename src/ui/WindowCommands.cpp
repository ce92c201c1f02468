/*
 * Builds the callbacks behind the form's buttons, and the keep-alive through which a long command
 * notices that the form was closed. The form is looked up when a command runs, not when it is
 * bound, so the commands can be made before the form that takes them. The application is captured
 * by reference and must outlive them.
 */
#include "ui/WindowCommands.h"

#include "app/SurveyApplication.h"
#include "core/CommandAbandoned.h"
#include "figures/ProfileFigures.h"
#include "ui/BusyWindowGuard.h"
#include "ui/GnssWindowCommand.h"

#include <QCoreApplication>
#include <QLineEdit>

namespace ds {

FormWindow::Commands windowCommands(SurveyApplication& survey, std::function<FormWindow&()> window,
                                    std::function<void()> openSettings) {
    FormWindow::Commands commands;
    commands.scanForMaps = [&survey, window] {
        BusyWindowGuard busy;
        survey.scanForMaps(window(), true, [&busy] { busy.release(); });
    };
    commands.emailReport = [&survey] {
        BusyWindowGuard busy;
        survey.emailReport();
    };
    commands.geoPoint = [&survey, window] {
        survey.geoPoint(window().address_field->text().toStdString());
    };
    commands.positionFromGnss = [&survey, window] {
        const auto fill = positionFromGnss(survey.settings(), window(),
                                           windowKeepAlive([window] { return &window(); }));
        survey.setGnssFill(fill);
    };
    commands.openSettings = std::move(openSettings);
    commands.formClosed = [&survey] {
        // The figure windows go with the form; a scan waiting on them returns, and one still
        // busy stops at its next keep-alive.
        survey.figures().closeWindows();
        // This only tells the event loop to end; a command still on the stack must first unwind,
        // which the throw in windowKeepAlive() brings about.
        QCoreApplication::quit();
    };
    return commands;
}

KeepAlive windowKeepAlive(std::function<FormWindow*()> window) {
    return [window = std::move(window)] {
        BusyWindowGuard::keepAlive();
        // A null form counts as open, so a wait before the window exists simply goes on.
        if (const FormWindow* form = window(); form && form->isClosed())
            throw CommandAbandoned();
    };
}

} // namespace ds
