/*
 * Runs the unit link's sensor check against a fake Wi-Fi control, a recording clock and a local
 * HTTP server that plays the unit. The three append to one shared event list, so a test compares
 * the whole course of a check, Wi-Fi steps, waits and probe, as one ordered sequence. The
 * fixture's helper builds a fresh link for each check and hands back the failure text, or nothing
 * on success, while the diagnostics and warnings streams keep growing over the checks of one test.
 * The last test needs no fixture and covers how the wifiControl setting selects an implementation.
 */
#include "unit/UnitLink.h"

#include "app/ModuleSettings.h"
#include "core/CommandFailure.h"
#include "peers/LocalHttpServer.h"
#include "platform/wifi/NoWifiControl.h"
#include "platform/wifi/WifiControlFactory.h"
#include "support/ExpectFailure.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

const std::string kKey = "k3y-0f-unit";

using ds::test::FakeWifi;

class UnitLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock.onWait = [this](int seconds) { events.push_back("wait " + std::to_string(seconds)); };
        unit.server().Get("/", [this](const httplib::Request&, httplib::Response& response) {
            // The handler runs on a thread of the server, not on the test's, so its pushes are
            // serialised here.
            const std::lock_guard<std::mutex> lock(guard);
            events.push_back("probe");
            response.status = unitStatus;
            response.set_content("Tolvane3D unit ready", "text/plain");
        });
        unit.start();
        settings.unitAddress = unit.address();
        settings.unitKey = kKey;
    }

    // Returns nullopt when the check succeeds and the message when it throws a CommandFailure.
    // Another exception type passes through and fails the test by itself.
    std::optional<std::string> checkSensors(ds::WifiControl& control) {
        ds::UnitLink link(ds::unitSettings(settings), control, clock, diagnostics, {}, {},
                          warnings);
        try {
            link.checkSensors();
            return std::nullopt;
        } catch (const ds::CommandFailure& failure) {
            return std::string(failure.what());
        }
    }

    // Tests address these entries by position: 5 is the connect, 6 the long wait, 7 the probe. A
    // step added or removed here shifts those indexes. The key entry shows the setting's name, not
    // the passphrase.
    const Events fullJoin = {
        "interfaces",
        "disconnect wlan0",
        "wait 1",
        "status wlan0",
        "add wlan0 ssid=Tolvane3D auth=open km=wpa-psk; cipher=ccmp key=unitKey",
        "connect wlan0 profile-1",
        "wait 30",
        "probe"};

    std::mutex guard;
    Events events;
    ds::test::RecordingClock clock;
    ds::test::LocalHttpServer unit;
    // Read by the handler at request time, so a test can change it between two checks without
    // restarting the server.
    int unitStatus = 200;
    ds::Settings settings;
    std::ostringstream diagnostics;
    std::ostringstream warnings;
};

TEST_F(UnitLinkTest, JoinsTheFirstWirelessInterfaceThenProbes) {
    FakeWifi wifi(events, kKey);
    EXPECT_EQ(checkSensors(wifi), std::nullopt);
    EXPECT_EQ(events, fullJoin);
    EXPECT_EQ(diagnostics.str(), "the value of n is:  b'Tolvane3D unit ready'\n");
    EXPECT_EQ(warnings.str(), "");
}

TEST_F(UnitLinkTest, EveryScanJoinsAgain) {
    FakeWifi wifi(events, kKey);
    EXPECT_EQ(checkSensors(wifi), std::nullopt);
    EXPECT_EQ(checkSensors(wifi), std::nullopt);
    Events twice = fullJoin;
    twice.insert(twice.end(), fullJoin.begin(), fullJoin.end());
    // The second run starts at index 8, so its connect step is 8 + 5 = 13. It is the one entry
    // that differs: the second join activates a profile of its own.
    twice[13] = "connect wlan0 profile-2";
    EXPECT_EQ(events, twice);
}

// A refused activation is only a warning. The probe decides the result: 200 still succeeds, 503
// gives the connection error.
TEST_F(UnitLinkTest, RefusedActivationStillWaitsAndProbes) {
    FakeWifi wifi(events, kKey);
    wifi.refuseConnect = true;
    for (const int status : {200, 503}) {
        SCOPED_TRACE(status);
        events.clear();
        unitStatus = status;
        const auto failure = checkSensors(wifi);
        EXPECT_EQ(failure, status == 200
                               ? std::nullopt
                               : std::optional<std::string>("Connection Error-Check Units"));
        // Fatal on a mismatch, because the next lines index into the list.
        ASSERT_EQ(events.size(), fullJoin.size());
        EXPECT_EQ(events[6], "wait 30");
        EXPECT_EQ(events[7], "probe");
        EXPECT_NE(warnings.str().find("could not activate the unit profile"), std::string::npos);
    }
}

TEST_F(UnitLinkTest, UnexpectedStateAfterDisconnectIsNotedAndTheJoinGoesOn) {
    FakeWifi wifi(events, kKey);
    wifi.state = "deactivating";
    EXPECT_EQ(checkSensors(wifi), std::nullopt);
    EXPECT_EQ(events, fullJoin);
    EXPECT_NE(warnings.str().find("deactivating"), std::string::npos);
}

TEST_F(UnitLinkTest, JoinFailuresEndTheScanBeforeAnyWaitOrProbe) {
    struct Case {
        const char* name;
        std::function<void(FakeWifi&, ds::Settings&)> arrange;
        // When empty, the test compares just the start of the message.
        std::string failure;
        Events events;
    };
    const std::vector<Case> cases = {
        {"no unitKey",
         [](FakeWifi&, ds::Settings& s) { s.unitKey.clear(); },
         "Setting unitKey is not set (Ctrl+, in the window, or DEPTHSURVEY_UNIT_KEY)",
         {}},
        {"no wireless device",
         [](FakeWifi& w, ds::Settings&) { w.interfaces.clear(); },
         "Wi-Fi join failed: no wireless device found",
         {"interfaces"}},
        {"disconnect refused",
         [](FakeWifi& w, ds::Settings&) { w.refuseDisconnect = true; },
         "Wi-Fi join failed: disconnect refused",
         {"interfaces", "disconnect wlan0"}},
        {"address with a path",
         [](FakeWifi&, ds::Settings& s) { s.unitAddress += "/admin"; },
         "",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        FakeWifi wifi(events, kKey);
        // The case edits the fixture's own settings, which the helper reads, so they are put back
        // after the checks. The fake is new in each round, which keeps a refusal flag from leaking
        // into the next case.
        ds::Settings saved = settings;
        c.arrange(wifi, settings);
        const auto failure = checkSensors(wifi);
        ASSERT_TRUE(failure.has_value());
        if (!c.failure.empty()) {
            EXPECT_EQ(*failure, c.failure);
        } else {
            // A search from the back that may start no later than position 0 can match only at 0,
            // so this is a prefix test.
            EXPECT_EQ(failure->rfind("Setting unitAddress must be host or host:port", 0), 0u)
                << *failure;
        }
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(diagnostics.str(), "");
        settings = saved;
    }
}

TEST_F(UnitLinkTest, WithoutWifiControlOnlyTheProbeRuns) {
    settings.unitKey.clear(); // not needed when nothing is joined
    ds::NoWifiControl none;
    EXPECT_EQ(checkSensors(none), std::nullopt);
    EXPECT_EQ(events, Events{"probe"});
    EXPECT_TRUE(clock.waits.empty());
}

// Refusing the connect and answering 500 makes the link take both of its complaining paths, so the
// warnings and the failure text have content in which the key could show up.
TEST_F(UnitLinkTest, PassphraseNeverAppearsInOutput) {
    FakeWifi wifi(events, kKey);
    wifi.refuseConnect = true;
    unitStatus = 500;
    const auto failure = checkSensors(wifi);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->find(kKey), std::string::npos);
    EXPECT_EQ(diagnostics.str().find(kKey), std::string::npos);
    EXPECT_EQ(warnings.str().find(kKey), std::string::npos);
}

TEST(WifiControlFactory, ChoosesBySetting) {
    ds::Settings settings;
    settings.wifiControl = "none";
    EXPECT_FALSE(ds::makeWifiControl(ds::wifiSettings(settings))->joinsNetworks());
    settings.wifiControl = "networkmanager";
    EXPECT_TRUE(ds::makeWifiControl(ds::wifiSettings(settings))->joinsNetworks());
    settings.wifiControl = "iwd";
    ds::test::expectFailure([&] { ds::makeWifiControl(ds::wifiSettings(settings)); },
                            "Setting wifiControl must be networkmanager or none, not \"iwd\"");
}

} // namespace
