#include "platform/browser/XdgOpenLauncher.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace ds {

bool XdgOpenLauncher::open(const std::string& url) {
    // No shell in between: the address reaches the opener as one argument whatever it holds.
    return QProcess::startDetached(QString::fromStdString(program_),
                                   QStringList{QString::fromStdString(url)});
}

std::unique_ptr<BrowserLauncher> makeBrowserLauncher() {
    return std::make_unique<XdgOpenLauncher>();
}

} // namespace ds
