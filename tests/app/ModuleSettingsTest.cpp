// Each module gets its settings from the whole Settings through one small function: a required
// setting carries its value or the very message the command stops with, under its own name.
#include "app/ModuleSettings.h"

#include "support/ExpectFailure.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

// Covers the three states of a required setting: set, refused while loading, and never set. Asking
// for the value of a refused one must fail with the stored reason, not with the general "is not
// set" message.
TEST(ModuleSettings, ARequiredSettingCarriesItsValueOrWhyThereIsNone) {
    ds::Settings settings;
    settings.mapBase = "https://maps.example";
    settings.refused["makerSite"] =
        "Setting makerSite in /x/settings.ini holds a control character";
    const auto report = ds::reportSettings(settings);
    EXPECT_EQ(report.mapBase.get(), "https://maps.example");
    EXPECT_EQ(report.mapBase.problem, "");
    ds::test::expectFailure([&] { report.makerSite.get(); },
                            "Setting makerSite in /x/settings.ini holds a control character");

    const auto unset = ds::mapSettings(ds::Settings{});
    ds::test::expectFailure(
        [&] { unset.mapBase.get(); },
        "Setting mapBase is not set (Ctrl+, in the window, or DEPTHSURVEY_MAP_BASE)");
}

// Every required field is filled from its own setting: a mix-up shows as another name.
TEST(ModuleSettings, EachRequiredFieldIsItsOwnSetting) {
    ds::Settings settings;
    // The functions hold settings by reference and build the module's settings anew on each call.
    // That is why the same field() reports a problem first and returns the value once the loop has
    // filled it in.
    const std::vector<std::pair<const char*, std::function<ds::RequiredSetting()>>> cases = {
        {"unitKey", [&] { return ds::unitSettings(settings).key; }},
        {"mapBase", [&] { return ds::reportSettings(settings).mapBase; }},
        {"makerSite", [&] { return ds::reportSettings(settings).makerSite; }},
        {"smtpServer", [&] { return ds::mailSettings(settings).server; }},
        {"fromaddr", [&] { return ds::mailSettings(settings).fromaddr; }},
        {"mailPassword", [&] { return ds::mailSettings(settings).password; }},
        {"mapBase", [&] { return ds::mapSettings(settings).mapBase; }},
    };
    for (const auto& [name, field] : cases) {
        SCOPED_TRACE(name);
        // rfind with position 0 can only match at the very start, so this is a "begins with" test;
        // the hint after "is not set" is left open.
        EXPECT_EQ(field().problem.rfind(std::string("Setting ") + name + " is not set", 0), 0u)
            << field().problem;
        // info->text is a pointer to a member of Settings, through which the loop writes by name.
        // Both pointers must be non-null before the next lines use them.
        const auto* info = ds::findSetting(name);
        ASSERT_TRUE(info && info->text);
        // Just one of the listed settings is filled at a time and it is emptied again at the end
        // of the round. A field fed from another setting would therefore still be unset here, and
        // mapBase, listed twice, starts empty both times.
        settings.*info->text = std::string("value of ") + name;
        EXPECT_EQ(field().get(), std::string("value of ") + name);
        (settings.*info->text).clear();
    }
    settings.unitAddress = "127.0.0.1:8080";
    settings.wifiControl = "none";
    settings.smtpPort = 2525;
    settings.smtpCaFile = "/etc/ca.pem";
    settings.mailRecipient = "ann@example.com";
    EXPECT_EQ(ds::unitSettings(settings).address, "127.0.0.1:8080");
    EXPECT_EQ(ds::wifiSettings(settings).control, "none");
    const auto mail = ds::mailSettings(settings);
    EXPECT_EQ(mail.port, 2525);
    EXPECT_EQ(mail.caFile, "/etc/ca.pem");
    EXPECT_EQ(mail.mailRecipient, "ann@example.com");
}

// The secrets are loaded into the settings themselves, and the browser is kept from exactly
// their variables.
TEST(ModuleSettings, SecretsAreTheCataloguesAndGoIntoTheSettings) {
    ds::Settings settings;
    std::set<std::string> names, variables;
    // Each entry's value points into settings, so text written through it must turn up in the
    // matching member below.
    for (const auto& secret : ds::secretSettings(settings)) {
        names.insert(secret.name);
        variables.insert(secret.environment);
        *secret.value = "from " + secret.name;
    }
    EXPECT_EQ(names, (std::set<std::string>{"mailPassword", "teamPassword", "unitKey"}));
    EXPECT_EQ(variables,
              (std::set<std::string>{"DEPTHSURVEY_MAIL_PASSWORD", "DEPTHSURVEY_TEAM_PASSWORD",
                                     "DEPTHSURVEY_UNIT_KEY"}));
    EXPECT_EQ(settings.mailPassword, "from mailPassword");
    EXPECT_EQ(settings.unitKey, "from unitKey");
    EXPECT_EQ(settings.teamPassword, "from teamPassword");
    // The browser's list is obtained without any Settings, so comparing it with the names gathered
    // above catches a secret that is in one list but not in the other.
    const auto withheld = ds::browserSettings().withheldVariables;
    EXPECT_EQ(std::set<std::string>(withheld.begin(), withheld.end()), variables);
}

} // namespace
