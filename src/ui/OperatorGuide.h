// The operator guide as the package installs it: an HTML page made from docs/operator-guide.md
// when the program is built, opened in the desktop's browser.
#pragma once

#include <QString>

namespace ds {

class BrowserLauncher;

// Where the package puts the guide.
QString installedOperatorGuide();

// The guide beside the program (a build folder), else the installed one; empty when neither is
// there.
QString findOperatorGuide(const QString& programDir,
                          const QString& installed = installedOperatorGuide());

// Opens the guide in the browser. Throws CommandFailure naming the places looked at when it is
// not found, or when no browser could be started.
void openOperatorGuide(BrowserLauncher& browser, const QString& programDir,
                       const QString& installed = installedOperatorGuide());

// A local file or folder as the address the browser launcher opens.
std::string localFileAddress(const QString& path);

} // namespace ds
