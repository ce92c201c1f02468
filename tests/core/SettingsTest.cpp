/*
 * Checks how settings are gathered, judged and saved. Loading goes from defaults through system
 * files and the user's file to the environment, with later sources winning; a bad value is
 * reported in problems and blocks its own setting in refused until a later source supplies a good
 * one. Saving edits the user's file line by line and leaves foreign lines alone, except that
 * secrets are dropped. Most tests pass a map in place of the process environment and keep their
 * files in a temporary folder; the last one changes the real environment and shows how secrets are
 * taken out of it.
 */
#include "core/Settings.h"

#include "core/CommandFailure.h"
#include "support/ExpectFailure.h"
#include "support/TempDir.h"

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>
#include <map>

namespace {

using ds::test::expectFailure;

using Env = std::map<std::string, std::string>;
using ds::Settings;

ds::EnvironmentLookup lookup(const Env& env) {
    // The map is captured by value because callers pass temporaries that are gone before the
    // returned function is used. A missing name gives nullopt, which is different from a variable
    // set to empty text.
    return [env](const char* name) -> std::optional<std::string> {
        if (auto it = env.find(name); it != env.end())
            return it->second;
        return std::nullopt;
    };
}

// A settings folder of its own: no system file of this machine is read by accident.
class SettingsTest : public testing::Test {
protected:
    // Members are initialised in the order they are declared, so dir must stay above the two paths
    // built from it.
    ds::test::TempDir dir;
    std::filesystem::path system = dir.path() / "xdg";
    std::filesystem::path user = dir.path() / "user.ini";

    // emplace does not replace an existing key, so a test can pass its own value for either
    // variable and keep it. The user path only names a file; it does not exist until a test writes
    // it.
    Env env(Env more = {}) const {
        more.emplace("XDG_CONFIG_DIRS", system.string());
        more.emplace("DEPTHSURVEY_SETTINGS", user.string());
        return more;
    }
    void writeSystemFile(const std::string& text,
                         const std::filesystem::path& folder = std::filesystem::path()) const {
        // An empty folder argument stands for the fixture's own system folder; another one lets a
        // test lay out several system folders.
        const auto path = (folder.empty() ? system : folder) / "depthsurvey" / "settings.ini";
        std::filesystem::create_directories(path.parent_path());
        ds::test::writeFile(path, text);
    }
};

TEST_F(SettingsTest, DefaultsWithoutFileOrEnvironment) {
    // DEPTHSURVEY_SETTINGS is left out here, so the user file is looked for under XDG_CONFIG_HOME,
    // where the temporary folder has none.
    const auto loaded = ds::loadSettings(
        lookup({{"XDG_CONFIG_HOME", dir.path().string()}, {"XDG_CONFIG_DIRS", system.string()}}));
    const auto& s = loaded.settings;
    EXPECT_EQ(s.unitAddress, "192.168.4.1");
    EXPECT_EQ(s.smtpPort, 587);
    EXPECT_EQ(s.wifiControl, "networkmanager");
    EXPECT_TRUE(s.mapBase.empty()) << "no built-in map site: the installer supplies it";
    EXPECT_TRUE(s.unitKey.empty());
    EXPECT_TRUE(s.smtpServer.empty());
    EXPECT_TRUE(s.refused.empty());
    EXPECT_TRUE(loaded.problems.empty());
}

TEST_F(SettingsTest, SystemFilesThenUserFileThenEnvironmentLaterWins) {
    const auto important = dir.path() / "important";
    writeSystemFile("[General]\nmapBase=https://maps.important\nmakerSite=https://maker.example\n",
                    important);
    writeSystemFile("[General]\nmapBase=https://maps.lesser\nsmtpServer=system.example\n"
                    "smtpPort=2525\nunitAddress=10.0.0.1\n");
    ds::test::writeFile(user, "[General]\nunitAddress=10.0.0.9\nsmtpServer=mail.example\n");
    const auto loaded = ds::loadSettings(
        lookup({{"XDG_CONFIG_DIRS", important.string() + ":relative/ignored:" + system.string()},
                {"DEPTHSURVEY_SETTINGS", user.string()},
                {"DEPTHSURVEY_UNIT_ADDRESS", "127.0.0.1:8080"},
                {"DEPTHSURVEY_UNIT_KEY", "k3y-from-env"}}));
    const auto& s = loaded.settings;
    // The relative folder in the list is skipped without a message, and so is the unit key in the
    // environment.
    EXPECT_EQ(loaded.problems, std::vector<std::string>{});
    EXPECT_EQ(s.mapBase, "https://maps.important") << "the first folder of the list wins";
    EXPECT_EQ(s.makerSite, "https://maker.example");
    EXPECT_EQ(s.smtpPort, 2525) << "a system value the user file leaves alone";
    EXPECT_EQ(s.smtpServer, "mail.example") << "the user file over the system file";
    EXPECT_EQ(s.unitAddress, "127.0.0.1:8080") << "the environment over both";
    EXPECT_TRUE(s.unitKey.empty()) << "secrets come from loadSecrets, not from here";

    EXPECT_EQ(ds::systemSettingsFilePaths(lookup({})),
              std::vector<std::string>{"/etc/xdg/depthsurvey/settings.ini"});
    // The paths come back with the weakest first, the reverse of XDG_CONFIG_DIRS, so that reading
    // them in turn lets the first folder of the list win. The relative entry x is dropped.
    EXPECT_EQ(
        ds::systemSettingsFilePaths(lookup({{"XDG_CONFIG_DIRS", "/a:x:/b"}})),
        (std::vector<std::string>{"/b/depthsurvey/settings.ini", "/a/depthsurvey/settings.ini"}));
}

// A settings file with mail settings and a makerSite holding an unquoted comma: only makerSite is
// lost; the file's other values and the environment still apply.
TEST_F(SettingsTest, OneRefusedValueLosesOnlyThatSetting) {
    writeSystemFile("[General]\nmapBase=https://maps.example\nmakerSite=https://system.example\n");
    ds::test::writeFile(user, "[General]\nfromaddr=ann@example.org\nsmtpServer=mail.example\n"
                              "mailRecipient=office@example.org\n"
                              "makerSite=https://maker.example/a,b\n");
    const auto loaded = ds::loadSettings(lookup(env({{"DEPTHSURVEY_WIFI_CONTROL", "none"}})));
    const auto& s = loaded.settings;
    const std::string reason = "Setting makerSite in " + user.string() +
                               " holds a comma: enclose the value in double quotes";
    // Comparing the whole list proves that the good values around the refused one raised no
    // message of their own.
    ASSERT_EQ(loaded.problems, std::vector<std::string>{reason});
    EXPECT_EQ(s.fromaddr, "ann@example.org");
    EXPECT_EQ(s.smtpServer, "mail.example");
    EXPECT_EQ(s.mailRecipient, "office@example.org");
    EXPECT_EQ(s.mapBase, "https://maps.example");
    EXPECT_EQ(s.wifiControl, "none");
    EXPECT_TRUE(s.makerSite.empty()) << "not the system file's value either";
    // One function takes the member and the other the name, and both must give the reason for the
    // refusal instead of saying that the setting is not set.
    expectFailure([&] { ds::requireSetting(s, &Settings::makerSite); }, reason);
    expectFailure([&] { ds::requireUsable(s, "makerSite"); }, reason);
    EXPECT_NO_THROW(ds::requireSetting(s, &Settings::smtpServer));

    // A good value from a later source takes the refused one's place.
    const auto fixed =
        ds::loadSettings(lookup(env({{"DEPTHSURVEY_MAKER_SITE", "https://maker.example/a,b"}})));
    // The comma rule belongs to the INI format, so the same text needs no quotes in an environment
    // variable.
    EXPECT_EQ(fixed.settings.makerSite, "https://maker.example/a,b");
    EXPECT_TRUE(fixed.settings.refused.empty());
    EXPECT_EQ(fixed.problems, std::vector<std::string>{reason}) << "the file's fault still shows";
}

TEST_F(SettingsTest, EachRefusalNamesTheSettingWhereAndWhy) {
    struct Case {
        std::string line;
        // A pointer to a member lets one loop read whichever setting a row is about.
        std::string Settings::*field;
        const char* expected; // null: refused with the reason
        std::string reason;   // after "Setting <name> in <file> "
    };
    const std::vector<Case> cases = {
        {"mailRecipient=a@example.org, b@example.org", &Settings::mailRecipient, nullptr,
         "holds a comma: enclose the value in double quotes"},
        {"mailRecipient=\"a@example.org, b@example.org\"", &Settings::mailRecipient,
         "a@example.org, b@example.org", ""},
        {"makerSite=https://maker.example/a;b", &Settings::makerSite, nullptr,
         "holds a semicolon: enclose the value in double quotes"},
        {"makerSite=\"https://maker.example/a;b\"", &Settings::makerSite,
         "https://maker.example/a;b", ""},
        {"makerSite=@Rect(1 2 3 4)", &Settings::makerSite, nullptr,
         "starts with @, which the INI format keeps for typed values such as @Rect(…): write a "
         "leading @ as @@"},
        {"mapBase=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\bQPointF\\0@\\0\\0\\0)", &Settings::mapBase,
         nullptr,
         "starts with @, which the INI format keeps for typed values such as @Rect(…): write a "
         "leading @ as @@"},
        {"smtpCaFile=\"/etc/ssl/company.pem", &Settings::smtpCaFile, nullptr,
         "has no closing double quote"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The good smtpServer line stands before the tested one in each file, so every row also
        // shows that a refusal does not spill over to its neighbour.
        ds::test::writeFile(user, "[General]\nsmtpServer=mail.example\n" + c.line + "\n");
        const auto loaded = ds::loadSettings(lookup(env()));
        EXPECT_EQ(loaded.settings.smtpServer, "mail.example");
        if (c.expected) {
            EXPECT_EQ(loaded.settings.*c.field, c.expected);
            EXPECT_TRUE(loaded.problems.empty());
            continue;
        }
        // The setting's name is taken from the row's own text before the equals sign; it is both
        // part of the message and the key in refused.
        const std::string name = c.line.substr(0, c.line.find('='));
        const std::string message = "Setting " + name + " in " + user.string() + " " + c.reason;
        EXPECT_TRUE((loaded.settings.*c.field).empty());
        EXPECT_EQ(loaded.problems, std::vector<std::string>{message});
        ASSERT_EQ(loaded.settings.refused.count(name), 1u);
        EXPECT_EQ(loaded.settings.refused.at(name), message);
    }
}

// Environment values are checked as file values are: one that is not UTF-8 text is named, lost
// (not replaced by the file's value) and every other value still applies.
TEST_F(SettingsTest, EnvironmentValuesAreCheckedLikeFileValues) {
    // \xC3 opens a two-byte UTF-8 sequence that the line end cuts short. In the variables below,
    // \xE9 is é in Latin-1 but incomplete as UTF-8.
    ds::test::writeFile(user, "[General]\nmakerSite=https://file.example\nmapBase=end\xC3\n"
                              "smtpServer=mail.example\n");
    const auto loaded = ds::loadSettings(lookup(env({{"DEPTHSURVEY_MAKER_SITE", "caf\xE9"},
                                                     {"DEPTHSURVEY_UNIT_ADDRESS", "host\xC3"},
                                                     {"DEPTHSURVEY_FROMADDR", "ann@example.org"},
                                                     {"DEPTHSURVEY_ARCHIVE_KEEP", "7"}})));
    const auto& s = loaded.settings;
    const std::vector<std::string> expected = {
        "Setting mapBase in " + user.string() + " is not UTF-8 text",
        "Setting unitAddress from DEPTHSURVEY_UNIT_ADDRESS is not UTF-8 text",
        "Setting makerSite from DEPTHSURVEY_MAKER_SITE is not UTF-8 text",
    };
    // The order is part of the check: the file's problem comes first, then those of the
    // environment, with unitAddress ahead of makerSite.
    EXPECT_EQ(loaded.problems, expected);
    // makerSite had a good value in the file, yet it counts as refused because the later source is
    // the one that decides.
    EXPECT_EQ(s.refused.size(), 3u);
    expectFailure([&] { ds::requireUsable(s, "unitAddress"); }, expected[1]);
    expectFailure([&] { ds::requireSetting(s, &Settings::makerSite); }, expected[2]);
    EXPECT_TRUE(s.makerSite.empty()) << "not the file's value either";
    EXPECT_TRUE(s.mapBase.empty());
    EXPECT_EQ(s.fromaddr, "ann@example.org");
    EXPECT_EQ(s.smtpServer, "mail.example");
    EXPECT_EQ(ds::archiveKeepCount(s), 7);
}

// An empty value stands for the setting's default, wherever it comes from and whatever an
// earlier source said; a setting without a default is then not set.
TEST_F(SettingsTest, AnEmptyValueMeansTheDefault) {
    // Neither the system file nor the user file exists yet, so this load yields the pure defaults
    // that the loop compares with.
    const auto builtIn = ds::loadSettings(lookup(env())).settings;
    // Each setting in the catalogue that is not a secret needs an entry here, with a value other
    // than its default. The loop asserts both, so a setting added to the catalogue fails this test
    // until it is listed.
    const std::map<std::string, std::string> elsewhere = {
        {"unitAddress", "10.0.0.9:8080"},
        {"wifiControl", "none"},
        {"fromaddr", "ann@example.org"},
        {"smtpServer", "mail.example"},
        {"smtpPort", "2525"},
        {"smtpCaFile", "/etc/ssl/company.pem"},
        {"mailRecipient", "office@example.org"},
        {"mapBase", "https://maps.example"},
        {"makerSite", "https://maker.example"},
        {"archiveDir", (dir.path() / "archive").string()},
        {"archiveKeep", "5"},
        {"gnssSource", "gpsd.example:3000"},
        {"gnssAverageSeconds", "30"},
        {"gnssTimeout", "120"},
        {"gnssMaxError", "5"},
        {"teamArchive", "postgresql://ann@office.example.org/depthsurvey"},
        {"teamUploadLimit", "30"},
    };
    const auto valueOf = [](const Settings& s, const ds::SettingInfo& info) {
        // A null text member is taken to mean smtpPort, which is held as a number; it is turned
        // into text so that all settings compare alike.
        return info.text ? s.*info.text : std::to_string(s.smtpPort);
    };
    std::string systemText = "[General]\n";
    for (const auto& [name, value] : elsewhere)
        systemText += name + "=" + value + "\n";
    // This file stays in place throughout the loop. An empty value that merely counted as absent
    // would let the system value show through and fail the comparison.
    writeSystemFile(systemText);
    for (const auto& info : ds::settingCatalogue()) {
        // Secrets are not read from settings files, so an empty line for one has no default to
        // return to.
        if (info.secret)
            continue;
        SCOPED_TRACE(info.name);
        ASSERT_EQ(elsewhere.count(info.name), 1u) << "a value to override";
        // If the system value equalled the default, the checks below would pass without the empty
        // value having any effect.
        ASSERT_NE(elsewhere.at(info.name), valueOf(builtIn, info));

        ds::test::writeFile(user, std::string("[General]\n") + info.name + "=\n");
        const auto fromFile = ds::loadSettings(lookup(env()));
        EXPECT_EQ(fromFile.problems, std::vector<std::string>{});
        EXPECT_TRUE(fromFile.settings.refused.empty());
        EXPECT_EQ(valueOf(fromFile.settings, info), valueOf(builtIn, info));

        // With the user file gone, the empty variable is the only thing left that can override the
        // system file.
        std::filesystem::remove(user);
        const auto fromEnvironment = ds::loadSettings(lookup(env({{info.environment, ""}})));
        EXPECT_EQ(fromEnvironment.problems, std::vector<std::string>{});
        EXPECT_TRUE(fromEnvironment.settings.refused.empty());
        EXPECT_EQ(valueOf(fromEnvironment.settings, info), valueOf(builtIn, info));
        EXPECT_NO_THROW(ds::requireUsable(fromEnvironment.settings, info.name));
    }
    EXPECT_EQ(builtIn.smtpPort, 587);
    EXPECT_EQ(builtIn.archiveDir, ds::defaultArchiveDir(lookup(env())));

    // The archive's limit reads the empty value as its default: keep every survey.
    ds::test::writeFile(user, "[General]\narchiveKeep=\n");
    // Zero is the count that stands for no limit, so the empty text must not be treated as a
    // malformed number.
    EXPECT_EQ(ds::archiveKeepCount(ds::loadSettings(lookup(env())).settings), 0);

    // So an empty value can be saved as well, and reads back as the default.
    ds::test::writeFile(user, "[General]\nsmtpPort=2525\n");
    // The existing smtpPort line is changed where it stands, and archiveKeep, which the file
    // lacks, is added after it. Both keep their key with nothing after the equals sign.
    ds::saveSettings({{"smtpPort", ""}, {"archiveKeep", ""}}, user.string());
    EXPECT_EQ(ds::test::readFile(user), "[General]\nsmtpPort=\narchiveKeep=\n");
    Settings assigned;
    assigned.smtpPort = 2525;
    ds::assignSetting(assigned, *ds::findSetting("smtpPort"), "");
    // An empty text must bring back 587 and not leave 2525 or turn into 0.
    EXPECT_EQ(assigned.smtpPort, 587);
}

TEST_F(SettingsTest, ABadPortIsRefusedAloneWhereverItComesFrom) {
    // 70000 is a whole number but lies above 65535, so the range is what fails here; "587a"
    // further down fails as a number.
    ds::test::writeFile(user, "[General]\nsmtpPort=70000\nsmtpServer=mail.example\n");
    auto loaded = ds::loadSettings(lookup(env()));
    const std::string inFile =
        "Setting smtpPort in " + user.string() + " must be a port number from 1 to 65535";
    EXPECT_EQ(loaded.problems, std::vector<std::string>{inFile});
    expectFailure([&] { ds::requireUsable(loaded.settings, "smtpPort"); }, inFile);
    EXPECT_EQ(loaded.settings.smtpServer, "mail.example");

    loaded = ds::loadSettings(lookup(
        env({{"DEPTHSURVEY_SMTP_PORT", "587a"}, {"DEPTHSURVEY_SMTP_SERVER", "env.example"}})));
    const std::string fromEnv =
        "Setting smtpPort from DEPTHSURVEY_SMTP_PORT must be a port number from 1 to 65535";
    // Both bad values are reported in source order, while refused keeps only the latest reason,
    // which requireUsable then gives.
    EXPECT_EQ(loaded.problems, (std::vector<std::string>{inFile, fromEnv}));
    expectFailure([&] { ds::requireUsable(loaded.settings, "smtpPort"); }, fromEnv);
    EXPECT_EQ(loaded.settings.smtpServer, "env.example");

    loaded = ds::loadSettings(lookup(env({{"DEPTHSURVEY_SMTP_PORT", "2525"}})));
    EXPECT_EQ(loaded.settings.smtpPort, 2525);
    // The file still holds 70000, but a usable value from a later source lifts the refusal.
    EXPECT_TRUE(loaded.settings.refused.empty());
}

// The refused text is kept beside the reason, so an editor can show it as it stood; a later
// source that is usable takes it away with the refusal.
TEST_F(SettingsTest, ARefusedValueKeepsItsTextWhenItCouldBeRead) {
    ds::test::writeFile(user, "[General]\nsmtpPort=70000\nmakerSite=a,b\n");
    auto loaded = ds::loadSettings(lookup(env()));
    EXPECT_EQ(loaded.settings.refused.count("smtpPort"), 1u);
    // The smtpPort text was read whole and only its value was bad, so it is kept. The unquoted
    // comma stopped makerSite from being read as one text, so it has a reason but no entry here.
    EXPECT_EQ(loaded.settings.refusedText,
              (std::map<std::string, std::string>{{"smtpPort", "70000"}}))
        << "a value that could not be read whole has no text to keep";
    EXPECT_EQ(loaded.settings.refused.count("makerSite"), 1u);

    loaded = ds::loadSettings(lookup(env({{"DEPTHSURVEY_SMTP_PORT", "2525"}})));
    // makerSite is still refused in this load, but it never had a text, so the map is empty once
    // smtpPort is usable.
    EXPECT_TRUE(loaded.settings.refusedText.empty());
    EXPECT_EQ(loaded.settings.smtpPort, 2525);
}

TEST(SettingKind, ValuesThatDoNotFitTheKindAreNamed) {
    struct Case {
        const char* setting;
        const char* value;
        std::string problem; // empty: fits
    };
    // The rows stand on both sides of the limits, such as 3600 and 3601 for gnssTimeout. An empty
    // value fits because it means the default, leading zeros are allowed, and choices are matched
    // with their exact case. Free text and folders are not examined further, so a folder that does
    // not exist still fits.
    const std::vector<Case> cases = {
        {"wifiControl", "networkmanager", ""},
        {"wifiControl", "none", ""},
        {"wifiControl", "", ""},
        {"wifiControl", "NetworkManager", "wifiControl must be one of networkmanager, none"},
        {"wifiControl", "nm", "wifiControl must be one of networkmanager, none"},
        {"smtpPort", "587", ""},
        {"smtpPort", "65536", "smtpPort must be a whole number from 1 to 65535"},
        {"smtpPort", "0", "smtpPort must be a whole number from 1 to 65535"},
        {"archiveKeep", "0", ""},
        {"archiveKeep", "007", ""},
        {"archiveKeep", "-5", "archiveKeep must be a whole number from 0 to 1000000000"},
        {"archiveKeep", "2.5", "archiveKeep must be a whole number from 0 to 1000000000"},
        {"archiveKeep", "many", "archiveKeep must be a whole number from 0 to 1000000000"},
        {"gnssTimeout", "3600", ""},
        {"gnssTimeout", "3601", "gnssTimeout must be a whole number from 1 to 3600"},
        {"teamUploadLimit", "0", "teamUploadLimit must be a whole number from 1 to 3600"},
        {"gnssAverageSeconds", "1", ""},
        {"fromaddr", "anything at all", ""},
        {"archiveDir", "/no/such/folder", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + "=" + c.value);
        const auto* info = ds::findSetting(c.setting);
        ASSERT_NE(info, nullptr);
        // An empty string is the answer for a value that fits, so one comparison covers both kinds
        // of row.
        EXPECT_EQ(ds::settingKindProblem(*info, c.value), c.problem);
    }
}

// The ranges in the catalogue agree with what the commands accept, so the dialog refuses no
// value that works and takes none that a command then refuses.
TEST(SettingKind, RangesAgreeWithTheCommandsChecks) {
    // archiveKeep takes 0 to 1000000000 and teamUploadLimit takes 1 to 3600. So "0" must work for
    // the first and fail for the second, "1" must work for both, and "-1" and "1000000001" for
    // neither.
    for (const char* value : {"-1", "0", "1", "1000000000", "1000000001"}) {
        SCOPED_TRACE(value);
        Settings settings;
        settings.archiveKeep = value;
        settings.teamUploadLimit = value;
        bool keepWorks = true;
        bool limitWorks = true;
        try {
            // Only CommandFailure counts as a refusal; an exception of another type leaves the
            // test and fails it.
            ds::archiveKeepCount(settings);
        } catch (const ds::CommandFailure&) {
            keepWorks = false;
        }
        try {
            ds::teamUploadLimitSeconds(settings);
        } catch (const ds::CommandFailure&) {
            limitWorks = false;
        }
        EXPECT_EQ(ds::settingKindProblem(*ds::findSetting("archiveKeep"), value).empty(),
                  keepWorks);
        EXPECT_EQ(ds::settingKindProblem(*ds::findSetting("teamUploadLimit"), value).empty(),
                  limitWorks);
    }
}

TEST_F(SettingsTest, LinesThatAreNoSettingAreReportedAndTheRestApplies) {
    ds::test::writeFile(user, "[General]\nsmtpServer=mail.example\nsmtpserver=typo.example\n"
                              "mailPassword=hunter22\nthis line has no equals sign\n"
                              "[Mail]\nfromaddr=ann@example.org\n");
    const auto loaded = ds::loadSettings(lookup(env()));
    const auto at = user.string() + " line ";
    EXPECT_EQ(loaded.problems,
              (std::vector<std::string>{
                  at + "3: unknown setting smtpserver (ignored)",
                  at + "4: mailPassword is ignored: secrets are kept in the keyring, never in a "
                       "file",
                  at + "5 is not key=value (ignored)",
                  at + "7: fromaddr in section [Mail] is not read: settings go in [General]"}));
    EXPECT_EQ(loaded.settings.smtpServer, "mail.example");
    EXPECT_TRUE(loaded.settings.mailPassword.empty());
    EXPECT_TRUE(loaded.settings.fromaddr.empty());
    // These lines are reported but block no setting: fromaddr is simply unset and can still come
    // from another source.
    EXPECT_TRUE(loaded.settings.refused.empty());
    // Messages may be shown or logged, so a secret found in the file must not be quoted in them.
    for (const auto& problem : loaded.problems)
        EXPECT_EQ(problem.find("hunter22"), std::string::npos);

    // A settings file that cannot be read is named; the system file still applies.
    std::filesystem::remove(user);
    // A folder under the file's name makes reading fail whatever rights the user running the test
    // has.
    std::filesystem::create_directory(user);
    writeSystemFile("[General]\nmapBase=https://maps.example\n");
    const auto unreadable = ds::loadSettings(lookup(env()));
    EXPECT_EQ(unreadable.problems, std::vector<std::string>{"Settings file " + user.string() +
                                                            " could not be read: it is a folder"});
    EXPECT_EQ(unreadable.settings.mapBase, "https://maps.example");
}

TEST_F(SettingsTest, SavingChangesOnlyTheGivenKeysAndNeverWritesSecrets) {
    // The file mixes a comment, two secrets, a refused value, an unknown key and a foreign
    // section, to show what a save does with each.
    const std::string before = "; kept comment\n[General]\nmailPassword=hunter22\n"
                               "makerSite=https://maker.example/a,b\nsmtpServer=old.example\n"
                               "customKey=kept\nunitKey=12345678\n\n[Other]\nx=y\n";
    ds::test::writeFile(user, before);
    // smtpServer is replaced on its own line. fromaddr is new, so it goes after the last line of
    // [General], ahead of the blank line and [Other]. Its quotes and comma make the writer enclose
    // it and escape the inner quotes.
    ds::saveSettings({{"smtpServer", "new.example"}, {"fromaddr", "\"Ann, Survey\" <a@x.org>"}},
                     user.string());
    // The mailPassword and unitKey lines are gone although the save did not name them; the
    // unquoted makerSite stays as it was typed.
    EXPECT_EQ(ds::test::readFile(user),
              "; kept comment\n[General]\nmakerSite=https://maker.example/a,b\n"
              "smtpServer=new.example\ncustomKey=kept\n"
              "fromaddr=\"\\\"Ann, Survey\\\" <a@x.org>\"\n\n[Other]\nx=y\n");
    const auto loaded = ds::loadSettings(lookup(env()));
    // Reading the value back proves that the quoting written by the save is the quoting that the
    // loader understands.
    EXPECT_EQ(loaded.settings.fromaddr, "\"Ann, Survey\" <a@x.org>");
    EXPECT_EQ(loaded.settings.refused.count("makerSite"), 1u) << "the refused text is kept";

    // Refusals leave the file exactly as it was.
    const auto saved = ds::test::readFile(user);
    // The line break in the last row would split the value into two lines of the file, so control
    // characters are refused.
    const std::vector<std::pair<std::map<std::string, std::string>, std::string>> refusals = {
        {{{"mailPassword", "s3cret"}}, "mailPassword is not a setting of the settings file"},
        {{{"smtpPort", "58x7"}}, "smtpPort must be a port number from 1 to 65535"},
        {{{"makerSite", "a\nb"}}, "makerSite holds a control character"},
    };
    for (const auto& [values, message] : refusals) {
        expectFailure([&] { ds::saveSettings(values, user.string()); }, message);
        // The check runs after each refusal, so values must be judged before the file is touched.
        EXPECT_EQ(ds::test::readFile(user), saved);
    }

    // What could not be read is not written over.
    const auto folder = dir.path() / "folder.ini";
    std::filesystem::create_directory(folder);
    // A save starts from the present content; if that cannot be read, going on would lose whatever
    // is there.
    expectFailure(
        [&] {
            ds::saveSettings({{"smtpServer", "x"}}, folder.string());
        },
        "Settings not saved: " + folder.string() + " could not be read: it is a folder");

    // A settings file reached through a link stays a link.
    const auto link = dir.path() / "link.ini";
    std::filesystem::create_symlink(user, link);
    // Putting a new file at the link's own path would turn the link into a plain file and leave
    // the real one unchanged, so the save must reach the target.
    ds::saveSettings({{"smtpServer", "linked.example"}}, link.string());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(ds::test::readFile(user).find("smtpServer=linked.example\n"), std::string::npos);

    // Nothing to change: no file is made.
    const auto fresh = dir.path() / "sub" / "fresh.ini";
    // The parent folder sub does not exist either. An empty save must not make it, while the next
    // save creates the folder, the file and the [General] header.
    ds::saveSettings({}, fresh.string());
    EXPECT_FALSE(std::filesystem::exists(fresh));
    ds::saveSettings({{"smtpPort", "2525"}}, fresh.string());
    EXPECT_EQ(ds::test::readFile(fresh), "[General]\nsmtpPort=2525\n");
}

// A file written on another system keeps its byte order mark and its CRLF line ends: a save
// changes the one line it sets and no other byte.
TEST_F(SettingsTest, SavingKeepsByteOrderMarkAndLineEnds) {
    // The literal is split after the mark because a hex escape takes in all the hex digits that
    // follow, and the f of fromaddr would be read as part of \xBF. The file has no [General]
    // header, so this also shows that keys before the first section count as general.
    ds::test::writeFile(user, "\xEF\xBB\xBF"
                              "fromaddr=ann@example.org\r\n"
                              "smtpServer=old.example\r\n; Zürich office\r\n\r\n"
                              "[Other]\r\nx=y\r\n");
    ds::saveSettings({{"smtpServer", "new.example"}}, user.string());
    // Even the changed line keeps its CRLF; a plain line feed there would leave the file with
    // mixed line ends.
    EXPECT_EQ(ds::test::readFile(user), "\xEF\xBB\xBF"
                                        "fromaddr=ann@example.org\r\n"
                                        "smtpServer=new.example\r\n; Zürich office\r\n\r\n"
                                        "[Other]\r\nx=y\r\n");
    const auto loaded = ds::loadSettings(lookup(env()));
    EXPECT_EQ(loaded.problems, std::vector<std::string>{});
    EXPECT_EQ(loaded.settings.fromaddr, "ann@example.org") << "the mark is no part of the key";
    EXPECT_EQ(loaded.settings.smtpServer, "new.example");
}

TEST_F(SettingsTest, MissingSettingSaysHowToSetIt) {
    // A Settings object that was never loaded has nothing in refused, so the message explains how
    // to set the value instead of why it was rejected.
    const Settings s;
    expectFailure(
        [&] { ds::requireSetting(s, &Settings::smtpServer); },
        "Setting smtpServer is not set (Ctrl+, in the window, or DEPTHSURVEY_SMTP_SERVER)");
    expectFailure([&] { ds::requireSetting(s, &Settings::mapBase); },
                  "Setting mapBase is not set (Ctrl+, in the window, or DEPTHSURVEY_MAP_BASE)");
}

TEST(Settings, FilePathFollowsXdgAndOverride) {
    // The override DEPTHSURVEY_SETTINGS is taken as the file itself. After it comes
    // XDG_CONFIG_HOME if absolute, then .config under HOME; the relative "rel" is passed over.
    EXPECT_EQ(ds::settingsFilePath(lookup({{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}})),
              "/x/depthsurvey/settings.ini");
    EXPECT_EQ(ds::settingsFilePath(lookup({{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/h"}})),
              "/h/.config/depthsurvey/settings.ini");
    EXPECT_EQ(ds::settingsFilePath(lookup({{"HOME", "/h"}})),
              "/h/.config/depthsurvey/settings.ini");
    EXPECT_EQ(ds::settingsFilePath(lookup({{"DEPTHSURVEY_SETTINGS", "/a.ini"}, {"HOME", "/h"}})),
              "/a.ini");
}

// The program reads its secrets once at start-up and then takes them out of its environment, so
// nothing it starts inherits them.
TEST(Settings, SecretsLeaveTheProcessEnvironmentButNotTheSnapshot) {
    // This changes the environment of the test process itself, because the withdrawal acts on the
    // real one. smtpServer's variable is the control: it is no secret and must survive.
    qputenv("DEPTHSURVEY_MAIL_PASSWORD", "env-Secret-1");
    qputenv("DEPTHSURVEY_UNIT_KEY", "env-Secret-2");
    qputenv("DEPTHSURVEY_SMTP_SERVER", "kept.example");
    // The snapshot must be taken before the withdrawal, since it is the only place the secrets can
    // be read from afterwards.
    const auto snapshot = ds::processEnvironment();
    ds::withdrawSecretsFromEnvironment();
    EXPECT_FALSE(qEnvironmentVariableIsSet("DEPTHSURVEY_MAIL_PASSWORD"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("DEPTHSURVEY_UNIT_KEY"));
    EXPECT_EQ(qgetenv("DEPTHSURVEY_SMTP_SERVER"), "kept.example");
    EXPECT_EQ(snapshot("DEPTHSURVEY_MAIL_PASSWORD"), "env-Secret-1");
    EXPECT_EQ(snapshot("DEPTHSURVEY_UNIT_KEY"), "env-Secret-2");
    // A fresh snapshot finds nothing, so the first one must hold copies and not look into the live
    // environment.
    EXPECT_EQ(ds::processEnvironment()("DEPTHSURVEY_MAIL_PASSWORD"), std::nullopt);
    // This variable is the only one of the three still set; left in place, it could reach later
    // tests in the same process.
    qunsetenv("DEPTHSURVEY_SMTP_SERVER");
}

} // namespace
