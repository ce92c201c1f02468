/*
 * Runs the map lookup against a recording browser and checks which address arrives, what
 * environment the browser sees and how failures are worded. Each lookup turns the settings into
 * map settings, joins the typed text to the map base and hands the result to a launcher. Tests
 * that expect a page set up the recorder before making the launcher, then read back what it
 * received.
 */
#include "sharing/MapLookup.h"

#include "app/ModuleSettings.h"
#include "core/CommandFailure.h"
#include "peers/RecordingBrowser.h"
#include "platform/browser/XdgOpenLauncher.h"
#include "support/ExpectFailure.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace {

using ds::test::RecordingBrowser;

TEST(MapLookup, OpensThePlacePageForTheTextAsTyped) {
    const std::string mapBase = "http://127.0.0.1:9";
    // The text must arrive unchanged: outer and double spaces stay, and empty text still opens the
    // bare place path. The last row mixes quotes, ";" and a command substitution that would create
    // a file "x" if a shell interpreted it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" Dedaz", "http://127.0.0.1:9/maps/place/ Dedaz"},
        {"", "http://127.0.0.1:9/maps/place/"},
        {"Dedaz  North ", "http://127.0.0.1:9/maps/place/Dedaz  North "},
        {"a&b;$(touch x)'\"", "http://127.0.0.1:9/maps/place/a&b;$(touch x)'\""},
    };
    for (const auto& [typed, expected] : cases) {
        SCOPED_TRACE("typed: [" + typed + "]");
        ds::test::TempDir work;
        RecordingBrowser browser(work.path());
        ds::Settings settings;
        settings.mapBase = mapBase;
        const auto launcher = ds::makeBrowserLauncher(ds::browserSettings());
        ASSERT_NO_THROW(ds::geoPoint(typed, ds::mapSettings(settings), *launcher));
        const auto urls = browser.received(1);
        // This stops the test before urls[0] is read from an empty list, and also catches a page
        // opened twice.
        ASSERT_EQ(urls.size(), 1u);
        EXPECT_EQ(urls[0], expected);
        EXPECT_FALSE(std::filesystem::exists(work.path() / "x")) << "the text reached a shell";
    }
}

// The browser runs whatever pages it is sent to: it must not inherit the program's secrets.
TEST(MapLookup, TheBrowserGetsNoSecrets) {
    ds::test::TempDir work;
    RecordingBrowser browser(work.path());
    ds::test::EnvironmentChange environment;
    // Two secrets and one ordinary setting go in together. The ordinary one must come through,
    // which shows that the variables are filtered and not that the environment was simply missing.
    environment.set("DEPTHSURVEY_MAIL_PASSWORD", "mail-Secret-71");
    environment.set("DEPTHSURVEY_UNIT_KEY", "unit-Secret-72");
    environment.set("DEPTHSURVEY_SMTP_SERVER", "plain-setting.example");
    ds::Settings settings;
    settings.mapBase = "http://127.0.0.1:9";
    const auto launcher = ds::makeBrowserLauncher(ds::browserSettings());
    ASSERT_NO_THROW(ds::geoPoint("Dedaz", ds::mapSettings(settings), *launcher));
    ASSERT_EQ(browser.received(1).size(), 1u);

    std::string dumped;
    // The recorder's environment files are found by their prefix and joined, so a secret in one of
    // them is enough to fail the test.
    for (const auto& entry : std::filesystem::directory_iterator(work.path()))
        if (entry.path().filename().string().rfind("environment.", 0) == 0)
            dumped += ds::test::readFile(entry.path());
    EXPECT_NE(dumped.find("DEPTHSURVEY_SMTP_SERVER=plain-setting.example"), std::string::npos)
        << "the recorder saw the environment";
    // Names and values are searched separately, so a secret passed on under another name is
    // noticed too.
    for (const char* secret :
         {"DEPTHSURVEY_MAIL_PASSWORD", "mail-Secret-71", "DEPTHSURVEY_UNIT_KEY", "unit-Secret-72"})
        EXPECT_EQ(dumped.find(secret), std::string::npos) << secret;
}

TEST(MapLookup, NoMapSiteIsBuiltIn) {
    // With default settings there is no map address to fall back on. The join adds "/maps/place/"
    // and leaves the leading space unencoded.
    EXPECT_TRUE(ds::Settings{}.mapBase.empty());
    EXPECT_EQ(ds::mapPlaceAddress("https://maps.example", " Dedaz"),
              "https://maps.example/maps/place/ Dedaz");
}

TEST(MapLookup, FailuresNameWhatToFix) {
    ds::Settings settings;
    settings.mapBase = "http://127.0.0.1:9";
    ds::XdgOpenLauncher missing(ds::browserSettings(), "/nonexistent/xdg-open");
    ds::test::expectFailure([&] { ds::geoPoint(" Dedaz", ds::mapSettings(settings), missing); },
                            "Geo-Location: no web browser could be started");
    // The launcher still points to a program that does not exist, so a message naming mapBase
    // shows that the empty setting is noticed before a browser start is tried.
    settings.mapBase.clear();
    ds::test::expectFailure([&] { ds::geoPoint(" Dedaz", ds::mapSettings(settings), missing); },
                            testing::HasSubstr("mapBase"));
}

} // namespace
