// Profile Scan end to end in one process: the real window driven by keys and clicks, a real HTTP
// unit on loopback, real files; only the Wi-Fi radio and the clock's waits are stand-ins.
#include "app/SurveyApplication.h"
#include "archive/SurveyArchive.h"
#include "checks/ReportMessageCheck.h"
#include "core/RandomDraw.h"
#include "core/WorkingFiles.h"
#include "core/WorkingFolderLock.h"
#include "figures/ProfileFigures.h"
#include "peers/LocalHttpServer.h"
#include "peers/SmtpServer.h"
#include "sharing/ReportFile.h"
#include "support/Fakes.h"
#include "support/ScanWindow.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"
#include "ui/FormWindow.h"
#include "ui/WindowCommands.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace {

using ds::test::readFile;

// Every text the status label paints, in order (a repeat of the same text counted once), with
// the style it was painted in.
class PaintedTexts final : public QObject {
public:
    explicit PaintedTexts(QLabel* label) : label_(label) { label->installEventFilter(this); }
    ~PaintedTexts() override { label_->removeEventFilter(this); }

    std::vector<std::string> texts;
    std::vector<QString> styles;

    bool contains(const std::string& text) const {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // Where text was first painted after position from, or -1.
    long indexOf(const std::string& text, long from = -1) const {
        const auto at = std::find(texts.begin() + (from + 1), texts.end(), text);
        return at == texts.end() ? -1 : at - texts.begin();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const std::string text = label_->text().toStdString();
            if (texts.empty() || texts.back() != text) {
                texts.push_back(text);
                styles.push_back(label_->styleSheet());
            }
        }
        return false;
    }

private:
    QLabel* label_;
};

std::string joining(int secondsLeft) {
    return "Joining Tolvane3D\u2026 " + std::to_string(secondsLeft) + " s";
}

const std::string kHeaderOnly = "horizontal,vertical,Res,Latitude,Longitude\r\n";
const char* const kWorkingFiles[] = {"Figure_1.png", "Figure_2.png", "Figure_3.png", "Figure_4.png",
                                     "profile.pdf"};

class ProfileScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        unit.server().Get("/", [this](const httplib::Request&, httplib::Response& res) {
            ++unitRequests;
            if (onUnitRequest)
                onUnitRequest();
            res.status = unitStatus.load();
            res.set_content("ready", "text/plain");
        });
        unit.start();

        survey = startUp();
        window = std::make_unique<ds::FormWindow>(
            ds::windowCommands(*survey, [this]() -> ds::FormWindow& { return *window; }));
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The program's start-up in the test's folder, with stand-ins for the radio and the clock.
    std::unique_ptr<ds::SurveyApplication> startUp() {
        const auto settings = ds::test::scanSettings(unit.address(), dir.path() / "archive");
        auto clockOwned = std::make_unique<ds::test::RecordingClock>();
        clock = clockOwned.get();
        return std::make_unique<ds::SurveyApplication>(
            settings,
            ds::SurveyApplication::Services{
                std::make_unique<ds::SeededRandomDraw>(11), std::move(clockOwned),
                std::make_unique<ds::test::NoBrowser>(),
                [this](const ds::WifiSettings&) {
                    return std::make_unique<ds::test::FakeWifi>(wifiLog, "unit-key");
                },
                ds::windowKeepAlive([this] { return window.get(); })},
            diagnostics);
    }

    void type(QLineEdit* entry, const QString& text) {
        entry->clear();
        entry->setFocus();
        QTest::keyClicks(entry, text);
    }

    static QList<QWidget*> figureWindows() { return ds::test::figureWindows(); }

    // Presses Profile Scan; while the figures are on screen runs whileShown once, then closes
    // every figure window so that the scan can end.
    void pressScan(const std::function<void()>& whileShown = {},
                   const std::function<void()>& press = {}) {
        ds::test::FigureWindowCloser closer(whileShown);
        if (press)
            press();
        else
            QTest::mouseClick(window->scan, Qt::LeftButton);
    }

    int listingEntries() const {
        const auto text = window->gp_field->toPlainText().toStdString();
        int count = 0;
        for (size_t at = text.find("\n\n"); at != std::string::npos; at = text.find("\n\n", at + 2))
            ++count;
        return count;
    }

    std::map<std::string, std::string> workingFiles() const {
        std::map<std::string, std::string> files;
        for (const char* name : kWorkingFiles)
            files[name] = readFile(name);
        return files;
    }

    ds::test::TempDir dir;
    ds::test::LocalHttpServer unit;
    std::atomic<int> unitStatus{200};
    std::atomic<int> unitRequests{0};
    std::function<void()> onUnitRequest; // runs on the server's thread
    std::vector<std::string> wifiLog;
    ds::test::RecordingClock* clock = nullptr;
    std::ostringstream diagnostics;
    std::unique_ptr<ds::SurveyApplication> survey;
    std::unique_ptr<ds::FormWindow> window;
};

int pdfPages(const char* file) {
    const auto text = QString::fromStdString(
        ds::test::runTool(QStringLiteral("pdfinfo"), {QString::fromLatin1(file)}));
    for (const auto& line : text.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

TEST_F(ProfileScanTest, AFullScanFromTheKeyboardLeavesEveryFileAndAListing) {
    type(window->maX_field, "60");
    type(window->sem_field, "300");
    window->email_id_field->setFocus();

    bool formWasLive = false;
    bool busyCursorGone = false;
    pressScan([&] {
        // The form takes input again while the figures are shown.
        busyCursorGone = QApplication::overrideCursor() == nullptr;
        QTest::keyClicks(window->address_field, "Far");
        formWasLive = window->address_field->text() == "Far";
    });

    EXPECT_TRUE(formWasLive);
    EXPECT_TRUE(busyCursorGone);
    EXPECT_EQ(window->error->text(), "For any error message-see here");
    const auto table = readFile("result.csv");
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 101);
    EXPECT_EQ(listingEntries(), 100);
    EXPECT_EQ(window->gp_field->toPlainText().left(8), "1.0 1.0 ");
    for (const char* name : kWorkingFiles)
        EXPECT_GT(std::filesystem::file_size(name), 1000u) << name;
    EXPECT_EQ(pdfPages("profile.pdf"), 3);
    EXPECT_EQ(window->focusWidget(), window->name_field);
    EXPECT_EQ(clock->waits, (std::vector<int>{1, 30}));
    EXPECT_EQ(wifiLog, (std::vector<std::string>{
                           "interfaces", "disconnect wlan0", "status wlan0",
                           "add wlan0 ssid=Tolvane3D auth=open km=wpa-psk; cipher=ccmp key=unitKey",
                           "connect wlan0 profile-1"}));
    EXPECT_EQ(survey->record().maX, 60);
    EXPECT_EQ(survey->record().maY, 300);

    // The diagnostic lines in their order: probe, axes, the three columns, the timestamp.
    std::vector<std::string> lines;
    std::istringstream in(diagnostics.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "the value of n is:  b'ready'");
    EXPECT_EQ(lines[4], "[1.0, 31.0, 61.0, 91.0, 121.0, 151.0, 181.0, 211.0, 241.0, 271.0]");
    EXPECT_EQ(lines[5].substr(0, 15), "[1.0, 6.9, 12.8");
    EXPECT_EQ(lines[8].substr(0, 21), "Current Timestamp :  ");
}

// No mouse at all: the entries are filled in Tab order, Ctrl+Tab leaves the listing, Tab reaches
// Profile Scan and Space presses it.
TEST_F(ProfileScanTest, KeyPressesAloneFillTheFormAndRunAScan) {
    window->name_field->setFocus();
    const auto keys = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    const char* typed[] = {"Ann", "Bo", "300", "60", "11.9", "79.1", "", "Far"};
    for (const char* text : typed) {
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(text));
        keys(Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), window->gp_field);
    keys(Qt::Key_Tab, Qt::ControlModifier);
    keys(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window->scan);
    pressScan({}, [&] { keys(Qt::Key_Space); });

    EXPECT_EQ(listingEntries(), 100);
    EXPECT_EQ(pdfPages("profile.pdf"), 3);
    EXPECT_EQ(survey->record().maX, 60);
    EXPECT_EQ(survey->record().maY, 300);
    EXPECT_EQ(window->address_field->text(), "Far");
    EXPECT_EQ(window->focusWidget(), window->name_field);
}

TEST_F(ProfileScanTest, EveryScanIsArchivedAndAnUnusableArchiveOnlySaysSo) {
    type(window->name_field, "Ann");
    type(window->maX_field, "60");
    type(window->sem_field, "300");
    pressScan();
    const auto files = workingFiles();
    {
        ds::SurveyArchive archive(dir.path() / "archive");
        const auto surveys = archive.list();
        ASSERT_EQ(surveys.size(), 1u);
        EXPECT_EQ(surveys[0].customer, "Ann");
        EXPECT_EQ(surveys[0].depthRange, "300");
        const auto survey = archive.get(surveys[0].id);
        EXPECT_EQ(survey.entries.name_field, "Ann");
        EXPECT_EQ(survey.customer, "Ann");
        EXPECT_EQ(survey.entries.sem_field, "300");
        EXPECT_EQ(survey.unitAnswer, "the value of n is:  b'ready'");
        EXPECT_FALSE(survey.seed.has_value());
        for (const auto& [name, bytes] : files)
            EXPECT_TRUE(readFile(archive.surveyFolder(1) / name) == bytes) << name;
        EXPECT_TRUE(readFile(archive.surveyFolder(1) / "result.csv") == readFile("result.csv"));
    }
    EXPECT_EQ(window->error->text(), "For any error message-see here");

    // A file where the archive belongs: the scan runs to its end all the same.
    ds::test::writeFile(dir.path() / "blocked", "not a folder");
    survey->settings().archiveDir = (dir.path() / "blocked" / "archive").string();
    type(window->name_field, "Bob");
    pressScan();
    EXPECT_NE(workingFiles(), files);
    EXPECT_EQ(listingEntries(), 100);
    EXPECT_TRUE(window->error->text().startsWith("This survey was not archived: cannot create"))
        << window->error->text().toStdString();
    // The scan's files stand: a warning, not an error.
    EXPECT_TRUE(window->error->styleSheet().contains("background-color: #ffa500"))
        << window->error->styleSheet().toStdString();
}

TEST_F(ProfileScanTest, TwoScansJoinAgainAndTheListingHoldsOnlyTheLast) {
    type(window->maX_field, "11");
    type(window->sem_field, "300");
    pressScan();
    const auto firstTable = readFile("result.csv");
    type(window->sem_field, "10"); // nine depths: 90 points
    pressScan();
    EXPECT_EQ(clock->waits, (std::vector<int>{1, 30, 1, 30}));
    EXPECT_EQ(std::count(wifiLog.begin(), wifiLog.end(), "disconnect wlan0"), 2);
    EXPECT_EQ(listingEntries(), 90);
    const auto table = readFile("result.csv");
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 91);
    EXPECT_NE(table, firstTable);
}

TEST_F(ProfileScanTest, FailuresLeaveWhatTheyShould) {
    type(window->maX_field, "60");
    type(window->sem_field, "300");
    pressScan();
    const auto earlier = workingFiles();

    struct Case {
        const char* what;
        std::map<QLineEdit*, QString> entries;
        int unitStatus;
        const char* message;
        const char* background;
        bool listingEmptied;
    };
    const Case cases[] = {
        {"empty form", {}, 200, "Fill the form above to Proceed", "#a020f0", false},
        {"unit answers 404",
         {{window->maX_field, "60"}, {window->sem_field, "300"}},
         404,
         "Connection Error-Check Units",
         "#ff0000",
         true},
        {"depth range with a unit",
         {{window->maX_field, "60"}, {window->sem_field, "300m"}},
         200,
         "Depth Range must be a whole number",
         "#ff0000",
         false},
        {"empty depth range",
         {{window->maX_field, "60"}},
         200,
         "Depth Range is empty: enter a whole number",
         "#ff0000",
         true},
        {"latitude with a comma",
         {{window->maX_field, "60"}, {window->sem_field, "300"}, {window->form_no_field, "12,5"}},
         200,
         "Latitude must be a decimal number",
         "#ff0000",
         false},
        // Inputs that make no grid are refused before the join, with the generator's words.
        {"no grid for sensor range 1",
         {{window->maX_field, "1"}, {window->sem_field, "300"}},
         200,
         "Sensor Range must not be 1: the surface axis would have no width",
         "#ff0000",
         true},
        {"depth range 0",
         {{window->maX_field, "60"}, {window->sem_field, "0"}},
         200,
         "Depth Range must be above 0",
         "#ff0000",
         true},
        {"negative depth range",
         {{window->maX_field, "60"}, {window->sem_field, "-5"}},
         200,
         "Depth Range must be above 0",
         "#ff0000",
         true},
        {"latitude that one degree does not change",
         {{window->maX_field, "60"}, {window->sem_field, "300"}, {window->form_no_field, "1e16"}},
         200,
         "Latitude is too large: one degree either side does not change it",
         "#ff0000",
         true},
        {"longitude that one degree does not change",
         {{window->maX_field, "60"},
          {window->sem_field, "300"},
          {window->form_no_field, "12.9"}, // the record still holds the latitude above
          {window->contact_no_field, "-2e16"}},
         200,
         "Longitude is too large: one degree either side does not change it",
         "#ff0000",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window->clear();
        window->listing().append("earlier entry\n\n");
        for (const auto& [entry, text] : c.entries)
            type(entry, text);
        window->email_id_field->setFocus();
        unitStatus = c.unitStatus;
        const auto waitsBefore = clock->waits.size();
        const auto wifiBefore = wifiLog.size();

        pressScan();

        EXPECT_EQ(window->error->text().toStdString(), c.message);
        EXPECT_TRUE(window->error->styleSheet().contains(QLatin1String(c.background)));
        EXPECT_EQ(readFile("result.csv"), kHeaderOnly);
        EXPECT_EQ(workingFiles(), earlier); // Send Report still mails the last good report
        EXPECT_EQ(window->gp_field->toPlainText().isEmpty(), c.listingEmptied);
        EXPECT_EQ(window->focusWidget(),
                  c.entries.empty() ? window->email_id_field : window->name_field);
        EXPECT_TRUE(figureWindows().isEmpty());
        // Only the probe failure comes after the join; everything else is refused before it.
        EXPECT_EQ(clock->waits.size(), waitsBefore + (c.unitStatus == 404 ? 2 : 0));
        EXPECT_EQ(wifiLog.size(), wifiBefore + (c.unitStatus == 404 ? 5 : 0));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(ProfileScanTest, AMissingReportSettingEndsTheScanBeforeTheJoin) {
    type(window->maX_field, "60");
    type(window->sem_field, "300");
    survey->settings().makerSite.clear();
    pressScan();
    EXPECT_EQ(window->error->text(),
              "Setting makerSite is not set (Ctrl+, in the window, or DEPTHSURVEY_MAKER_SITE)");
    EXPECT_TRUE(clock->waits.empty());
    EXPECT_TRUE(wifiLog.empty());
    EXPECT_EQ(readFile("result.csv"), kHeaderOnly);
    for (const char* name : kWorkingFiles)
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
}

// A refused value must not be replaced by the built-in one behind the operator's back.
TEST_F(ProfileScanTest, ARefusedUnitSettingEndsTheScanBeforeTheJoinWithTheReason) {
    for (const char* name : {"unitAddress", "wifiControl"}) {
        SCOPED_TRACE(name);
        type(window->maX_field, "60");
        type(window->sem_field, "300");
        const std::string reason = std::string("Setting ") + name +
                                   " in /x/settings.ini holds a comma: enclose the "
                                   "value in double quotes";
        survey->settings().refused = {{name, reason}};
        pressScan();
        EXPECT_EQ(window->error->text().toStdString(), reason);
        EXPECT_TRUE(clock->waits.empty());
        EXPECT_TRUE(wifiLog.empty());
        EXPECT_EQ(readFile("result.csv"), kHeaderOnly);
    }
}

TEST_F(ProfileScanTest, ANewSetReplacesTheOldWholeAndAFailedReportKeepsIt) {
    type(window->maX_field, "60");
    type(window->sem_field, "300");
    pressScan();
    auto first = workingFiles();
    first["result.csv"] = readFile("result.csv");

    // Hard links see whether a file was replaced by a new one or rewritten where it stood.
    std::filesystem::create_directory("kept");
    for (const auto& [name, bytes] : first)
        std::filesystem::create_hard_link(name, std::filesystem::path("kept") / name);
    pressScan();
    EXPECT_EQ(window->error->text(), "For any error message-see here");
    for (const auto& [name, bytes] : first) {
        EXPECT_EQ(readFile(std::filesystem::path("kept") / name), bytes) << name;
        EXPECT_NE(readFile(name), bytes) << name;
    }
    std::filesystem::remove_all("kept");
    const auto second = workingFiles();

    // A report that cannot be written leaves the figures of the last complete scan too.
    std::filesystem::remove("profile.pdf");
    std::filesystem::create_directory("profile.pdf");
    const auto listing = ds::test::folderListing(".");
    pressScan();
    EXPECT_EQ(window->error->text().toStdString(),
              "Report not written: cannot write profile.pdf: a folder of that name is in the way");
    for (int n = 1; n <= 4; ++n) {
        const std::string name = ds::figureFileName(n).string();
        EXPECT_EQ(readFile(name), second.at(name)) << name;
    }
    EXPECT_EQ(ds::test::folderListing("."), listing) << "nothing temporary is left behind";
    EXPECT_TRUE(figureWindows().isEmpty());

    // The archive was opened for the failed scan while its last figure was written: it kept
    // nothing of that scan and takes the next one.
    std::filesystem::remove("profile.pdf");
    pressScan();
    EXPECT_TRUE(std::filesystem::is_regular_file("profile.pdf"));
    const auto archived = ds::SurveyArchive(dir.path() / "archive").list();
    ASSERT_EQ(archived.size(), 3u);
    EXPECT_EQ(archived[0].id, 3);
}

// A scan of another instance (the headless command, another window) works in this folder: this
// scan waits for it, says so and keeps the window painted, and holds the folder itself from its
// new table until its survey is archived, but not while its figures are shown.
TEST_F(ProfileScanTest, AScanWaitsWhileAnotherScanWorksInTheFolderAndSaysSo) {
    type(window->maX_field, "60");
    type(window->sem_field, "300");
    std::optional<ds::WorkingFolderLock> other = ds::WorkingFolderLock::tryTake(".");
    ASSERT_TRUE(other.has_value());
    ds::test::writeFile("result.csv", "the other scan's rows\r\n");

    const std::string waiting = "Waiting for another scan in this folder\u2026";
    PaintedTexts painted(window->error);
    std::string tableWhileWaiting;
    QTimer otherScanEnds;
    QObject::connect(&otherScanEnds, &QTimer::timeout, [&] {
        // Runs only while the window is kept alive during the wait.
        if (other && window->error->text().toStdString() == waiting) {
            tableWhileWaiting = readFile("result.csv");
            other.reset();
        }
    });
    otherScanEnds.start(10);
    std::atomic<bool> heldAtTheProbe{false};
    onUnitRequest = [&] { heldAtTheProbe = !ds::WorkingFolderLock::tryTake(".").has_value(); };
    bool freeWhileShown = false;
    pressScan([&] { freeWhileShown = ds::WorkingFolderLock::tryTake(".").has_value(); });

    EXPECT_FALSE(other.has_value()) << "the wait never showed";
    EXPECT_TRUE(painted.contains(waiting));
    EXPECT_EQ(tableWhileWaiting, "the other scan's rows\r\n");
    EXPECT_TRUE(heldAtTheProbe);
    EXPECT_TRUE(freeWhileShown);
    EXPECT_EQ(window->error->text(), "For any error message-see here");
    const auto table = readFile("result.csv");
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 101);
    ASSERT_EQ(ds::SurveyArchive(dir.path() / "archive").list().size(), 1u);
}

// Start-up makes a fresh table, but not over the one a scan of another instance is writing;
// it says nothing of it, since that scan's table is the fresh one.
TEST_F(ProfileScanTest, StartUpLeavesTheTableOfAScanAtWorkInTheFolderAlone) {
    std::optional<ds::WorkingFolderLock> other = ds::WorkingFolderLock::tryTake(".");
    ASSERT_TRUE(other.has_value());
    ds::test::writeFile("result.csv", "the other scan's rows\r\n");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const auto second = startUp();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(readFile("result.csv"), "the other scan's rows\r\n");
    other.reset();
    const auto third = startUp();
    EXPECT_EQ(readFile("result.csv"), kHeaderOnly);
}

// A failed scan leaves the last good report in the folder. When the scan took another
// recipient, Send Report must not mail that report to them.
TEST_F(ProfileScanTest, SendReportNeverMailsOneCustomersReportToAnother) {
    ds::test::SmtpServer server(dir.path() / "smtp");
    auto& settings = survey->settings();
    settings.smtpServer = "localhost";
    settings.smtpPort = server.port();
    settings.smtpCaFile = server.certificate().string();
    settings.fromaddr = server.options().user;
    settings.mailPassword = server.options().password;
    const auto delivered = [&server](std::size_t n, const std::string& to,
                                     const std::string& report) {
        const auto mails = server.messages();
        ASSERT_EQ(mails.size(), n);
        EXPECT_EQ(mails.back().rcptTos, std::vector<std::string>{to});
        ds::test::expectReportMessage(mails.back().raw, server.options().user, to, report);
    };

    // Before any scan of this run the report an earlier run left is sent, whoever it was for.
    ds::test::writeFile("profile.pdf", "%PDF an earlier run's report");
    ds::writeReportRecipient(ds::kReportRecipientFile, {"Zoe", "zoe@example.test"});
    survey->record().toaddr = "office@example.test";
    QTest::mouseClick(window->email, Qt::LeftButton);
    EXPECT_EQ(window->error->text(), "For any error message-see here");
    delivered(1, "office@example.test", "%PDF an earlier run's report");

    // Customer A, scanned and sent: the usual way is unchanged.
    type(window->name_field, "Ann");
    type(window->email_id_field, "a@example.test");
    type(window->maX_field, "60");
    type(window->sem_field, "300");
    pressScan();
    const auto reportOfA = readFile("profile.pdf");
    QTest::mouseClick(window->email, Qt::LeftButton);
    EXPECT_EQ(window->error->text(), "For any error message-see here");
    delivered(2, "a@example.test", reportOfA);

    // Customer B: the scan takes B's address, then fails for the missing Depth Range.
    type(window->name_field, "Bob");
    type(window->email_id_field, "b@example.test");
    window->sem_field->clear();
    pressScan();
    EXPECT_EQ(window->error->text(), "Depth Range is empty: enter a whole number");
    EXPECT_EQ(readFile("profile.pdf"), reportOfA);
    QTest::mouseClick(window->email, Qt::LeftButton);
    EXPECT_EQ(window->error->text().toStdString(),
              "Report not sent: profile.pdf here is the report of \"Ann\" for a@example.test, "
              "not for b@example.test — re-send a survey from the Surveys window (Ctrl+H)");
    EXPECT_EQ(server.messages().size(), 2u);

    // B scanned in full: B's own report goes to B (the refusal stays in the label, as any
    // message does until another replaces it).
    type(window->sem_field, "300");
    pressScan();
    const auto reportOfB = readFile("profile.pdf");
    EXPECT_NE(reportOfB, reportOfA);
    QTest::mouseClick(window->email, Qt::LeftButton);
    delivered(3, "b@example.test", reportOfB);

    // Another instance's scan in this folder wrote its report for C since: not B's to get.
    ds::test::writeFile("profile.pdf", "%PDF C's report");
    ds::writeReportRecipient(ds::kReportRecipientFile, {"Cy", "c@example.test"});
    QTest::mouseClick(window->email, Qt::LeftButton);
    EXPECT_EQ(window->error->text().toStdString(),
              "Report not sent: profile.pdf here is the report of \"Cy\" for c@example.test, "
              "not for b@example.test — re-send a survey from the Surveys window (Ctrl+H)");
    EXPECT_EQ(server.messages().size(), 3u);
}

// A refused archiveDir is lost; the default archive must not take the survey in its place.
TEST_F(ProfileScanTest, ARefusedArchiveFolderIsSaidAndNoOtherArchiveTakesTheSurvey) {
    auto& settings = survey->settings();
    settings.refused["archiveDir"] =
        "Setting archiveDir in /x/settings.ini holds a comma: enclose the value in double quotes";
    // What loading puts in place of a refused archiveDir: the default folder.
    settings.archiveDir = (dir.path() / "default-archive").string();
    type(window->maX_field, "60");
    type(window->sem_field, "300");
    pressScan();
    EXPECT_EQ(window->error->text().toStdString(),
              "This survey was not archived: the setting archiveDir was refused");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "default-archive"));
    EXPECT_TRUE(std::filesystem::is_regular_file("profile.pdf"));
}

TEST_F(ProfileScanTest, ProgressIsPaintedStepByStepThenTheMessageBeforeStands) {
    type(window->maX_field, "60");
    type(window->sem_field, "300");

    // A failing scan: the join counts down its 31 s second by second, the probe shows how long
    // it has waited, and the failure message ends it.
    unitStatus = 404;
    {
        PaintedTexts painted(window->error);
        pressScan();
        QApplication::processEvents(); // the message as the window paints it after the command
        ASSERT_GE(painted.texts.size(), 33u);
        for (int left = 31; left >= 1; --left)
            EXPECT_EQ(painted.texts[31 - left], joining(left));
        EXPECT_EQ(painted.texts[31], "Probing the unit\u2026 0 s");
        EXPECT_EQ(painted.texts.back(), "Connection Error-Check Units");
        for (size_t i = 0; i + 1 < painted.texts.size(); ++i) {
            // In the label's own colours and font, whatever message stood before.
            EXPECT_TRUE(painted.styles[i].contains("background-color: #006400")) << i;
            EXPECT_TRUE(painted.styles[i].contains("color: #90ee90")) << i;
            EXPECT_TRUE(painted.styles[i].contains("20pt") &&
                        painted.styles[i].contains("italic") && painted.styles[i].contains("bold"))
                << i;
        }
    }
    EXPECT_EQ(window->error->text(), "Connection Error-Check Units");
    const QString redStyle = window->error->styleSheet();

    // A scan that succeeds: a unit that takes its time shows the seconds waited, then each
    // step; the figures go on screen with the earlier message back in place.
    unitStatus = 200;
    onUnitRequest = [this] {
        clock->steady = clock->steady.load() + 2.5;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    };
    PaintedTexts painted(window->error);
    QString labelWhileFiguresShown;
    pressScan([&] { labelWhileFiguresShown = window->error->text(); });
    onUnitRequest = nullptr;

    const std::string steps[] = {joining(31),
                                 joining(1),
                                 "Probing the unit\u2026 0 s",
                                 "Probing the unit\u2026 2 s",
                                 "Generating the profile\u2026",
                                 "Drawing the figures\u2026",
                                 "Writing the report\u2026",
                                 "Connection Error-Check Units"};
    long previous = -1;
    for (const std::string& step : steps) {
        const long at = painted.indexOf(step, previous);
        EXPECT_GT(at, previous) << step;
        previous = at;
    }
    EXPECT_EQ(labelWhileFiguresShown, "Connection Error-Check Units");
    EXPECT_EQ(window->error->text(), "Connection Error-Check Units");
    EXPECT_EQ(window->error->styleSheet(), redStyle);
    EXPECT_EQ(listingEntries(), 100);
}

// Counts the figure windows that exist at all, shown or not, so that windows left behind
// hidden count too.
int figureWidgetsAlive() {
    int alive = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle().startsWith(QLatin1String("Figure ")))
            ++alive;
    return alive;
}

TEST_F(ProfileScanTest, ScansPressedWhileFiguresAreShownLeaveOneSetOfWindows) {
    type(window->maX_field, "60");
    type(window->sem_field, "300");

    // Each time a new set of figures is on screen, press Profile Scan again (a scan inside the
    // scan that waits on the figures), five times; then close the last set.
    constexpr int kNested = 5;
    int presses = 0;
    QList<QWidget*> lastSet;
    std::vector<int> shownCounts;
    std::vector<int> aliveCounts;
    std::vector<int> widgetCounts;
    bool finished = false;
    std::function<void()> drive = [&] {
        if (finished)
            return;
        const auto shown = figureWindows();
        if (shown.isEmpty() || shown == lastSet) {
            QTimer::singleShot(20, drive);
            return;
        }
        lastSet = shown;
        shownCounts.push_back(static_cast<int>(shown.size()));
        aliveCounts.push_back(figureWidgetsAlive());
        widgetCounts.push_back(static_cast<int>(QApplication::allWidgets().size()));
        if (presses < kNested) {
            ++presses;
            QTimer::singleShot(20, drive);
            QTest::mouseClick(window->scan, Qt::LeftButton); // returns when its figures close
            return;
        }
        finished = true;
        for (QWidget* w : shown)
            w->close();
    };
    QTimer::singleShot(20, drive);
    QTest::mouseClick(window->scan, Qt::LeftButton);

    EXPECT_TRUE(finished);
    EXPECT_EQ(presses, kNested);
    EXPECT_EQ(shownCounts, std::vector<int>(kNested + 1, 4));
    EXPECT_EQ(aliveCounts, std::vector<int>(kNested + 1, 4)); // the earlier windows are gone
    ASSERT_EQ(widgetCounts.size(), size_t(kNested + 1));
    EXPECT_EQ(widgetCounts.front(), widgetCounts.back()); // nothing piles up per scan
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(figureWidgetsAlive(), 0);
    EXPECT_TRUE(survey->figures().hasOpenFigures() == false);
    EXPECT_EQ(clock->waits.size(), size_t(2 * (kNested + 1)));
}

// Figure windows that go without a close request still end the wait of their scan.
TEST_F(ProfileScanTest, AFigureWindowGoneWithoutACloseCountsAsClosed) {
    type(window->maX_field, "60");
    type(window->sem_field, "300");
    struct Case {
        const char* what;
        std::function<void(QWidget*)> remove;
    };
    const Case cases[] = {
        {"native window destroyed from outside", [](QWidget* w) { w->windowHandle()->destroy(); }},
        {"hidden", [](QWidget* w) { w->hide(); }},
        {"deleted", [](QWidget* w) { delete w; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool gave = false;
        bool timedOut = false;
        // Should the scan hang, this ends it, so that the failure shows instead of a stuck test.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            timedOut = true;
            survey->figures().closeWindows();
        });
        std::function<void()> drive = [&] {
            const auto shown = figureWindows();
            if (shown.size() < 4) {
                QTimer::singleShot(20, drive);
                return;
            }
            gave = true;
            watchdog.start(20000);
            c.remove(shown.front());
            for (int i = 1; i < shown.size(); ++i)
                shown[i]->close();
        };
        QTimer::singleShot(20, drive);
        QTest::mouseClick(window->scan, Qt::LeftButton);
        EXPECT_TRUE(gave);
        EXPECT_FALSE(timedOut);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(figureWidgetsAlive(), 0);
    }
}

// The program's own event loop runs here, as in the program: closing the form must end it.
class ClosingTheForm : public ProfileScanTest {
protected:
    // Runs the application's event loop with start() queued in it; true when the loop ended
    // by itself within the time, false when the watchdog had to end it.
    bool runApplication(const std::function<void()>& start) {
        bool watchdogFired = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            watchdogFired = true;
            survey->figures().closeWindows();
            QApplication::quit();
        });
        watchdog.start(60000);
        QTimer::singleShot(0, start);
        QApplication::exec();
        return !watchdogFired;
    }
};

TEST_F(ClosingTheForm, WhileTheFiguresAreShownEndsTheProgramAndClosesThem) {
    type(window->maX_field, "60");
    type(window->sem_field, "300");
    bool scanReturned = false;
    int shownWhenClosed = 0;
    std::function<void()> closeWhenShown = [&] {
        const auto shown = figureWindows();
        if (shown.size() < 4) {
            QTimer::singleShot(20, closeWhenShown);
            return;
        }
        shownWhenClosed = static_cast<int>(shown.size());
        window->close();
    };
    EXPECT_TRUE(runApplication([&] {
        QTimer::singleShot(20, closeWhenShown);
        QTest::mouseClick(window->scan, Qt::LeftButton);
        scanReturned = true;
    }));
    EXPECT_EQ(shownWhenClosed, 4);
    EXPECT_TRUE(scanReturned);
    EXPECT_FALSE(window->isVisible());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(figureWidgetsAlive(), 0);
}

TEST_F(ClosingTheForm, DuringTheJoinStopsTheScanAtOnce) {
    type(window->maX_field, "60");
    type(window->sem_field, "300");
    window->showStatus("Connection Error-Check Units", ds::FailureKind::UnitUnreachable);
    clock->onWait = [this](int seconds) {
        if (seconds == 30)
            window->close(); // the operator closes the window in the middle of the 30 s wait
    };
    bool scanReturned = false;
    EXPECT_TRUE(runApplication([&] {
        QTest::mouseClick(window->scan, Qt::LeftButton);
        scanReturned = true;
    }));
    EXPECT_TRUE(scanReturned);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(unitRequests.load(), 0); // stopped before the probe
    EXPECT_EQ(readFile("result.csv"), kHeaderOnly);
    EXPECT_EQ(window->error->text(), "Connection Error-Check Units"); // no message of its own
    EXPECT_EQ(figureWidgetsAlive(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
