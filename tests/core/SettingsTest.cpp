#include "core/Settings.h"

#include "core/CommandFailure.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <map>

namespace {

using Env = std::map<std::string, std::string>;

ds::EnvironmentLookup lookup(const Env& env) {
    return [env](const char* name) -> std::optional<std::string> {
        if (auto it = env.find(name); it != env.end())
            return it->second;
        return std::nullopt;
    };
}

TEST(Settings, DefaultsWithoutFileOrEnvironment) {
    ds::test::TempDir dir;
    const auto s = ds::loadSettings(lookup({{"XDG_CONFIG_HOME", dir.path().string()}}));
    EXPECT_EQ(s.unitAddress, "192.168.4.1");
    EXPECT_EQ(s.smtpPort, 587);
    EXPECT_EQ(s.wifiControl, "networkmanager");
    EXPECT_EQ(s.mapBase, "https://www.google.com");
    EXPECT_TRUE(s.unitKey.empty());
    EXPECT_TRUE(s.smtpServer.empty());
}

TEST(Settings, FileThenEnvironmentLaterWins) {
    ds::test::TempDir dir;
    ds::test::writeFile(dir.path() / "s.ini",
                        "[General]\nunitAddress=10.0.0.9\nsmtpServer=mail.example\nsmtpPort=2525\n"
                        "mapBase=https://maps.example\n");
    const auto s =
        ds::loadSettings(lookup({{"DEPTHSURVEY_SETTINGS", (dir.path() / "s.ini").string()},
                                 {"DEPTHSURVEY_UNIT_ADDRESS", "127.0.0.1:8080"},
                                 {"DEPTHSURVEY_UNIT_KEY", "k3y-from-env"}}));
    EXPECT_EQ(s.unitAddress, "127.0.0.1:8080");
    EXPECT_EQ(s.smtpServer, "mail.example");
    EXPECT_EQ(s.smtpPort, 2525);
    EXPECT_EQ(s.mapBase, "https://maps.example");
    EXPECT_EQ(s.unitKey, "k3y-from-env");
}

TEST(Settings, SecretsAreNeverReadFromOrWrittenToTheFile) {
    ds::test::TempDir dir;
    const auto ini = dir.path() / "s.ini";
    ds::test::writeFile(ini, "[General]\nmailPassword=hunter22\nunitKey=12345678\n");
    const auto env = lookup({{"DEPTHSURVEY_SETTINGS", ini.string()}});
    auto s = ds::loadSettings(env);
    EXPECT_TRUE(s.mailPassword.empty());
    EXPECT_TRUE(s.unitKey.empty());

    s.mailPassword = "s3cret-pass";
    s.unitKey = "s3cret-key";
    s.fromaddr = "survey@example.org";
    ds::saveSettings(s, (dir.path() / "out.ini").string());
    const auto written = ds::test::readFile(dir.path() / "out.ini");
    EXPECT_NE(written.find("survey@example.org"), std::string::npos);
    EXPECT_EQ(written.find("s3cret"), std::string::npos);

    // Saving over a file that holds secrets typed in by hand takes them out.
    ds::saveSettings(s, ini.string());
    const auto cleaned = ds::test::readFile(ini);
    EXPECT_EQ(cleaned.find("hunter22"), std::string::npos);
    EXPECT_EQ(cleaned.find("12345678"), std::string::npos);
    EXPECT_NE(cleaned.find("survey@example.org"), std::string::npos);
}

TEST(Settings, BadPortAndMissingSettingAreClearFailures) {
    ds::test::TempDir dir;
    try {
        ds::loadSettings(
            lookup({{"XDG_CONFIG_HOME", dir.path().string()}, {"DEPTHSURVEY_SMTP_PORT", "587a"}}));
        FAIL() << "expected a failure";
    } catch (const ds::CommandFailure& e) {
        EXPECT_NE(std::string(e.what()).find("smtpPort"), std::string::npos);
    }
    const ds::Settings s;
    try {
        ds::requireSetting(s, &ds::Settings::smtpServer);
        FAIL() << "expected a failure";
    } catch (const ds::CommandFailure& e) {
        EXPECT_EQ(std::string(e.what()), "Setting smtpServer is not set (DEPTHSURVEY_SMTP_SERVER)");
    }
}

TEST(Settings, CommasInTheFileAreNeverLostSilently) {
    ds::test::TempDir dir;
    const auto ini = dir.path() / "s.ini";
    const auto env = lookup({{"DEPTHSURVEY_SETTINGS", ini.string()}});
    using ds::Settings;
    struct Case {
        const char* line;
        std::string Settings::*field;
        const char* expected; // null: a failure naming the setting
    };
    const Case cases[] = {
        {"mailRecipient=a@example.org, b@example.org", &Settings::mailRecipient, nullptr},
        {"makerSite=https://maker.example/a,b", &Settings::makerSite, nullptr},
        {"mailRecipient=\"a@example.org, b@example.org\"", &Settings::mailRecipient,
         "a@example.org, b@example.org"},
        {"makerSite=\"https://maker.example/a,b\"", &Settings::makerSite,
         "https://maker.example/a,b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ds::test::writeFile(ini, std::string("[General]\n") + c.line + "\n");
        if (c.expected) {
            EXPECT_EQ(ds::loadSettings(env).*c.field, c.expected);
            continue;
        }
        try {
            ds::loadSettings(env);
            ADD_FAILURE() << "expected a failure";
        } catch (const ds::CommandFailure& e) {
            const std::string name = std::string(c.line).substr(0, std::string(c.line).find('='));
            EXPECT_EQ(std::string(e.what()), "Setting " + name + " in " + ini.string() +
                                                 " holds a comma: enclose the value in double "
                                                 "quotes");
        }
    }

    // What the program saves reads back exactly, commas and quotes included.
    Settings saved;
    saved.fromaddr = "\"Ann, Survey\" <ann@example.org>";
    saved.mailRecipient = "a@example.org, b@example.org";
    ds::saveSettings(saved, ini.string());
    const auto loaded = ds::loadSettings(env);
    EXPECT_EQ(loaded.fromaddr, saved.fromaddr);
    EXPECT_EQ(loaded.mailRecipient, saved.mailRecipient);
}

TEST(Settings, FilePathFollowsXdgAndOverride) {
    EXPECT_EQ(ds::settingsFilePath(lookup({{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}})),
              "/x/depthsurvey/settings.ini");
    EXPECT_EQ(ds::settingsFilePath(lookup({{"HOME", "/h"}})),
              "/h/.config/depthsurvey/settings.ini");
    EXPECT_EQ(ds::settingsFilePath(lookup({{"DEPTHSURVEY_SETTINGS", "/a.ini"}, {"HOME", "/h"}})),
              "/a.ini");
}

} // namespace
