/*
 * Tries the guide page beside the program, then the installed one, turns the first hit into an
 * encoded file URL and passes it to the browser launcher; a miss at either step becomes a
 * CommandFailure.
 */
#include "ui/OperatorGuide.h"

#include "core/CommandFailure.h"
#include "platform/browser/BrowserLauncher.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace ds {

namespace {

const char* const kGuideName = "operator-guide.html";

} // namespace

QString installedOperatorGuide() {
    // The slash is joined on by literal concatenation, so DS_INSTALLED_DOC_DIR must be a string
    // literal.
    return QStringLiteral(DS_INSTALLED_DOC_DIR "/") + QLatin1String(kGuideName);
}

QString findOperatorGuide(const QString& programDir, const QString& installed) {
    // Order decides: a copy beside the program wins. A folder of that name fails isFile() and is
    // passed over.
    for (const QString& candidate :
         {QDir(programDir).filePath(QLatin1String(kGuideName)), installed})
        if (QFileInfo(candidate).isFile())
            return QFileInfo(candidate).absoluteFilePath();
    return {};
}

std::string localFileAddress(const QString& path) {
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())
        .toString(QUrl::FullyEncoded)
        .toStdString();
}

void openOperatorGuide(BrowserLauncher& browser, const QString& programDir,
                       const QString& installed) {
    const QString guide = findOperatorGuide(programDir, installed);
    if (guide.isEmpty())
        throw CommandFailure("The operator guide is in neither " +
                             QDir(programDir).filePath(QLatin1String(kGuideName)).toStdString() +
                             " nor " + installed.toStdString());
    if (!browser.open(localFileAddress(guide)))
        throw CommandFailure("No browser could be started for the operator guide " +
                             guide.toStdString());
}

} // namespace ds
