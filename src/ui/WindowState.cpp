/*
 * Keeps each window's state as a byte array under a key in one INI file, whose path is worked out
 * afresh on every load and save.
 */
#include "ui/WindowState.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace ds {

QString windowStateFilePath() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value is ignored, as the XDG specification asks: "state" leads to .local/state
    // under the home folder, not to a folder under the working directory.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/depthsurvey/windows.ini");
}

std::optional<QByteArray> loadWindowState(const QString& key) {
    const QString path = windowStateFilePath();
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const QSettings file(path, QSettings::IniFormat);
    const QVariant value = file.value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toByteArray();
}

void saveWindowState(const QString& key, const QByteArray& state) {
    const QString path = windowStateFilePath();
    QDir().mkpath(QFileInfo(path).path());
    QSettings file(path, QSettings::IniFormat);
    file.setValue(key, state);
}

} // namespace ds
