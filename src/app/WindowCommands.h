// Binds the form's buttons to the application's commands: each command holds the window (busy
// cursor, input dropped) until it returns, except that a scan frees the window when its figures
// go on screen.
#pragma once

#include "app/FormWindow.h"

#include <functional>

namespace ds {

class SurveyApplication;

FormWindow::Commands windowCommands(SurveyApplication& survey, std::function<FormWindow&()> window,
                                    std::function<void()> openSettings = {});

} // namespace ds
