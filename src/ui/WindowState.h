// Where the windows keep what the operator made of them (size, column widths, sort order): a
// state file of its own, $XDG_STATE_HOME/depthsurvey/windows.ini (~/.local/state/depthsurvey),
// never the settings file, which holds only what the operator set.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace ds {

QString windowStateFilePath();

// What was saved under key, if anything.
std::optional<QByteArray> loadWindowState(const QString& key);
// Saving is best effort: a window that cannot keep its size is no reason to bother anyone.
void saveWindowState(const QString& key, const QByteArray& state);

} // namespace ds
