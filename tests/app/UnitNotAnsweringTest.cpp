// A unit that does not answer, met through the window: the status label keeps the form's own
// words, and its tooltip names the address tried and why it failed, until the next scan.
#include "app/SurveyApplication.h"
#include "core/RandomDraw.h"
#include "figures/ProfileFigures.h"
#include "peers/LocalHttpServer.h"
#include "peers/SmtpServer.h"
#include "support/Fakes.h"
#include "support/ScanWindow.h"
#include "support/TempDir.h"
#include "ui/FormWindow.h"
#include "ui/PlainToolTip.h"
#include "ui/WindowCommands.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Drives a complete application through real key presses and mouse clicks while a small HTTP
// server on this machine plays the unit. SetUp builds survey, then the window around it, and types
// 60 and 300 so that a scan can start. The test then steers the unit through the survey settings
// and two flags, clicks scan and reads the label, the tooltip and the text output.
class UnitNotAnsweringTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both flags are read at each request, so a test changes the next answer without
        // restarting the server. A byte of 0xff cannot occur in UTF-8.
        unit.server().Get("/", [this](const httplib::Request&, httplib::Response& res) {
            res.status = status.load();
            res.set_content(utf8.load() ? "ready" : "re\xff", "text/plain");
        });
        unit.start();
        survey = std::make_unique<ds::SurveyApplication>(
            ds::test::scanSettings(unit.address(), dir.path() / "archive"),
            ds::SurveyApplication::Services{std::make_unique<ds::SeededRandomDraw>(5),
                                            std::make_unique<ds::test::RecordingClock>(),
                                            std::make_unique<ds::test::NoBrowser>(),
                                            [this](const ds::WifiSettings&) {
                                                return std::make_unique<ds::test::FakeWifi>(
                                                    wifiLog, "unit-key");
                                            },
                                            ds::windowKeepAlive([this] { return window.get(); })},
            diagnostics);
        // The window is reached through a function because it does not exist yet while its own
        // commands are being built; survey looks it up late for the same reason.
        window = std::make_unique<ds::FormWindow>(
            ds::windowCommands(*survey, [this]() -> ds::FormWindow& { return *window; }));
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        for (auto [entry, text] :
             {std::pair{window->maX_field, "60"}, {window->sem_field, "300"}}) {
            entry->setFocus();
            QTest::keyClicks(entry, QString::fromLatin1(text));
        }
    }

    void clickScan() {
        // The checks read the window straight after this returns, so they rely on the scan ending
        // within the click.
        ds::test::FigureWindowCloser closer;
        QTest::mouseClick(window->scan, Qt::LeftButton);
    }

    ds::test::TempDir dir;
    ds::test::LocalHttpServer unit;
    // Atomic because the server answers on threads of its own while the test writes the flags.
    std::atomic<int> status{200};
    std::atomic<bool> utf8{true};
    std::vector<std::string> wifiLog;
    std::ostringstream diagnostics;
    std::unique_ptr<ds::SurveyApplication> survey;
    // Declared after survey and therefore destroyed before it, since its commands refer to survey.
    std::unique_ptr<ds::FormWindow> window;
};

TEST_F(UnitNotAnsweringTest, TheTooltipGivesTheAddressAndCauseUntilTheNextScan) {
    const std::string silent = "127.0.0.1:" + std::to_string(ds::test::unusedLoopbackPort());
    const struct {
        const char* what;
        std::string address;
        int status;
        bool utf8;
        std::string cause;
    } cases[] = {
        {"nothing listens", silent, 200, true,
         "HTTP GET http://" + silent + "/ failed: Connection refused"},
        {"an error status", unit.address(), 503, true,
         "http://" + unit.address() + "/ answered with status 503"},
        {"an answer that is not text", unit.address(), 200, false,
         "the answer of http://" + unit.address() + "/ is not UTF-8 text"},
    };
    // One after the other: each tooltip replaces the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Changed in place: the running application has to pick up the new address at its next
        // scan.
        survey->settings().unitAddress = c.address;
        status = c.status;
        utf8 = c.utf8;
        clickScan();
        EXPECT_EQ(window->error->text(), QStringLiteral("Connection Error-Check Units"));
        EXPECT_EQ(window->error->toolTip().toStdString(),
                  ds::plainToolTip(QString::fromStdString(c.cause)).toStdString());
    }

    // A scan that the unit answers: the message stays as the form keeps it, its cause does not.
    survey->settings().unitAddress = unit.address();
    // The last case left utf8 false, so the unit must be set back to a good answer.
    status = 200;
    utf8 = true;
    clickScan();
    // Without output here, an empty tooltip could also mean that no scan took place.
    ASSERT_FALSE(window->gp_field->toPlainText().isEmpty()) << "the scan did not run";
    EXPECT_EQ(window->error->text(), QStringLiteral("Connection Error-Check Units"));
    EXPECT_EQ(window->error->toolTip().toStdString(), "");

    // A failure with nothing behind it has no tooltip either.
    survey->settings().unitAddress = silent;
    clickScan();
    // A cause must be showing first, or the empty tooltip at the end would prove nothing.
    ASSERT_FALSE(window->error->toolTip().isEmpty());
    window->clear();
    clickScan();
    EXPECT_EQ(window->error->text(), QStringLiteral("Fill the form above to Proceed"));
    EXPECT_EQ(window->error->toolTip().toStdString(), "");
}

} // namespace
