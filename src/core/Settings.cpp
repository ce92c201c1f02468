/*
 * Reads the program's settings from INI files and the environment, checks them, and writes changed
 * ones back. Everything is driven by settingCatalogue, whose rows tie a name and an environment
 * variable to a field of Settings. loadSettings applies the system files, then the user's file,
 * then the environment, so a later source wins; a value that cannot be used clears its field and
 * leaves the reason in refused. requireUsable and requireSetting throw that reason once a command
 * needs the setting. loadSettings takes no secret from any source, and saveSettings removes
 * secrets from the file it rewrites.
 */
#include "core/Settings.h"

#include "core/CommandFailure.h"
#include "core/IniDocument.h"
#include "core/NumberParse.h"
#include "core/PortNumber.h"

#include <QSaveFile>
#include <QString>
#include <QtGlobal>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace ds {

// Built on first use and kept until the program ends, so pointers and references to its rows stay
// valid. The smtpPort row has no text member, and the code below takes a null member to mean the
// port; a second row without one would write to smtpPort too. The default texts here are not what
// assignSetting falls back on: it uses a freshly made Settings, so the two must agree.
const std::vector<SettingInfo>& settingCatalogue() {
    static const std::vector<SettingInfo> catalogue = {
        {"unitAddress", "DEPTHSURVEY_UNIT_ADDRESS", false, &Settings::unitAddress, "192.168.4.1",
         "Address of the field unit on its own network, reached over plain HTTP."},
        {"unitKey", "DEPTHSURVEY_UNIT_KEY", true, &Settings::unitKey, nullptr,
         "WPA2 passphrase of the unit's access point \"Tolvane3D\" (8 characters)."},
        {"wifiControl",
         "DEPTHSURVEY_WIFI_CONTROL",
         false,
         &Settings::wifiControl,
         "networkmanager",
         "How the unit's access point is joined: networkmanager (over D-Bus) or none (no join "
         "and no waits, for a simulated unit or a unit reached another way).",
         SettingKind::Choice,
         0,
         0,
         {"networkmanager", "none"}},
        {"fromaddr", "DEPTHSURVEY_FROMADDR", false, &Settings::fromaddr, nullptr,
         "Address of the sender mail account: the From header of the report e-mail, its "
         "envelope sender and the login name at the mail server."},
        {"mailPassword", "DEPTHSURVEY_MAIL_PASSWORD", true, &Settings::mailPassword, nullptr,
         "Password of the sender mail account, used only to log in."},
        {"smtpServer", "DEPTHSURVEY_SMTP_SERVER", false, &Settings::smtpServer, nullptr,
         "Host name of the SMTP submission server; its TLS certificate must be issued for this "
         "name."},
        {"smtpPort", "DEPTHSURVEY_SMTP_PORT", false, nullptr, "587",
         "Port of the submission server, 1 to 65535.", SettingKind::WholeNumber, 1, 65535},
        {"smtpCaFile", "DEPTHSURVEY_SMTP_CA_FILE", false, &Settings::smtpCaFile, "",
         "A PEM file of further certificate authorities trusted for the mail server, besides "
         "the system's trusted certificates (for a company CA).",
         SettingKind::File},
        {"mailRecipient", "DEPTHSURVEY_MAIL_RECIPIENT", false, &Settings::mailRecipient, nullptr,
         "Recipient of Send Report until a Profile Scan takes an address from the Email id "
         "entry."},
        {"mapBase", "DEPTHSURVEY_MAP_BASE", false, &Settings::mapBase, nullptr,
         "Scheme and host of the map web pages, without a trailing \"/\"."},
        {"makerSite", "DEPTHSURVEY_MAKER_SITE", false, &Settings::makerSite, nullptr,
         "The maker's web address, printed on the last line of the survey report."},
        {"archiveDir", "DEPTHSURVEY_ARCHIVE_DIR", false, &Settings::archiveDir,
         "$XDG_DATA_HOME/depthsurvey",
         "Folder of the survey archive: the database surveys.sqlite and one folder of files per "
         "survey under surveys/.",
         SettingKind::Folder},
        {"archiveKeep", "DEPTHSURVEY_ARCHIVE_KEEP", false, &Settings::archiveKeep, "0",
         "How many surveys the archive keeps: after a scan is archived, the oldest beyond this "
         "number are removed with their files; 0 keeps every survey.",
         SettingKind::WholeNumber, 0, 1000000000},
        {"gnssSource", "DEPTHSURVEY_GNSS_SOURCE", false, &Settings::gnssSource, "127.0.0.1:2947",
         "Where gpsd serves the GNSS receiver's position, as host or host:port."},
        {"gnssAverageSeconds", "DEPTHSURVEY_GNSS_AVERAGE_SECONDS", false,
         &Settings::gnssAverageSeconds, "10",
         "How many seconds of 3-D fixes Position from GNSS averages, 1 to 3600.",
         SettingKind::WholeNumber, 1, 3600},
        {"gnssTimeout", "DEPTHSURVEY_GNSS_TIMEOUT", false, &Settings::gnssTimeout, "60",
         "How many seconds Position from GNSS waits for a good 3-D fix, 1 to 3600.",
         SettingKind::WholeNumber, 1, 3600},
        {"gnssMaxError", "DEPTHSURVEY_GNSS_MAX_ERROR", false, &Settings::gnssMaxError, "20",
         "The largest horizontal error estimate, in metres, that Position from GNSS accepts."},
        {"teamArchive", "DEPTHSURVEY_TEAM_ARCHIVE", false, &Settings::teamArchive, "",
         "The team archive's PostgreSQL database as a libpq connection string or URI, where "
         "every archived survey is also uploaded; empty keeps the surveys on this laptop alone."},
        {"teamPassword", "DEPTHSURVEY_TEAM_PASSWORD", true, &Settings::teamPassword, nullptr,
         "Password of the team archive's login, used when neither ~/.pgpass nor PGPASSWORD "
         "gives one."},
        {"teamUploadLimit", "DEPTHSURVEY_TEAM_UPLOAD_LIMIT", false, &Settings::teamUploadLimit,
         "10",
         "How many seconds depthsurvey-scan tries to upload after a scan before it leaves the "
         "survey waiting, 1 to 3600.",
         SettingKind::WholeNumber, 1, 3600},
    };
    return catalogue;
}

// The name must match exactly, including case. The result points into the catalogue and is null
// for an unknown name.
const SettingInfo* findSetting(std::string_view name) {
    for (const auto& info : settingCatalogue())
        if (name == info.name)
            return &info;
    return nullptr;
}

// Checks a value against the choices or bounds of its row. Loading and saving do not call this:
// they use valueProblem, which looks only at the text and the port, so an archiveKeep of "many"
// loads without complaint and is refused later by archiveKeepCount.
std::string settingKindProblem(const SettingInfo& info, std::string_view value) {
    // An empty value stands for the default, so it passes for every kind.
    if (value.empty())
        return {};
    const std::string name = info.name;
    switch (info.kind) {
    case SettingKind::Choice: {
        std::string list;
        for (const char* choice : info.choices) {
            if (value == choice)
                return {};
            // The list grows while the choices are compared, so it is complete exactly when none
            // matched: "networkmanager, none".
            list += (list.empty() ? "" : ", ") + std::string(choice);
        }
        return name + " must be one of " + list;
    }
    case SettingKind::WholeNumber: {
        const auto parsed = parseWholeNumber(value);
        // Null when the text was no whole number or did not fit in 64 bits; both get the same
        // message as a number outside the bounds.
        const auto* number = std::get_if<std::int64_t>(&parsed);
        if (number && *number >= info.minimum && *number <= info.maximum)
            return {};
        return name + " must be a whole number from " + std::to_string(info.minimum) + " to " +
               std::to_string(info.maximum);
    }
    case SettingKind::Text:
    case SettingKind::File:
    case SettingKind::Folder:
        break;
    }
    return {};
}

// Copies the environment once and answers from that copy. Variables changed or removed later do
// not alter what the returned lookup gives, so a lookup made before withdrawSecretsFromEnvironment
// still knows the secrets.
EnvironmentLookup processEnvironment() {
    std::map<std::string, std::string, std::less<>> snapshot;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text = *entry;
        // Split at the first equals sign, so a value may contain more of them: "A=b=c" gives "b=c"
        // for A. If a name occurs twice, emplace keeps the first.
        const auto equals = text.find('=');
        if (equals != std::string_view::npos)
            snapshot.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return [snapshot = std::move(snapshot)](const char* name) -> std::optional<std::string> {
        if (const auto found = snapshot.find(std::string_view(name)); found != snapshot.end())
            return found->second;
        return std::nullopt;
    };
}

// Programs started afterwards do not inherit the secrets. Whoever needs their values must have
// read them, or taken a processEnvironment copy, before this call. It changes the environment of
// the whole process, so no other thread should be reading it at the same time.
void withdrawSecretsFromEnvironment() {
    for (const auto& info : settingCatalogue())
        if (info.secret)
            qunsetenv(info.environment);
}

namespace {

// False for an unset or empty variable as well as for a relative path, so callers can go straight
// on to their next choice.
bool isAbsolute(const std::optional<std::string>& path) {
    return path && !path->empty() && path->front() == '/';
}

} // namespace

std::string settingsFilePath(const EnvironmentLookup& env) {
    // An explicit path is used as it stands, relative or not; set but empty, it counts as unset.
    if (auto explicitPath = env("DEPTHSURVEY_SETTINGS"); explicitPath && !explicitPath->empty())
        return *explicitPath;
    std::string base;
    // A relative XDG folder is invalid by the base-directory rules and is ignored.
    if (auto xdg = env("XDG_CONFIG_HOME"); isAbsolute(xdg))
        base = *xdg;
    else if (auto home = env("HOME"); home && !home->empty())
        base = *home + "/.config";
    else
        base = ".";
    // With HOME=/home/u and nothing else set, this is /home/u/.config/depthsurvey/settings.ini;
    // without HOME, the path is relative to the working folder.
    return base + "/depthsurvey/settings.ini";
}

// Follows the same steps as settingsFilePath, with the data folder in place of the configuration
// folder and no variable that overrides the result.
std::string defaultArchiveDir(const EnvironmentLookup& env) {
    std::string base;
    if (auto xdg = env("XDG_DATA_HOME"); isAbsolute(xdg))
        base = *xdg;
    else if (auto home = env("HOME"); home && !home->empty())
        base = *home + "/.local/share";
    else
        base = ".";
    return base + "/depthsurvey";
}

int archiveKeepCount(const Settings& settings) {
    const auto value = parseWholeNumber(settings.archiveKeep);
    const auto* number = std::get_if<std::int64_t>(&value);
    // The bounds repeat those of the catalogue row and must change with them. The upper one also
    // keeps the number within an int for the cast below.
    if (!number || *number < 0 || *number > 1000000000)
        throw CommandFailure("Setting archiveKeep must be a whole number of surveys, 0 to keep "
                             "all (DEPTHSURVEY_ARCHIVE_KEEP)");
    return static_cast<int>(*number);
}

// Checked at the time of use, like archiveKeepCount, because loading accepts any text for this
// setting. Here 0 is refused: it has no special meaning.
int teamUploadLimitSeconds(const Settings& settings) {
    const auto value = parseWholeNumber(settings.teamUploadLimit);
    const auto* number = std::get_if<std::int64_t>(&value);
    if (!number || *number < 1 || *number > 3600)
        throw CommandFailure("Setting teamUploadLimit must be a whole number of seconds from 1 "
                             "to 3600 (DEPTHSURVEY_TEAM_UPLOAD_LIMIT)");
    return static_cast<int>(*number);
}

// Gives the files in the order they are to be applied, least important first.
std::vector<std::string> systemSettingsFilePaths(const EnvironmentLookup& env) {
    std::string dirs = env("XDG_CONFIG_DIRS").value_or("");
    if (dirs.empty())
        dirs = "/etc/xdg";
    std::vector<std::string> paths;
    std::istringstream list(dirs);
    for (std::string dir; std::getline(list, dir, ':');)
        if (isAbsolute(dir))
            paths.insert(paths.begin(), dir + "/depthsurvey/settings.ini");
    return paths;
}

namespace {

// Why value cannot be used for the setting; empty when it can. The same check for every source,
// so a value is refused alike from a file, the environment or the dialog.
std::string valueProblem(const SettingInfo& info, const std::string& value) {
    // Checked first and for every setting, so that an accepted value is one the settings file can
    // hold.
    if (auto problem = IniDocument::textProblem(value); !problem.empty())
        return problem;
    // Only the port has no text member. "0587" passes; "+587", " 587" and "0" do not.
    if (!info.text && !value.empty() && !parsePortNumber(value))
        return "must be a port number from 1 to 65535";
    return {};
}

// Records the reason twice: problems is the running list of messages, while refused holds the
// latest reason for each setting. It also drops any refused text from an earlier source, so a
// caller that wants to keep the new text must store it after this call.
void refuse(LoadedSettings& loaded, const SettingInfo& info, const std::string& reason) {
    loaded.problems.push_back(reason);
    loaded.settings.refused[info.name] = reason;
    loaded.settings.refusedText.erase(info.name);
    // The refused setting is lost, not replaced by what an earlier source said.
    if (info.text)
        (loaded.settings.*info.text).clear();
    else
        loaded.settings.smtpPort = Settings{}.smtpPort;
}

// origin reads after the setting's name: "in /path/settings.ini", "from DEPTHSURVEY_SMTP_PORT".
void apply(LoadedSettings& loaded, const SettingInfo& info, const std::string& value,
           const std::string& origin) {
    if (const auto problem = valueProblem(info, value); !problem.empty()) {
        refuse(loaded, info, "Setting " + std::string(info.name) + " " + origin + " " + problem);
        // The refused text is kept only if it could stand in a settings file, as a port of "70000"
        // could.
        if (IniDocument::textProblem(value).empty())
            loaded.settings.refusedText[info.name] = value;
        return;
    }
    assignSetting(loaded.settings, info, value);
    // A usable value from a later source lifts an earlier refusal. The message already in problems
    // stays.
    loaded.settings.refused.erase(info.name);
    loaded.settings.refusedText.erase(info.name);
}

// On failure the result is nullopt and error holds the reason. An empty file is no failure and
// gives an empty string.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::string& error) {
    std::error_code ec;
    // Opening a folder for reading can succeed on Linux and fail only at the first read, so
    // folders are caught beforehand.
    if (std::filesystem::is_directory(path, ec)) {
        error = "it is a folder";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    return text.str();
}

void applyFile(LoadedSettings& loaded, const std::string& path) {
    std::error_code ec;
    // A missing file is normal and gives no message; one that exists but cannot be read does.
    if (!std::filesystem::exists(path, ec))
        return;
    std::string error;
    const auto text = readWholeFile(path, error);
    if (!text) {
        loaded.problems.push_back("Settings file " + path + " could not be read: " + error);
        return;
    }
    const IniDocument document(*text);
    const auto where = [&path](int line) { return path + " line " + std::to_string(line); };
    for (const auto& entry : document.entries()) {
        // Entries are applied in the order the document gives them, so for a repeated key the last
        // one decides.
        const SettingInfo* info = findSetting(entry.key);
        if (!info) {
            loaded.problems.push_back(where(entry.line) + ": unknown setting " + entry.key +
                                      " (ignored)");
        } else if (info->secret) {
            loaded.problems.push_back(where(entry.line) + ": " + entry.key +
                                      " is ignored: secrets are kept in the keyring, never in a "
                                      "file");
        } else if (!entry.value) {
            // The key is known but its value could not be read. It counts as refused, so the
            // setting does not quietly keep the value of an earlier file.
            refuse(loaded, *info, "Setting " + entry.key + " in " + path + " " + entry.refusal);
        } else {
            apply(loaded, *info, *entry.value, "in " + path);
        }
    }
    // These lines change no setting. A known name in the wrong section is reported because the
    // operator probably meant it to work; other names there pass without a message.
    for (const auto& stray : document.strays()) {
        if (stray.key.empty())
            loaded.problems.push_back(where(stray.line) + " is not key=value (ignored)");
        else if (findSetting(stray.key))
            loaded.problems.push_back(where(stray.line) + ": " + stray.key + " in section [" +
                                      stray.section + "] is not read: settings go in [General]");
    }
}

} // namespace

// Throws before anything is changed, so a refused value leaves the settings as they were. It does
// not touch refused or refusedText; apply clears those itself.
void assignSetting(Settings& settings, const SettingInfo& info, const std::string& value) {
    if (const auto problem = valueProblem(info, value); !problem.empty())
        throw CommandFailure(std::string(info.name) + " " + problem);
    // An empty value stands for the built-in default, so `archiveKeep=` keeps every survey and
    // `smtpPort=` means 587; a setting without a default is then simply not set.
    static const Settings defaults;
    // The port is dereferenced without a test because valueProblem has already refused any
    // non-empty text that does not parse.
    if (info.text)
        settings.*info.text = value.empty() ? defaults.*info.text : value;
    else
        settings.smtpPort = value.empty() ? defaults.smtpPort : *parsePortNumber(value);
}

LoadedSettings loadSettings(const EnvironmentLookup& env) {
    LoadedSettings loaded;
    for (const auto& path : systemSettingsFilePaths(env))
        applyFile(loaded, path);
    applyFile(loaded, settingsFilePath(env));
    // A variable that is set but empty still counts: it puts the default back over what a file
    // said. Secrets are skipped, so their fields keep their initial values here.
    for (const auto& info : settingCatalogue())
        if (!info.secret)
            if (auto value = env(info.environment))
                apply(loaded, info, *value, std::string("from ") + info.environment);
    // This default depends on the environment, so it can be filled in only here, after every
    // source had its turn.
    if (loaded.settings.archiveDir.empty())
        loaded.settings.archiveDir = defaultArchiveDir(env);
    return loaded;
}

// Changes only the named settings in the existing text of the file. Any failure is thrown as
// CommandFailure.
void saveSettings(const std::map<std::string, std::string>& values, const std::string& path) {
    // All values are checked before the file is touched, so one bad value means that none is
    // saved. Bounds and choices are not checked here.
    for (const auto& [name, value] : values) {
        const SettingInfo* info = findSetting(name);
        if (!info || info->secret)
            throw CommandFailure(name + " is not a setting of the settings file");
        if (const auto problem = valueProblem(*info, value); !problem.empty())
            throw CommandFailure(name + " " + problem);
    }

    // Writing through a link keeps the link; replacing it would leave its target stale.
    std::filesystem::path target = path;
    std::error_code ec;
    // If the link cannot be resolved, the path is used as given.
    if (std::filesystem::is_symlink(target, ec))
        if (auto resolved = std::filesystem::canonical(target, ec); !ec)
            target = resolved;

    std::string original;
    const bool existed = std::filesystem::exists(target, ec);
    if (existed) {
        std::string error;
        const auto text = readWholeFile(target, error);
        // What could not be read cannot be kept: nothing is written over it.
        if (!text)
            throw CommandFailure("Settings not saved: " + path + " could not be read: " + error);
        original = *text;
    }
    IniDocument document(original);
    for (const auto& [name, value] : values)
        document.set(name, value);
    // A secret typed into the file by hand would otherwise stay there in clear.
    for (const auto& info : settingCatalogue())
        if (info.secret)
            document.remove(info.name);
    const std::string text = document.text();
    // An unchanged text is not written again, and no file is created for an empty set of values.
    // Removing a secret counts as a change, even when values is empty.
    if (existed ? text == original : values.empty())
        return;

    // The error code is not looked at: if the folder could not be made, opening the file fails and
    // reports it.
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ec);
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed write
    // leaves the earlier settings file intact.
    QSaveFile file(QString::fromStdString(target.string()));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit())
        throw CommandFailure("Settings not saved to " + path + ": " +
                             file.errorString().toStdString());
}

void requireUsable(const Settings& settings, std::string_view name) {
    if (const auto found = settings.refused.find(std::string(name));
        found != settings.refused.end())
        throw CommandFailure(found->second);
}

// Finds the name by comparing member pointers, so callers name the field and not a string. The
// port is no string member and cannot be asked for here.
void requireSetting(const Settings& settings, std::string Settings::*field) {
    for (const auto& info : settingCatalogue()) {
        if (info.text != field)
            continue;
        // This must come before the test for empty: a refused setting has been cleared as well,
        // and would otherwise be reported as not set instead of with its real reason.
        requireUsable(settings, info.name);
        if ((settings.*field).empty())
            throw CommandFailure("Setting " + std::string(info.name) +
                                 " is not set (Ctrl+, in the window, or " + info.environment + ")");
        return;
    }
    // Reached only when no row of the catalogue has this field.
    throw CommandFailure("A required setting is not set");
}

} // namespace ds
