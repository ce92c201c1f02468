// What differs between installations: the unit's address and key, the mail account, the map
// and maker sites. Built-in defaults, then the system settings files, then the user's settings
// file, then DEPTHSURVEY_* environment variables. Secrets never come from or go to a file.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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
    std::string mapBase; // none built in: the installer's system settings file supplies it
    std::string makerSite;
    std::string wifiControl = "networkmanager"; // networkmanager | none
    // Where every scan is archived; loadSettings puts the default $XDG_DATA_HOME/depthsurvey here
    // when nothing else sets it.
    std::string archiveDir;
    std::string archiveKeep = "0";             // surveys kept; 0 keeps all
    std::string gnssSource = "127.0.0.1:2947"; // gpsd's host[:port]
    std::string gnssAverageSeconds = "10";
    std::string gnssTimeout = "60";  // seconds
    std::string gnssMaxError = "20"; // metres
    // The team archive: a libpq connection string or URI; empty keeps surveys on this laptop.
    std::string teamArchive;
    std::string teamPassword;           // secret
    std::string teamUploadLimit = "10"; // seconds a headless scan tries to upload

    // Settings whose value was refused, by name, with the one-line reason. Such a setting is
    // lost for this run; a command that needs it fails with the reason.
    std::map<std::string, std::string> refused;
    // The refused text itself, by name, when it could be read whole: an editor shows it as it
    // stood rather than a value it never held.
    std::map<std::string, std::string> refusedText;
};

// What a setting's value is, so that an editor can offer the fitting widget and check it alike.
enum class SettingKind {
    Text,
    Choice,      // one of SettingInfo::choices
    WholeNumber, // a whole number from SettingInfo::minimum to maximum
    File,        // the path of a file
    Folder,      // the path of a folder
};

struct SettingInfo {
    const char* name;        // as in the INI file, e.g. "unitAddress"
    const char* environment; // e.g. "DEPTHSURVEY_UNIT_ADDRESS"
    bool secret;
    std::string Settings::*text; // null for smtpPort
    // The built-in value as the documentation writes it: null when there is none (a command that
    // needs the setting stops and says how to set it), "" when it is empty and still usable.
    // Must agree with the initialisers of Settings and with loadSettings.
    const char* builtIn = nullptr;
    // What the setting is for, in one sentence. Every document that lists the settings (the
    // settings guide, the man pages, the installed system settings file) begins the setting's
    // description with it; a test holds them to this text and to builtIn.
    const char* meaning = nullptr;
    SettingKind kind = SettingKind::Text;
    // WholeNumber: the range of a usable value.
    long long minimum = 0;
    long long maximum = 0;
    // Choice: every value the setting takes.
    std::vector<const char*> choices = {};
};

// Every setting, in documentation order: the one list the settings documents are checked against.
const std::vector<SettingInfo>& settingCatalogue();
// The catalogue entry of name; null when there is none.
const SettingInfo* findSetting(std::string_view name);

// Why value does not fit the setting's kind (a number out of its range, a choice it does not
// offer), as "NAME must be …"; empty when it fits. An empty value stands for the built-in one
// and fits.
std::string settingKindProblem(const SettingInfo& info, std::string_view value);

// Reads environment variables; injectable for tests.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
// The process environment as it is at this call: later changes (such as the secrets taken out
// by withdrawSecretsFromEnvironment) do not show through it.
EnvironmentLookup processEnvironment();
// Takes DEPTHSURVEY_MAIL_PASSWORD and DEPTHSURVEY_UNIT_KEY out of the process environment, so no
// program started from here (a browser, say) inherits them. Read them through an earlier
// processEnvironment() snapshot.
void withdrawSecretsFromEnvironment();

// The user's settings file: $DEPTHSURVEY_SETTINGS, else $XDG_CONFIG_HOME/depthsurvey/settings.ini
// (~/.config when unset).
std::string settingsFilePath(const EnvironmentLookup& env);
// The system settings files, least important first: depthsurvey/settings.ini in each folder of
// $XDG_CONFIG_DIRS (/etc/xdg when unset), which lists the most important first.
std::vector<std::string> systemSettingsFilePaths(const EnvironmentLookup& env);

struct LoadedSettings {
    Settings settings;
    // One line each: a refused value, a file that could not be read, a line that is no setting.
    std::vector<std::string> problems;
};

// Defaults, then the system files and the user's file (non-secret keys only), then the
// environment; a later source wins. Never throws: a value that cannot be used is refused alone
// (Settings::refused, and a line in problems) and every other value still applies.
LoadedSettings loadSettings(const EnvironmentLookup& env);

// Sets the given plain settings (name to value) in the INI file at path and keeps everything
// else in it as written: comments, unknown keys and the text of values it does not set. Secret
// keys typed into the file by hand are taken out. Throws CommandFailure, leaving the file as it
// was, when a name is no plain setting, a value cannot be written (a control character, a port
// that is no port), or the file cannot be read or replaced.
void saveSettings(const std::map<std::string, std::string>& values, const std::string& path);

// Checks a text value for the setting name and puts it into settings (a port is read as one).
// Throws CommandFailure naming the setting when the value cannot be used.
void assignSetting(Settings& settings, const SettingInfo& info, const std::string& value);

// $XDG_DATA_HOME/depthsurvey (~/.local/share/depthsurvey when unset).
std::string defaultArchiveDir(const EnvironmentLookup& env);

// archiveKeep as a number: 0 keeps every survey. Throws CommandFailure when it is not a whole
// number from 0 up.
int archiveKeepCount(const Settings& settings);

// teamUploadLimit in seconds. Throws CommandFailure when it is not a whole number from 1 to 3600.
int teamUploadLimitSeconds(const Settings& settings);

// Throws CommandFailure with the reason when the setting's value was refused.
void requireUsable(const Settings& settings, std::string_view name);
// Throws CommandFailure naming the setting when its value was refused or is empty.
void requireSetting(const Settings& settings, std::string Settings::*field);

} // namespace ds
