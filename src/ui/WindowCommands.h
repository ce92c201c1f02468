// Binds the form's buttons to the application's commands: each command holds the window (busy
// cursor, input dropped) until it returns, except that a scan frees the window when its figures
// go on screen. Closing the form ends the program at any moment, figure windows and all.
#pragma once

#include "core/KeepAlive.h"
#include "ui/FormWindow.h"

#include <functional>

namespace ds {

class SurveyApplication;

FormWindow::Commands windowCommands(SurveyApplication& survey, std::function<FormWindow&()> window,
                                    std::function<void()> openSettings = {});

// The keep-alive of the window's commands: keeps the window painted during a long wait, and
// ends the command (CommandAbandoned) once the operator has closed the form. window may give
// null before the form exists.
KeepAlive windowKeepAlive(std::function<FormWindow*()> window);

} // namespace ds
