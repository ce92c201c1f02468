// Keys the form's own widgets lack: Enter activates a focused button as Space does, and Ctrl+Tab
// (Ctrl+Shift+Tab) leaves a text area whose Tab types a tab.
#pragma once

#include <initializer_list>

class QAbstractButton;
class QPlainTextEdit;

namespace ds {

// A push button outside a dialog takes Space only; Enter clicks these too once they have focus.
void clickOnEnter(std::initializer_list<QAbstractButton*> buttons);

// Tab stays a character in the area; Ctrl+Tab moves the focus on, Ctrl+Shift+Tab back.
void leaveOnCtrlTab(QPlainTextEdit& area);

} // namespace ds
