/*
 * Picks out of the whole Settings the values each module takes. Required values pass through
 * requiredSetting, which turns a failure into stored text, so a missing value does not throw while
 * the module's settings are being built. The secret lists are derived from the catalogue's flags,
 * not from names written here.
 */
#include "app/ModuleSettings.h"

#include "core/CommandFailure.h"

namespace ds {

// The value is returned either way; an empty reason marks it as usable.
RequiredSetting requiredSetting(const Settings& settings, std::string Settings::*field) {
    try {
        requireSetting(settings, field);
    } catch (const CommandFailure& missing) {
        return {settings.*field, missing.what()};
    }
    return {settings.*field, {}};
}

WifiSettings wifiSettings(const Settings& settings) {
    return {settings.wifiControl};
}

UnitSettings unitSettings(const Settings& settings) {
    return {settings.unitAddress, requiredSetting(settings, &Settings::unitKey)};
}

ReportSettings reportSettings(const Settings& settings) {
    return {requiredSetting(settings, &Settings::mapBase),
            requiredSetting(settings, &Settings::makerSite)};
}

MailSettings mailSettings(const Settings& settings) {
    return {requiredSetting(settings, &Settings::smtpServer),
            settings.smtpPort,
            settings.smtpCaFile,
            requiredSetting(settings, &Settings::fromaddr),
            requiredSetting(settings, &Settings::mailPassword),
            settings.mailRecipient};
}

MapSettings mapSettings(const Settings& settings) {
    return {requiredSetting(settings, &Settings::mapBase)};
}

BrowserSettings browserSettings() {
    BrowserSettings browser;
    for (const auto& info : settingCatalogue())
        if (info.secret)
            browser.withheldVariables.emplace_back(info.environment);
    return browser;
}

std::vector<SecretSetting> secretSettings(Settings& settings) {
    std::vector<SecretSetting> secrets;
    // The pointers aim into the caller's `settings`, which must stay in place while the list is
    // used. An entry without a text member has no string to point at and is skipped.
    for (const auto& info : settingCatalogue())
        if (info.secret && info.text)
            secrets.push_back({info.name, info.environment, &(settings.*info.text)});
    return secrets;
}

} // namespace ds
