// Profile Scan through the window with the real NetworkManager client against a NetworkManager
// stand-in on a private bus: each scan joins the unit's network again, replacing its profile.
#include "app/SurveyApplication.h"
#include "core/RandomDraw.h"
#include "peers/LocalHttpServer.h"
#include "peers/NetworkManagerMock.h"
#include "platform/wifi/WifiControlFactory.h"
#include "support/Fakes.h"
#include "support/ScanWindow.h"
#include "support/TempDir.h"
#include "ui/FormWindow.h"
#include "ui/WindowCommands.h"

#include <QApplication>
#include <QDBusConnection>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// The application with the real Wi-Fi control chosen by the settings, and its window showing
// the Sensor Range 60 / Depth Range 300 example, ready for Profile Scan.
struct ScanningWindow {
    ScanningWindow(const ds::Settings& settings, std::unique_ptr<ds::Clock> clock)
        : survey(settings,
                 {std::make_unique<ds::SeededRandomDraw>(3),
                  std::move(clock),
                  std::make_unique<ds::test::NoBrowser>(),
                  &ds::makeWifiControl,
                  {}},
                 diagnostics),
          window(ds::windowCommands(survey, [this]() -> ds::FormWindow& { return window; })) {
        window.show();
        QTest::keyClicks(window.maX_field, "60");
        QTest::keyClicks(window.sem_field, "300");
    }
    std::ostringstream diagnostics;
    ds::SurveyApplication survey;
    ds::FormWindow window;
};

TEST(ProfileScanWithNetworkManager, EachScanJoinsAgainWithOneProfileLeft) {
    ds::test::TempDir dir;
    // Before anything in the process touches the system bus.
    ds::test::NetworkManagerMock networkManager(dir.path());
    networkManager.addWifiDevice("wlan0", "wlan0", 30);

    ds::test::LocalHttpServer unit;
    unit.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ready", "text/plain");
    });
    unit.start();

    auto settings = ds::test::scanSettings(unit.address(), dir.path() / "archive", "unit-pass-8");
    settings.wifiControl = "networkmanager";
    auto clockOwned = std::make_unique<ds::test::RecordingClock>();
    auto* clock = clockOwned.get();
    ScanningWindow scanning(settings, std::move(clockOwned));
    auto* window = &scanning.window;
    ds::test::FigureWindowCloser closer;

    for (int scan = 1; scan <= 2; ++scan) {
        QTest::mouseClick(window->scan, Qt::LeftButton);
        EXPECT_EQ(window->error->text(), "For any error message-see here") << "scan " << scan;
        EXPECT_EQ(networkManager.profiles().size(), 1u) << "scan " << scan;
    }
    const auto calls =
        networkManager.calledMethods(QDBusConnection::systemBus().baseService().toStdString());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Disconnect"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "AddConnectionUnsaved"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ActivateConnection"), 2);
    EXPECT_EQ(clock->waits, (std::vector<int>{1, 30, 1, 30}));
    EXPECT_EQ(ds::test::readFile("result.csv").substr(0, 45),
              "horizontal,vertical,Res,Latitude,Longitude\r\n1");
}

TEST(ProfileScanWithNetworkManager, WithoutNetworkManagerTheScanEndsWithTheCause) {
    // Runs after the test above in the same process: the stand-in is gone, so the client finds
    // no NetworkManager on the bus at all.
    ds::test::TempDir dir;
    const auto settings =
        ds::test::scanSettings("127.0.0.1:9", dir.path() / "archive", "unit-pass-8");
    ScanningWindow scanning(settings, std::make_unique<ds::test::RecordingClock>());
    auto* window = &scanning.window;
    QTest::mouseClick(window->scan, Qt::LeftButton);
    EXPECT_TRUE(window->error->text().startsWith(QLatin1String("Wi-Fi join failed")))
        << window->error->text().toStdString();
    EXPECT_EQ(ds::test::readFile("result.csv"), "horizontal,vertical,Res,Latitude,Longitude\r\n");
}

} // namespace
