// Position from GNSS in the window, against gpsd fed by gpsfake: Ctrl+G and the form's menu,
// the countdown in the status label, Esc, and failures that leave the entries alone.
#include "app/SurveyApplication.h"
#include "core/CommandAbandoned.h"
#include "core/CommandFailure.h"
#include "core/RandomDraw.h"
#include "figures/ProfileFigures.h"
#include "peers/GpsFake.h"
#include "peers/SmtpServer.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "ui/FormWindow.h"
#include "ui/GnssWindowCommand.h"
#include "ui/WindowCommands.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace {

using ds::test::GpsFake;

// Runs the position command from key press to result in a real form window while a recorded
// receiver log is replayed, and checks the two position fields and the status label. The fixture
// builds the application and then the window through startWith, which has to run before a test
// touches either. The key press returns only once the command has ended, so status texts are
// sampled, and stops are made, from timer callbacks that fire inside that wait. The stop test also
// counts this process's sockets to the replay's port, so a connection left open shows.
std::filesystem::path logPath(const std::string& name) {
    return std::filesystem::path(DS_SOURCE_DIR) / "tests/platform/gnss/logs" / name;
}

class GnssWindowTest : public ::testing::Test {
protected:
    // Can be called again within a test, but the caller resets `window` first: assigning `survey`
    // destroys the old application, on which the old window's commands were built.
    void startWith(const std::string& gnssSource) {
        ds::Settings settings;
        settings.gnssSource = gnssSource;
        settings.wifiControl = "none";
        settings.archiveDir = (dir.path() / "archive").string();
        // The application is built before the window, so the keep-alive gets a lambda that reads
        // `window` when called. It yields null once the form is destroyed.
        survey = std::make_unique<ds::SurveyApplication>(
            settings,
            ds::SurveyApplication::Services{std::make_unique<ds::SeededRandomDraw>(3),
                                            std::make_unique<ds::test::RecordingClock>(),
                                            std::make_unique<ds::test::NoBrowser>(),
                                            {},
                                            ds::windowKeepAlive([this] { return window.get(); })},
            diagnostics);
        // The commands want the form they belong to, which does not exist yet while they are being
        // made. The lambda defers that lookup until a command runs.
        window = std::make_unique<ds::FormWindow>(
            ds::windowCommands(*survey, [this]() -> ds::FormWindow& { return *window; }));
        window->show();
        window->activateWindow();
        // Qt matches a window's shortcuts only while that window is active, so no key is sent
        // before this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Two different known values, so a test can tell untouched entries from overwritten or
        // swapped ones.
        window->form_no_field->setText("1.5");
        window->contact_no_field->setText("2.5");
    }

    // Every text the status label showed while `press` ran, and once it returned.
    std::vector<std::string> watchStatus(const std::function<void()>& press,
                                         const std::function<void(const std::string&)>& seen = {}) {
        std::vector<std::string> shown;
        // Ticks only while `press` runs an event loop, which the command does as it waits.
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            const auto text = window->error->text().toStdString();
            // Drops repeats in a row only: samples A, A, B, A are kept as A, B, A.
            if (shown.empty() || shown.back() != text)
                shown.push_back(text);
            // Called at every tick, even for an unchanged text, so a callback that must act once
            // keeps its own flag.
            if (seen)
                seen(text);
        });
        sampler.start(20);
        press();
        sampler.stop();
        // Added without the repeat check, so the list is never empty and back() is the text left
        // after `press` returned.
        shown.push_back(window->error->text().toStdString());
        return shown;
    }

    // Finds the action by its full text, including the tab and the shortcut shown after it, and
    // clicks the middle of its rectangle. Reaching the end of the loop fails the test.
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

    // Members are destroyed in reverse order: the window goes before the application its commands
    // use, and the application before its diagnostics stream and the directory that holds its
    // archive.
    ds::test::TempDir dir;
    std::ostringstream diagnostics;
    std::unique_ptr<ds::SurveyApplication> survey;
    std::unique_ptr<ds::FormWindow> window;
};

TEST_F(GnssWindowTest, CtrlGWritesTheAveragedPositionAfterTheCountdown) {
    const auto log = logPath("good_3d.nmea");
    // The expected position is worked out from the same log that is replayed, so no coordinates
    // are written into the test.
    const auto mean = ds::test::meanOfLog(log);
    GpsFake gpsd(log, GpsFake::Replay::Once);
    startWith(gpsd.address());
    const auto shown =
        watchStatus([&] { QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier); });

    char latitude[32], longitude[32];
    // Fields are compared as text, so the digits count too: 1.5 would have to read 1.5000000.
    std::snprintf(latitude, sizeof latitude, "%.7f", mean.latitude);
    std::snprintf(longitude, sizeof longitude, "%.7f", mean.longitude);
    // Latitude goes to form_no_field and longitude to contact_no_field.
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
    // Changed in the running application, with no new startWith: the next command has to pick up
    // the new address.
    survey->settings().gnssSource = gpsd.address();
    bool escaped = false;
    const auto shown =
        watchStatus([&] { QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier); },
                    [&](const std::string& text) {
                        if (!escaped && text.rfind("GNSS: waiting for a 3-D fix", 0) == 0) {
                            // Set before the key is sent, so a tick that fires while Esc is being
                            // handled cannot send it again.
                            escaped = true;
                            QTest::keyClick(window.get(), Qt::Key_Escape);
                        }
                    });
    // Shows that the wait was really reached and that Esc ended it, not some earlier failure.
    EXPECT_TRUE(escaped);
    EXPECT_EQ(shown.back(), "Position from GNSS cancelled");
    EXPECT_EQ(window->form_no_field->text(), QStringLiteral("1.5"));
    EXPECT_EQ(window->contact_no_field->text(), QStringLiteral("2.5"));
}

} // namespace

namespace {

// This process's open TCP connections to 127.0.0.1:port, from the kernel's tables: a socket
// counts when one of our file descriptors holds it.
int connectionsTo(int port) {
    std::set<std::string> ours;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // With an error code, a descriptor that is gone by the time its link is read is skipped
        // and does not throw.
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error).string();
        // A link reads like socket:[12345], 14 characters. Skipping 8 and taking 14 - 9 = 5 leaves
        // the inode 12345.
        if (!error && target.rfind("socket:[", 0) == 0)
            ours.insert(target.substr(8, target.size() - 9));
    }
    char remote[32];
    std::snprintf(remote, sizeof remote, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the header
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, peer, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> peer >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        // Matching the remote column leaves out the server's end, which has the port in its local
        // column. The inode check leaves out other processes' clients.
        if (peer == remote && ours.count(inode))
            ++count;
    }
    return count;
}

// The whole text must match, up to the seconds and the ellipsis, so neither the wait for a fix nor
// the final "fixes averaged" line counts.
bool averaging(const std::string& status) {
    static const std::regex countdown("GNSS: [0-9]+ satellites, .* [0-9]+ s\u2026");
    return std::regex_match(status, countdown);
}

} // namespace

// Esc, closing the form, or the form destroyed outright while the fixes are being averaged: the
// command ends there, the entries keep what they held, nothing is recorded for the survey, the
// window is never reached for again, and gpsd's connection is closed.
TEST_F(GnssWindowTest, StoppingWhileAveragingWritesNothingAndLetsGpsdGo) {
    enum class Stop { Escape, CloseForm, DestroyForm };
    const struct {
        const char* name;
        Stop stop;
    } cases[] = {
        {"Esc", Stop::Escape},
        {"the form closed", Stop::CloseForm},
        {"the form destroyed", Stop::DestroyForm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GpsFake gpsd(logPath("good_3d.nmea"), GpsFake::Replay::Once);
        // The old form has to go before startWith replaces the application beneath it.
        window.reset();
        startWith(gpsd.address());
        bool stopped = false;
        int connectedWhileAveraging = 0;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            // `window` is tested before its label is read, because after the destroying case the
            // timer can still fire with no form.
            if (stopped || !window || !averaging(window->error->text().toStdString()))
                return;
            stopped = true;
            // Counted before the stop: the 1 here gives the 0 after the command its meaning.
            connectedWhileAveraging = connectionsTo(gpsd.port());
            switch (c.stop) {
            case Stop::Escape:
                QTest::keyClick(window.get(), Qt::Key_Escape);
                break;
            case Stop::CloseForm:
                window->close();
                break;
            case Stop::DestroyForm:
                // Destroys the form from inside the command's own wait, so the reference the
                // command was given is dead when the wait resumes.
                window.reset();
                break;
            }
        });
        sampler.start(20);
        std::optional<ds::GnssFill> filled;
        std::string failure;
        bool abandoned = false;
        if (c.stop == Stop::DestroyForm) {
            // The command itself, as the window runs it, without the window's own key
            // handling on the stack: it is the command that must not reach the form again.
            try {
                filled = ds::positionFromGnss(survey->settings(), *window,
                                              ds::windowKeepAlive([this] { return window.get(); }));
            } catch (const ds::CommandAbandoned&) {
                abandoned = true;
            } catch (const ds::CommandFailure& f) {
                // Kept only to explain a failed check: this case expects CommandAbandoned, not an
                // ordinary failure.
                failure = f.what();
            }
        } else {
            QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier);
        }
        sampler.stop();

        EXPECT_TRUE(stopped);
        EXPECT_EQ(connectedWhileAveraging, 1);
        // The fake gpsd is still in scope here, so the count drops because the command let go, not
        // because the test took the server down.
        EXPECT_EQ(connectionsTo(gpsd.port()), 0);
        // The override cursor belongs to the whole application, so one left set would outlive the
        // command and even the form.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        if (c.stop == Stop::DestroyForm) {
            EXPECT_FALSE(filled.has_value());
            EXPECT_TRUE(abandoned) << failure;
            EXPECT_EQ(window, nullptr);
            // The remaining checks read the form, which is null in this case.
            continue;
        }
        EXPECT_EQ(window->form_no_field->text(), QStringLiteral("1.5"));
        EXPECT_EQ(window->contact_no_field->text(), QStringLiteral("2.5"));
        if (c.stop == Stop::Escape) {
            EXPECT_EQ(window->error->text().toStdString(), "Position from GNSS cancelled");
        }
    }
}
