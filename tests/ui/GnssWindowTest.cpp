// Position from GNSS in the window, against gpsd fed by gpsfake: Ctrl+G and the form's menu,
// the countdown in the status label, Esc, and failures that leave the entries alone.
#include "app/SurveyApplication.h"
#include "core/RandomDraw.h"
#include "figures/ProfileFigures.h"
#include "peers/GpsFake.h"
#include "peers/SmtpServer.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "ui/FormWindow.h"
#include "ui/WindowCommands.h"

#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using ds::test::GpsFake;

std::filesystem::path logPath(const std::string& name) {
    return std::filesystem::path(DS_SOURCE_DIR) / "tests/platform/gnss/logs" / name;
}

class GnssWindowTest : public ::testing::Test {
protected:
    void startWith(const std::string& gnssSource) {
        ds::Settings settings;
        settings.gnssSource = gnssSource;
        settings.wifiControl = "none";
        settings.archiveDir = (dir.path() / "archive").string();
        survey = std::make_unique<ds::SurveyApplication>(
            settings,
            ds::SurveyApplication::Services{std::make_unique<ds::SeededRandomDraw>(3),
                                            std::make_unique<ds::test::RecordingClock>(),
                                            std::make_unique<ds::test::NoBrowser>(),
                                            {},
                                            ds::windowKeepAlive([this] { return window.get(); })},
            diagnostics);
        window = std::make_unique<ds::FormWindow>(
            ds::windowCommands(*survey, [this]() -> ds::FormWindow& { return *window; }));
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->form_no_field->setText("1.5");
        window->contact_no_field->setText("2.5");
    }

    // Every text the status label showed while `press` ran, and once it returned.
    std::vector<std::string> watchStatus(const std::function<void()>& press,
                                         const std::function<void(const std::string&)>& seen = {}) {
        std::vector<std::string> shown;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            const auto text = window->error->text().toStdString();
            if (shown.empty() || shown.back() != text)
                shown.push_back(text);
            if (seen)
                seen(text);
        });
        sampler.start(20);
        press();
        sampler.stop();
        shown.push_back(window->error->text().toStdString());
        return shown;
    }

    void clickMenuItem(const QString& text) {
        QMenu* menu = window->backgroundMenu();
        menu->popup(window->mapToGlobal(QPoint(5, 5)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        for (QAction* action : menu->actions())
            if (action->text() == text) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        FAIL() << "no menu item " << text.toStdString();
    }

    ds::test::TempDir dir;
    std::ostringstream diagnostics;
    std::unique_ptr<ds::SurveyApplication> survey;
    std::unique_ptr<ds::FormWindow> window;
};

TEST_F(GnssWindowTest, CtrlGWritesTheAveragedPositionAfterTheCountdown) {
    const auto log = logPath("good_3d.nmea");
    const auto mean = ds::test::meanOfLog(log);
    GpsFake gpsd(log, GpsFake::Replay::Once);
    startWith(gpsd.address());
    const auto shown =
        watchStatus([&] { QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier); });

    char latitude[32], longitude[32];
    std::snprintf(latitude, sizeof latitude, "%.7f", mean.latitude);
    std::snprintf(longitude, sizeof longitude, "%.7f", mean.longitude);
    EXPECT_EQ(window->form_no_field->text().toStdString(), latitude);
    EXPECT_EQ(window->contact_no_field->text().toStdString(), longitude);
    EXPECT_EQ(shown.back(), "GNSS: 9 satellites, \u00b110 m, 10 fixes averaged");
    // The countdown painted while the window waited.
    EXPECT_THAT(shown, testing::Contains(testing::MatchesRegex(
                           "GNSS: 9 satellites, \u00b110 m, [0-9]+ s\u2026")));
    // The entries stay editable.
    EXPECT_FALSE(window->form_no_field->isReadOnly());
}

TEST_F(GnssWindowTest, FailuresAndEscLeaveTheEntriesAlone) {
    // No gpsd at the address: one line, through the menu.
    const auto absent = "127.0.0.1:" + std::to_string(ds::test::unusedLoopbackPort());
    startWith(absent);
    clickMenuItem(QStringLiteral("Position from GNSS\tCtrl+G"));
    EXPECT_EQ(window->error->text().toStdString(),
              "No GNSS receiver: gpsd not reachable at " + absent);
    EXPECT_EQ(window->form_no_field->text(), QStringLiteral("1.5"));
    EXPECT_EQ(window->contact_no_field->text(), QStringLiteral("2.5"));

    // A receiver without a fix: Esc while the window waits ends the wait.
    GpsFake gpsd(logPath("no_fix.nmea"), GpsFake::Replay::Repeat);
    survey->settings().gnssSource = gpsd.address();
    bool escaped = false;
    const auto shown =
        watchStatus([&] { QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier); },
                    [&](const std::string& text) {
                        if (!escaped && text.rfind("GNSS: waiting for a 3-D fix", 0) == 0) {
                            escaped = true;
                            QTest::keyClick(window.get(), Qt::Key_Escape);
                        }
                    });
    EXPECT_TRUE(escaped);
    EXPECT_EQ(shown.back(), "Position from GNSS cancelled");
    EXPECT_EQ(window->form_no_field->text(), QStringLiteral("1.5"));
    EXPECT_EQ(window->contact_no_field->text(), QStringLiteral("2.5"));
}

} // namespace
