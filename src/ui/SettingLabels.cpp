/*
 * Supplies the wording for one settings entry: a short label looked up by the entry's name, and a
 * tooltip line built from the entry's own fields.
 */
#include "ui/SettingLabels.h"

#include "core/Settings.h"

#include <cstring>

namespace ds {

QString settingLabel(const SettingInfo& info) {
    // Keys must equal info.name exactly, since strcmp heeds case: a setting renamed in the
    // catalogue but not here quietly shows its bare name.
    static const std::pair<const char*, const char*> kLabels[] = {
        {"unitAddress", "Unit address"},
        {"unitKey", "Unit passphrase"},
        {"wifiControl", "Wi-Fi join"},
        {"fromaddr", "Sender address"},
        {"mailPassword", "Sender password"},
        {"smtpServer", "SMTP server"},
        {"smtpPort", "SMTP port"},
        {"smtpCaFile", "Extra CA file"},
        {"mailRecipient", "Default recipient"},
        {"mapBase", "Map site"},
        {"makerSite", "Maker site"},
        {"archiveDir", "Archive folder"},
        {"archiveKeep", "Surveys to keep"},
        {"gnssSource", "GNSS receiver (gpsd)"},
        {"gnssAverageSeconds", "GNSS averaging (s)"},
        {"gnssTimeout", "GNSS time limit (s)"},
        {"gnssMaxError", "GNSS largest error (m)"},
        {"teamArchive", "Team archive"},
        {"teamPassword", "Team archive password"},
        {"teamUploadLimit", "Team upload limit (s)"},
    };
    for (const auto& [name, label] : kLabels)
        if (std::strcmp(name, info.name) == 0)
            return QString::fromLatin1(label);
    return QString::fromLatin1(info.name);
}

QString settingToolTipText(const SettingInfo& info) {
    // The three texts go in through one arg() call, so a "%1" inside a meaning stays as written. A
    // null meaning leaves the line ending after the colon.
    return QStringLiteral("%1 (%2): %3")
        .arg(QString::fromLatin1(info.name), QString::fromLatin1(info.environment),
             QString::fromUtf8(info.meaning ? info.meaning : ""));
}

} // namespace ds
