// A whole scan with draws the test chooses: the values that look wrong in the report and the
// map lookup but are the form's rules. The report's Total BHD comes from the first draw of
// Source 3, made when the entries are taken, not from the second one that the profile and the
// report's Source 3 use; Geo-Location looks up the Location Name entry as it stands at the click,
// unencoded, not the place the scan took.
#include "app/SurveyApplication.h"
#include "figures/ProfileFigures.h"
#include "peers/LocalHttpServer.h"
#include "platform/browser/BrowserLauncher.h"
#include "report/PdfTextLines.h"
#include "support/Fakes.h"
#include "support/ScanWindow.h"
#include "support/TempDir.h"
#include "ui/FormWindow.h"
#include "ui/WindowCommands.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace {

class RecordingLauncher final : public ds::BrowserLauncher {
public:
    explicit RecordingLauncher(std::vector<std::string>& opened) : opened_(opened) {}
    bool open(const std::string& url) override {
        opened_.push_back(url);
        return true;
    }

private:
    std::vector<std::string>& opened_;
};

// The start-up draws, the first Source 3 (97 %), the three source depths (57, 77 and 90 %) and
// one value per point of a Depth Range of 300: depths 1 and 31 lie near the surface, 271 within
// 10 of Source 3 (270), and the seven between them in the high band.
std::vector<std::int64_t> scriptedDraws() {
    std::vector<std::int64_t> draws = {50, 5000, 60, 20, 60, 97, 57, 77, 90};
    for (int row = 0; row < 10; ++row)
        draws.insert(draws.end(), 10, row < 2 || row == 9 ? 150 : 500);
    return draws;
}

class ScanDrawsTest : public ::testing::Test {
protected:
    void SetUp() override {
        unit.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ready", "text/plain");
        });
        unit.start();

        const auto settings = ds::test::scanSettings(unit.address(), dir.path() / "archive");
        auto random = std::make_unique<ds::test::ScriptedDraw>(scriptedDraws());
        draws = random.get();
        survey = std::make_unique<ds::SurveyApplication>(
            settings,
            ds::SurveyApplication::Services{
                std::move(random), std::make_unique<ds::test::RecordingClock>(),
                std::make_unique<RecordingLauncher>(opened),
                [this](const ds::WifiSettings&) {
                    return std::make_unique<ds::test::FakeWifi>(wifiLog, "unit-key");
                },
                ds::windowKeepAlive([this] { return window.get(); })},
            diagnostics);
        window = std::make_unique<ds::FormWindow>(
            ds::windowCommands(*survey, [this]() -> ds::FormWindow& { return *window; }));
        window->show();
    }

    void type(QLineEdit* entry, const QString& text) {
        entry->clear();
        entry->setFocus();
        QTest::keyClicks(entry, text);
    }

    // Presses Profile Scan and closes the figure windows once they are shown.
    void pressScan() {
        ds::test::FigureWindowCloser closer;
        QTest::mouseClick(window->scan, Qt::LeftButton);
    }

    ds::test::TempDir dir;
    ds::test::LocalHttpServer unit;
    ds::test::ScriptedDraw* draws = nullptr;
    std::vector<std::string> opened;
    std::vector<std::string> wifiLog;
    std::ostringstream diagnostics;
    std::unique_ptr<ds::SurveyApplication> survey;
    std::unique_ptr<ds::FormWindow> window;
};

TEST_F(ScanDrawsTest, TotalBhdKeepsTheFirstSourceThreeAndTheMapGetsTheEntryAsItStands) {
    type(window->sem_field, "300");
    type(window->maX_field, "60");
    type(window->address_field, "Far  Hill");
    pressScan();

    const auto& r = survey->record();
    EXPECT_EQ(r.source1, 170.99999999999997);
    EXPECT_EQ(r.source2, 231.0);
    EXPECT_EQ(r.source3, 270.0);
    EXPECT_EQ(r.TotalBHD, 311.0) << "97 % of 300 plus 20, not the later Source 3 plus 20";
    EXPECT_EQ(draws->asked.size(), scriptedDraws().size());

    std::vector<std::string> page3;
    for (const auto& line : ds::test::textLines("profile.pdf"))
        if (line.page == 3)
            page3.push_back(line.text);
    for (const char* printed :
         {"Source 1 : 170.99999999999997 (m)", "Source 3 : 270.0 (m)", "Total BHD : 311.0 (m)"})
        EXPECT_THAT(page3, ::testing::Contains(std::string(printed)));

    // The scan took "Far  Hill" as its place; the map looks up what the entry holds now.
    type(window->address_field, " Dedaz & Co/1");
    QTest::mouseClick(window->geo, Qt::LeftButton);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://maps.example/maps/place/ Dedaz & Co/1"}));
    EXPECT_EQ(r.placeName, "Far  Hill");
}

} // namespace
