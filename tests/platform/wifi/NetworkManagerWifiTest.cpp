/*
 * Runs the Wi-Fi join against a mock NetworkManager on the system bus, with a local HTTP server in
 * the role of the unit, and checks the D-Bus calls, the waits between them and the texts that come
 * out. Tests first arrange devices and profiles on the mock, then mostly go through checkSensors,
 * which drives a UnitLink and hands back the failure text, if there is one. The mock is shared by
 * the whole suite and reset before each test, so devices have to be added inside the test itself.
 */
#include "platform/wifi/NetworkManagerWifi.h"

#include "app/ModuleSettings.h"
#include "core/CommandFailure.h"
#include "peers/LocalHttpServer.h"
#include "peers/NetworkManagerMock.h"
#include "support/ExpectFailure.h"
#include "support/Fakes.h"
#include "unit/UnitLink.h"

#include <QDBusConnection>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <stdlib.h>

namespace {

using ds::test::NetworkManagerMock;
using Methods = std::vector<std::string>;

// Used both as the passphrase the profile must carry and as the text that must not turn up in
// warnings.
const std::string kKey = "unit-pass-8";
const std::string kManager = "/org/freedesktop/NetworkManager";
const std::string kSettings = "/org/freedesktop/NetworkManager/Settings";
// NetworkManager's device state number for "disconnected"; the wired devices below are added with
// 100, "activated".
constexpr int kDisconnected = 30;

// The folder and the mock are static and live for the whole suite, while the other members are new
// for each test.
class NetworkManagerJoin : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp overwrites the six X characters in place, so the pattern must be a writable
        // string; afterwards it holds the path of the folder that was made.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "depthsurvey-nm-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        mock_ = std::make_unique<NetworkManagerMock>(folder_);
    }
    static void TearDownTestSuite() {
        // The mock goes first because it was given the folder that is removed next. With the
        // error_code overload a folder that cannot be removed raises no exception.
        mock_.reset();
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }

    void SetUp() override {
        mock().reset();
        // Each wait is noted together with the last method the mock had seen from this client. One
        // list thus proves the order of waits and calls, which two separate lists could not.
        clock.onWait = [this](int seconds) {
            const auto so_far = mock().calledMethods(client());
            waits.push_back("wait " + std::to_string(seconds) + " after " +
                            (so_far.empty() ? "nothing" : so_far.back()));
        };
        // This body comes back in the diagnostics, so finding it there shows that the probe
        // reached this server after the join.
        unit.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("Tolvane3D unit ready", "text/plain");
        });
        unit.start();
        settings.unitAddress = unit.address();
        settings.unitKey = kKey;
    }

    static NetworkManagerMock& mock() { return *mock_; }
    // The unique bus name of the connection the code under test uses.
    static std::string client() { return QDBusConnection::systemBus().baseService().toStdString(); }

    // Returns nothing on success and the message of a CommandFailure otherwise; other exceptions
    // escape and fail the test. Each call builds a new UnitLink, as a separate scan would, but the
    // clock and both streams are kept, so waits and warnings add up over repeated calls.
    std::optional<std::string> checkSensors() {
        ds::UnitLink link(ds::unitSettings(settings), wifi, clock, diagnostics, {}, {}, warnings);
        try {
            link.checkSensors();
            return std::nullopt;
        } catch (const ds::CommandFailure& failure) {
            return std::string(failure.what());
        }
    }

    static std::filesystem::path folder_;
    static std::unique_ptr<NetworkManagerMock> mock_;

    ds::NetworkManagerWifi wifi;
    ds::test::RecordingClock clock;
    // The waits with the call before each, as text; clock.waits holds the bare seconds.
    std::vector<std::string> waits;
    ds::test::LocalHttpServer unit;
    ds::Settings settings;
    std::ostringstream diagnostics;
    std::ostringstream warnings;
};

std::filesystem::path NetworkManagerJoin::folder_;
std::unique_ptr<NetworkManagerMock> NetworkManagerJoin::mock_;

TEST_F(NetworkManagerJoin, SendsTheUnitProfileAndActivatesItOnTheWirelessDevice) {
    // The wired device makes the join look at a device it must pass over, and it already counts as
    // activated.
    mock().addEthernetDevice("eth0", "eth0", 100);
    const std::string device = mock().addWifiDevice("wlan0", "wlan0", kDisconnected);

    EXPECT_EQ(checkSensors(), std::nullopt) << warnings.str();
    // Two devices cost one Get each to find the wireless one; the Get after Disconnect reads its
    // state. No profile exists yet, so ListConnections is followed by neither GetSettings nor
    // Delete.
    EXPECT_EQ(mock().calledMethods(client()),
              (Methods{"GetDevices", "Get", "Get", "Disconnect", "Get", "ListConnections",
                       "AddConnectionUnsaved", "ActivateConnection"}));
    // The first wait is noted while Disconnect is still the latest call, so the state is read only
    // after that second has passed.
    EXPECT_EQ(waits, (std::vector<std::string>{"wait 1 after Disconnect",
                                               "wait 30 after ActivateConnection"}));

    const auto added = mock().callsOf(kSettings, "AddConnectionUnsaved");
    ASSERT_EQ(added.size(), 1u);
    // The only argument is a map of sections, each of them a map of its own.
    const QVariantMap profile = added[0].value(0).toMap();
    const QVariantMap connection = profile.value("connection").toMap();
    EXPECT_EQ(connection.value("id").toString(), "Depth Survey unit link");
    EXPECT_EQ(connection.value("type").toString(), "802-11-wireless");
    // Compared as a QVariant, not through toBool: a missing key would also read as false there,
    // and this check must fail if the key is left out.
    EXPECT_EQ(connection.value("autoconnect"), QVariant(false));
    const QVariantMap wireless = profile.value("802-11-wireless").toMap();
    EXPECT_EQ(wireless.value("ssid").toByteArray(), QByteArray("Tolvane3D")); // no trailing NUL
    EXPECT_EQ(wireless.value("mode").toString(), "infrastructure");
    const QVariantMap security = profile.value("802-11-wireless-security").toMap();
    EXPECT_EQ(security.value("auth-alg").toString(), "open");
    EXPECT_EQ(security.value("key-mgmt").toString(), "wpa-psk");
    EXPECT_EQ(security.value("proto").toStringList(), QStringList{"rsn"});
    EXPECT_EQ(security.value("pairwise").toStringList(), QStringList{"ccmp"});
    EXPECT_EQ(security.value("group").toStringList(), QStringList{"ccmp"});
    EXPECT_EQ(security.value("psk").toString().toStdString(), kKey);

    const auto profiles = mock().profiles();
    ASSERT_EQ(profiles.size(), 1u);
    const auto activations = mock().callsOf(kManager, "ActivateConnection");
    ASSERT_EQ(activations.size(), 1u);
    // The activation must name the very profile that was just added and the wireless device, not
    // eth0. The third argument "/" is the D-Bus way to name no object, which leaves the choice of
    // access point to NetworkManager.
    EXPECT_EQ(activations[0].value(0).toString().toStdString(), profiles[0]);
    EXPECT_EQ(activations[0].value(1).toString().toStdString(), device);
    EXPECT_EQ(activations[0].value(2).toString(), "/");

    EXPECT_EQ(wifi.status(device), "activated");
    EXPECT_EQ(diagnostics.str(), "the value of n is:  b'Tolvane3D unit ready'\n");
    EXPECT_EQ(warnings.str(), "");
}

TEST_F(NetworkManagerJoin, RepeatedJoinsReplaceOurProfileAndLeaveOthersAlone) {
    mock().addWifiDevice("wlan0", "wlan0", kDisconnected);
    // A profile that is not ours, there before the first join. It must stay at the front of the
    // list through all three joins.
    const std::string home = mock().addForeignProfile("Home");

    for (int scan = 1; scan <= 3; ++scan) {
        SCOPED_TRACE(scan);
        EXPECT_EQ(checkSensors(), std::nullopt) << warnings.str();
        const auto profiles = mock().profiles();
        // Two after every scan, Home and the current unit profile; without the deletion the third
        // scan would leave four.
        ASSERT_EQ(profiles.size(), 2u);
        EXPECT_EQ(profiles[0], home);
        // The mock is not reset between scans, so its record grows by one added profile each time.
        EXPECT_EQ(mock().callsOf(kSettings, "AddConnectionUnsaved").size(),
                  static_cast<size_t>(scan));
    }
    // The first join finds only Home; each later one also finds and deletes its predecessor.
    EXPECT_EQ(mock().calledMethods(client()),
              (Methods{"GetDevices",           "Get",
                       "Disconnect",           "Get",
                       "ListConnections",      "GetSettings",
                       "AddConnectionUnsaved", "ActivateConnection",
                       "GetDevices",           "Get",
                       "Disconnect",           "Get",
                       "ListConnections",      "GetSettings",
                       "GetSettings",          "Delete",
                       "AddConnectionUnsaved", "ActivateConnection",
                       "GetDevices",           "Get",
                       "Disconnect",           "Get",
                       "ListConnections",      "GetSettings",
                       "GetSettings",          "Delete",
                       "AddConnectionUnsaved", "ActivateConnection"}));
    EXPECT_EQ(clock.waits, (std::vector<int>{1, 30, 1, 30, 1, 30}));
}

TEST_F(NetworkManagerJoin, RefusedActivationStillWaitsAndProbes) {
    mock().addWifiDevice("wlan0", "wlan0", kDisconnected);
    // Replaces the mock's method with one that raises an error; "ooo" and "o" are the D-Bus
    // signatures, three object paths in and one out. The refusal becomes a warning only: the 30
    // seconds are still waited, and the probe still gets its answer, so the scan succeeds.
    mock().addMethod(kManager, "org.freedesktop.NetworkManager", "ActivateConnection", "ooo", "o",
                     "raise dbus.exceptions.DBusException('No network with SSID Tolvane3D found',"
                     " name='org.freedesktop.NetworkManager.UnknownConnection')");
    EXPECT_EQ(checkSensors(), std::nullopt);
    EXPECT_EQ(waits, (std::vector<std::string>{"wait 1 after Disconnect",
                                               "wait 30 after ActivateConnection"}));
    EXPECT_EQ(diagnostics.str(), "the value of n is:  b'Tolvane3D unit ready'\n");
    EXPECT_NE(warnings.str().find("could not activate the unit profile (No network with SSID "
                                  "Tolvane3D found)"),
              std::string::npos)
        << warnings.str();
}

TEST_F(NetworkManagerJoin, StateOtherThanDisconnectedIsNotedAndTheJoinGoesOn) {
    const std::string device = mock().addWifiDevice("wlan0", "wlan0", kDisconnected);
    // This Disconnect leaves the device in state 120 instead of 30. The warning must give the
    // state as the word "failed", and the join goes on through both waits.
    mock().addMethod(device, NetworkManagerMock::kDeviceInterface, "Disconnect", "", "",
                     "self.props['org.freedesktop.NetworkManager.Device']['State'] = "
                     "dbus.UInt32(120)");
    EXPECT_EQ(checkSensors(), std::nullopt);
    EXPECT_NE(warnings.str().find("the wireless device is failed"), std::string::npos)
        << warnings.str();
    EXPECT_EQ(clock.waits, (std::vector<int>{1, 30}));
}

// The expected waits tell how far each join got: an empty list means it ended before the pause
// that follows Disconnect, and {1} means it passed that pause but never came to the activation.
TEST_F(NetworkManagerJoin, FailuresBeforeTheActivationEndTheScan) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string failure;
        std::vector<int> waits;
    };
    const std::vector<Case> cases = {
        {"only a wired device",
         [] { mock().addEthernetDevice("eth0", "eth0", 100); },
         "Wi-Fi join failed: no wireless device found",
         {}},
        {"disconnect refused",
         [] {
             const auto device = mock().addWifiDevice("wlan0", "wlan0", kDisconnected);
             mock().addMethod(device, NetworkManagerMock::kDeviceInterface, "Disconnect", "", "",
                              "raise dbus.exceptions.DBusException('Not allowed',"
                              " name='org.freedesktop.NetworkManager.PermissionDenied')");
         },
         "Wi-Fi join failed: NetworkManager could not disconnect the wireless device (Not "
         "allowed)",
         {}},
        {"profile refused, passphrase echoed",
         [] {
             // The mock puts the passphrase it received into its error text, so the failure must
             // show *** in its place.
             mock().addWifiDevice("wlan0", "wlan0", kDisconnected);
             mock().addMethod(kSettings, "org.freedesktop.NetworkManager.Settings",
                              "AddConnectionUnsaved", "a{sa{sv}}", "o",
                              "raise dbus.exceptions.DBusException('bad psk ' + "
                              "str(args[0]['802-11-wireless-security']['psk']),"
                              " name='org.freedesktop.NetworkManager.Settings.InvalidProperty')");
         },
         "Wi-Fi join failed: NetworkManager could not add the unit profile (bad psk ***)",
         {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp ran once for the whole test, so the loop itself has to clear the devices, the
        // replaced methods and the recorded seconds of the case before.
        mock().reset();
        clock.waits.clear();
        c.arrange();
        EXPECT_EQ(checkSensors(), c.failure);
        EXPECT_EQ(clock.waits, c.waits);
        // The stream is not cleared between cases, so output from an earlier one would show here
        // too.
        EXPECT_EQ(diagnostics.str(), "") << "no probe";
        EXPECT_EQ(warnings.str().find(kKey), std::string::npos);
    }
}

TEST_F(NetworkManagerJoin, NetworkManagerNotRunning) {
    // The mock belongs to the whole suite, so the service must be started again before the test
    // ends, or the tests that run later would find no NetworkManager.
    mock().stopService();
    ds::test::expectFailure([&] { wifi.wirelessInterfaces(); },
                            "Wi-Fi join failed: NetworkManager is not running");
    mock().startService();
}

} // namespace
