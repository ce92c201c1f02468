#include "platform/browser/XdgOpenLauncher.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace ds {

bool XdgOpenLauncher::open(const std::string& url) {
    // No shell in between: the address reaches the opener as one argument whatever it holds.
    QProcess opener;
    opener.setProgram(QString::fromStdString(program_));
    opener.setArguments(QStringList{QString::fromStdString(url)});
    // The browser gets no secret, even when the program's own environment still holds one.
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const auto& name : settings_.withheldVariables)
        environment.remove(QString::fromStdString(name));
    opener.setProcessEnvironment(environment);
    return opener.startDetached();
}

std::unique_ptr<BrowserLauncher> makeBrowserLauncher(BrowserSettings settings) {
    return std::make_unique<XdgOpenLauncher>(std::move(settings));
}

} // namespace ds
