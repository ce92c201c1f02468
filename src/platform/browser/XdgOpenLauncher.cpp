#include "platform/browser/XdgOpenLauncher.h"

#include "core/Settings.h"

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
    // The browser outlives the command and runs whatever pages it is sent to: it gets no secret,
    // even when the program's own environment still holds one.
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const auto& info : settingCatalogue())
        if (info.secret)
            environment.remove(QString::fromLatin1(info.environment));
    opener.setProcessEnvironment(environment);
    return opener.startDetached();
}

std::unique_ptr<BrowserLauncher> makeBrowserLauncher() {
    return std::make_unique<XdgOpenLauncher>();
}

} // namespace ds
