#include "core/Settings.h"

#include "core/CommandFailure.h"
#include "core/NumberParse.h"

#include <QSettings>
#include <QString>
#include <cstdlib>

namespace ds {

const std::vector<SettingInfo>& settingCatalogue() {
    static const std::vector<SettingInfo> catalogue = {
        {"unitAddress", "DEPTHSURVEY_UNIT_ADDRESS", false, &Settings::unitAddress},
        {"unitKey", "DEPTHSURVEY_UNIT_KEY", true, &Settings::unitKey},
        {"wifiControl", "DEPTHSURVEY_WIFI_CONTROL", false, &Settings::wifiControl},
        {"fromaddr", "DEPTHSURVEY_FROMADDR", false, &Settings::fromaddr},
        {"mailPassword", "DEPTHSURVEY_MAIL_PASSWORD", true, &Settings::mailPassword},
        {"smtpServer", "DEPTHSURVEY_SMTP_SERVER", false, &Settings::smtpServer},
        {"smtpPort", "DEPTHSURVEY_SMTP_PORT", false, nullptr},
        {"smtpCaFile", "DEPTHSURVEY_SMTP_CA_FILE", false, &Settings::smtpCaFile},
        {"mailRecipient", "DEPTHSURVEY_MAIL_RECIPIENT", false, &Settings::mailRecipient},
        {"mapBase", "DEPTHSURVEY_MAP_BASE", false, &Settings::mapBase},
        {"makerSite", "DEPTHSURVEY_MAKER_SITE", false, &Settings::makerSite},
    };
    return catalogue;
}

EnvironmentLookup processEnvironment() {
    return [](const char* name) -> std::optional<std::string> {
        if (const char* value = std::getenv(name))
            return std::string(value);
        return std::nullopt;
    };
}

std::string settingsFilePath(const EnvironmentLookup& env) {
    if (auto explicitPath = env("DEPTHSURVEY_SETTINGS"); explicitPath && !explicitPath->empty())
        return *explicitPath;
    std::string base;
    if (auto xdg = env("XDG_CONFIG_HOME"); xdg && !xdg->empty())
        base = *xdg;
    else if (auto home = env("HOME"); home && !home->empty())
        base = *home + "/.config";
    else
        base = ".";
    return base + "/depthsurvey/settings.ini";
}

namespace {

void assign(Settings& settings, const SettingInfo& info, const std::string& value,
            const std::string& origin) {
    if (info.text) {
        settings.*info.text = value;
        return;
    }
    const auto port = parseWholeNumber(value);
    const auto* number = std::get_if<std::int64_t>(&port);
    if (!number || *number < 1 || *number > 65535)
        throw CommandFailure("Setting " + std::string(info.name) + " from " + origin +
                             " must be a port number from 1 to 65535");
    settings.smtpPort = static_cast<int>(*number);
}

} // namespace

Settings loadSettings(const EnvironmentLookup& env) {
    Settings settings;
    const auto path = settingsFilePath(env);
    const QSettings ini(QString::fromStdString(path), QSettings::IniFormat);
    for (const auto& info : settingCatalogue()) {
        if (info.secret)
            continue;
        const auto value = ini.value(QString::fromLatin1(info.name));
        // The INI reader splits an unquoted value at its commas; taken as text, the list would
        // silently become an empty setting.
        if (value.typeId() == QMetaType::QStringList)
            throw CommandFailure("Setting " + std::string(info.name) + " in " + path +
                                 " holds a comma: enclose the value in double quotes");
        if (value.isValid())
            assign(settings, info, value.toString().toStdString(), path);
    }
    for (const auto& info : settingCatalogue())
        if (auto value = env(info.environment))
            assign(settings, info, *value, info.environment);
    return settings;
}

void saveSettings(const Settings& settings, const std::string& path) {
    QSettings ini(QString::fromStdString(path), QSettings::IniFormat);
    for (const auto& info : settingCatalogue()) {
        const QString key = QString::fromLatin1(info.name);
        if (info.secret) {
            // A secret typed into the file by hand would otherwise survive every save in clear.
            ini.remove(key);
            continue;
        }
        if (info.text)
            ini.setValue(key, QString::fromStdString(settings.*info.text));
        else
            ini.setValue(key, settings.smtpPort);
    }
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw CommandFailure("Settings could not be saved to " + path);
}

void requireSetting(const Settings& settings, std::string Settings::*field) {
    if (!(settings.*field).empty())
        return;
    for (const auto& info : settingCatalogue())
        if (info.text == field)
            throw CommandFailure("Setting " + std::string(info.name) + " is not set (" +
                                 info.environment + ")");
    throw CommandFailure("A required setting is not set");
}

} // namespace ds
