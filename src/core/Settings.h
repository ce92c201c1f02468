// What differs between installations: the unit's address and key, the mail account, the map
// and maker sites. Built-in defaults, then an INI file, then DEPTHSURVEY_* environment variables.
// Secrets never come from or go to the INI file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ds {

struct Settings {
    std::string unitAddress = "192.168.4.1"; // host[:port]
    std::string unitKey;                     // secret
    std::string fromaddr;
    std::string mailPassword; // secret
    std::string smtpServer;
    int smtpPort = 587;
    std::string smtpCaFile;
    std::string mailRecipient;
    std::string mapBase = "https://www.google.com";
    std::string makerSite;
    std::string wifiControl = "networkmanager"; // networkmanager | none
};

struct SettingInfo {
    const char* name;        // as in the INI file, e.g. "unitAddress"
    const char* environment; // e.g. "DEPTHSURVEY_UNIT_ADDRESS"
    bool secret;
    std::string Settings::*text; // null for smtpPort
};

// Every setting, in documentation order.
const std::vector<SettingInfo>& settingCatalogue();

// Reads environment variables; injectable for tests.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
EnvironmentLookup processEnvironment();

// The INI file in use: $DEPTHSURVEY_SETTINGS, else $XDG_CONFIG_HOME/depthsurvey/settings.ini
// (~/.config when unset).
std::string settingsFilePath(const EnvironmentLookup& env);

// Defaults, then the INI file (non-secret keys only), then the environment. Throws
// CommandFailure when a value cannot be used (e.g. a port that is not a number).
Settings loadSettings(const EnvironmentLookup& env);

// Writes the non-secret settings to the INI file; secrets are left out on purpose.
void saveSettings(const Settings& settings, const std::string& path);

// Throws CommandFailure naming the setting when its value is empty.
void requireSetting(const Settings& settings, std::string Settings::*field);

} // namespace ds
