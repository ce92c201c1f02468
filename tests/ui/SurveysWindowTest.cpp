// The Surveys window and the form's background menu, driven offscreen with clicks and keys over
// a real archive; reports open through the real xdg-open with a recording browser, re-sending
// goes to the real test SMTP server.
#include "ui/SurveysWindow.h"

#include "app/ModuleSettings.h"
#include "archive/SurveyArchive.h"
#include "checks/ArchiveCheck.h"
#include "checks/ReportMessageCheck.h"
#include "core/CommandFailure.h"
#include "core/Settings.h"
#include "peers/RecordingBrowser.h"
#include "peers/SmtpServer.h"
#include "platform/browser/BrowserLauncher.h"
#include "sharing/ReportEmail.h"
#include "sharing/SendReportRefusal.h"
#include "support/ShownText.h"
#include "support/TempDir.h"
#include "ui/ArchivedFiguresWindow.h"
#include "ui/FittedImage.h"
#include "ui/FormWindow.h"
#include "ui/PlainToolTip.h"
#include "ui/SearchFolding.h"
#include "ui/SurveyTableModel.h"
#include "ui/WindowState.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <array>
#include <gtest/gtest.h>

namespace {

using ds::test::sendReportRefusal;

using ds::test::readFile;
namespace fs = std::filesystem;

ds::ArchivedSurvey survey(const std::string& customer, const std::string& place,
                          const std::string& recipient) {
    ds::ArchivedSurvey s;
    s.entries = {customer, "Sam", "300", "60", "", "", recipient, place};
    s.customer = customer;
    s.surveyor = "Sam";
    s.place = place;
    s.latitude = "12.918249";
    s.longitude = "80.194524";
    s.recipient = recipient;
    return s;
}

// The made-up files, with figures that are real PNG images so that they can be shown.
std::map<std::string, std::string> writeFilesWithFigures(const fs::path& folder, int shade) {
    auto files = ds::test::writeWorkingFiles(folder, std::to_string(shade));
    for (int n = 1; n <= 4; ++n) {
        const std::string name = "Figure_" + std::to_string(n) + ".png";
        QImage image(64, 40, QImage::Format_RGB32);
        image.fill(QColor(shade * 60, n * 50, 90));
        EXPECT_TRUE(image.save(QString::fromStdString((folder / name).string()), "PNG"));
        files[name] = readFile(folder / name);
    }
    return files;
}

// Answers the next question box with `button` once it is up.
void answerNextQuestion(QMessageBox::StandardButton button) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            box->button(button)->click();
        }
    });
    poll->start(20);
}

// Lets `look` see the next question box once it is up, then answers it with `button`.
void inspectNextQuestion(std::function<void(QMessageBox&)> look,
                         QMessageBox::StandardButton button) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, look = std::move(look), button] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            look(*box);
            box->button(button)->click();
        }
    });
    poll->start(20);
}

class SurveysWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts from a window nobody has resized or sorted.
        fs::remove(ds::windowStateFilePath().toStdString());
        settings.archiveDir = (dir.path() / "archive").string();
        ds::SurveyArchive archive(settings.archiveDir);
        files = writeFilesWithFigures(dir.path() / "work1", 1);
        archive.add(survey("Ann", "North Well", "ann@example.test"), dir.path() / "work1");
        writeFilesWithFigures(dir.path() / "work2", 2);
        archive.add(survey("Bob", "South Pan", "bob@example.test"), dir.path() / "work2");
        writeFilesWithFigures(dir.path() / "work3", 3);
        archive.add(survey("Cid", "North Ridge", "cid@example.test"), dir.path() / "work3");

        window = std::make_unique<ds::SurveysWindow>(settings, *opener);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The survey numbers in the order the table shows them.
    // The survey numbers a window shows, top to bottom: "3;2;1;".
    static std::string shownNumbers(const ds::SurveysWindow& w) {
        std::string shown;
        const auto* model = w.table->model();
        for (int row = 0; row < model->rowCount(); ++row)
            shown += model->index(row, 0).data().toString().toStdString() + ";";
        return shown;
    }
    std::string shownNumbers() const { return shownNumbers(*window); }

    void clickRowOf(std::int64_t id) {
        const auto* model = window->table->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toLongLong() == id) {
                const QRect cell = window->table->visualRect(model->index(row, 2));
                QTest::mouseClick(window->table->viewport(), Qt::LeftButton, {}, cell.center());
                return;
            }
        ADD_FAILURE() << "survey " << id << " is not shown";
    }

    ds::test::TempDir dir;
    ds::test::RecordingBrowser browser{dir.path() / "browser"};
    std::unique_ptr<ds::BrowserLauncher> opener = ds::makeBrowserLauncher(ds::browserSettings());
    ds::Settings settings;
    std::map<std::string, std::string> files;
    std::unique_ptr<ds::SurveysWindow> window;
};

TEST_F(SurveysWindowTest, ListsNewestFirstSortsAndFilters) {
    EXPECT_EQ(window->windowTitle(), "Surveys");
    EXPECT_EQ(shownNumbers(), "3;2;1;");
    EXPECT_FALSE(window->openReportButton->isEnabled()); // nothing selected yet

    // A click on the Customer header sorts by customer, a second one reverses.
    auto* header = window->table->horizontalHeader();
    const QPoint customer(header->sectionViewportPosition(2) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, customer);
    const auto once = shownNumbers();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, customer);
    const auto twice = shownNumbers();
    EXPECT_TRUE((once == "1;2;3;" && twice == "3;2;1;") || (once == "3;2;1;" && twice == "1;2;3;"))
        << once << " then " << twice;

    const std::pair<QString, std::string> filters[] = {
        {"north", "3;1;"},     // place, any case
        {"bob@example", "2;"}, // recipient
        {"ann", "1;"},         // customer
        {"Sam", "3;2;1;"},     // surveyor
        {"300", "3;2;1;"},     // depth range
        {"nothing like it", ""},
    };
    header->setSortIndicator(0, Qt::DescendingOrder);
    for (const auto& [text, expected] : filters) {
        window->filter->clear();
        window->filter->setFocus();
        QTest::keyClicks(window->filter, text);
        EXPECT_EQ(shownNumbers(), expected) << text.toStdString();
    }
    // The date column filters too: every survey was made today.
    window->filter->clear();
    QTest::keyClicks(window->filter, QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(shownNumbers(), "3;2;1;");
}

// Reading the archive again (after a delete, or a survey archived meanwhile) keeps the order and
// the filter the operator chose, and shows the new survey in its place.
TEST_F(SurveysWindowTest, ARefreshKeepsTheChosenSortAndFilter) {
    auto* header = window->table->horizontalHeader();
    const QPoint customer(header->sectionViewportPosition(2) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, customer);
    if (shownNumbers() != "1;2;3;")
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, customer);
    ASSERT_EQ(shownNumbers(), "1;2;3;"); // Ann, Bob, Cid
    window->filter->setFocus();
    QTest::keyClicks(window->filter, "north");
    EXPECT_EQ(shownNumbers(), "1;3;");
    clickRowOf(3);

    {
        ds::SurveyArchive archive(settings.archiveDir);
        writeFilesWithFigures(dir.path() / "work4", 4);
        archive.add(survey("Abe", "North Cape", "abe@example.test"), dir.path() / "work4");
        writeFilesWithFigures(dir.path() / "work5", 5);
        archive.add(survey("Dan", "South Cape", "dan@example.test"), dir.path() / "work5");
    }
    window->refresh();
    EXPECT_EQ(shownNumbers(), "4;1;3;"); // Abe, Ann, Cid; Dan is not in the north
    EXPECT_EQ(window->selectedSurvey(), std::optional<std::int64_t>(3));
    window->filter->clear();
    EXPECT_EQ(shownNumbers(), "4;1;2;3;5;");
    EXPECT_EQ(window->table->model()->index(0, 4).data().toString(), QStringLiteral("North Cape"));
}

TEST_F(SurveysWindowTest, OpensTheReportAndFolderWithTheDesktopOpener) {
    clickRowOf(2);
    ASSERT_EQ(window->selectedSurvey(), 2);
    QTest::mouseClick(window->openReportButton, Qt::LeftButton);
    const auto folder = fs::path(settings.archiveDir) / "surveys" / "2";
    auto opened = browser.received(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (folder / "profile.pdf").string());
    EXPECT_EQ(window->status->text(), "Opened the report of survey 2");

    QTest::mouseClick(window->openFolderButton, Qt::LeftButton);
    opened = browser.received(2);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(std::find(opened.begin(), opened.end(), folder.string()) != opened.end());

    QTest::mouseClick(window->showFiguresButton, Qt::LeftButton);
    QWidget* figures = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QString::fromUtf8("Survey 2 — figures"))
            figures = w;
    ASSERT_NE(figures, nullptr);
    const auto* tabs = figures->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->count(), 4);
    figures->close();

    // Files gone behind the window's back: a message, not a crash.
    fs::remove(folder / "Figure_3.png");
    QTest::mouseClick(window->showFiguresButton, Qt::LeftButton);
    EXPECT_EQ(window->status->text(), "Figure_3.png of this survey cannot be read");
}

TEST_F(SurveysWindowTest, DeleteAsksFirst) {
    clickRowOf(2);
    answerNextQuestion(QMessageBox::No);
    QTest::mouseClick(window->deleteButton, Qt::LeftButton);
    EXPECT_EQ(shownNumbers(), "3;2;1;");
    EXPECT_TRUE(fs::exists(fs::path(settings.archiveDir) / "surveys" / "2"));

    answerNextQuestion(QMessageBox::Yes);
    QTest::mouseClick(window->deleteButton, Qt::LeftButton);
    EXPECT_EQ(shownNumbers(), "3;1;");
    EXPECT_EQ(window->status->text(), "Survey 2 deleted");
    EXPECT_EQ(ds::test::surveyFolders(settings.archiveDir), "1;3;");

    // Deleted by another program while shown: the window says so.
    clickRowOf(3);
    ds::SurveyArchive(settings.archiveDir).remove(3);
    QTest::mouseClick(window->openReportButton, Qt::LeftButton);
    EXPECT_TRUE(window->status->text().startsWith("No survey 3 in the archive"))
        << window->status->text().toStdString();
}

// Whatever a name looks like, the question shows it as it was typed: a name cannot hide which
// survey is about to go.
TEST_F(SurveysWindowTest, DeleteQuestionShowsTheNameAsTyped) {
    const std::string name = R"(<h1 style="color:red">HUGE</h1><a href=x>link</a>)";
    {
        ds::SurveyArchive archive(settings.archiveDir);
        writeFilesWithFigures(dir.path() / "work4", 4);
        archive.add(survey(name, "East Pan", "eve@example.test"), dir.path() / "work4");
    }
    const std::string time = ds::SurveyArchive(settings.archiveDir).get(4).time;
    window->refresh();
    clickRowOf(4);

    QString shown;
    QImage rendered;
    inspectNextQuestion(
        [&](QMessageBox& box) {
            auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            shown = ds::test::shownText(*label);
            rendered = label->grab().toImage();
        },
        QMessageBox::No);
    QTest::mouseClick(window->deleteButton, Qt::LeftButton);
    EXPECT_EQ(shown.toStdString(), "Delete survey 4 (" + name + ", " + time +
                                       ") with its report and figures? This cannot be undone.");
    // The name's own style is not applied either: nothing in the question is red.
    ASSERT_FALSE(rendered.isNull());
    int red = 0;
    for (int y = 0; y < rendered.height(); ++y)
        for (int x = 0; x < rendered.width(); ++x) {
            const QColor c = rendered.pixelColor(x, y);
            red += c.red() > 160 && c.green() < 90 && c.blue() < 90;
        }
    EXPECT_EQ(red, 0);
    EXPECT_TRUE(fs::exists(fs::path(settings.archiveDir) / "surveys" / "4"));
}

// Ranges and dates sort by what they stand for: 1000 after 300, and a time written with another
// offset from UTC in its place in time.
TEST_F(SurveysWindowTest, RangesAndDatesSortByValueWhenTheirHeaderIsClicked) {
    ds::Settings own;
    own.archiveDir = (dir.path() / "ranges").string();
    struct Row {
        const char* depth;
        const char* sensor;
        const char* time;
    };
    const Row rows[] = {
        {"300", "60", "2026-10-25T02:30:00+02:00"},     // 00:30 UTC
        {"1000", "8", "2026-10-25T02:10:00+01:00"},     // 01:10 UTC
        {" 0250 ", "120", "2026-10-24T23:50:00+00:00"}, // the day before
        {"+2000", "15", "2026-10-25T09:00:00+09:00"},   // 00:00 UTC
        {"", "", "2026-10-25T01:00:00+00:00"},          // no number: after every number
    };
    {
        ds::SurveyArchive archive(own.archiveDir);
        for (const Row& row : rows) {
            auto s = survey("Ann", "North Well", "ann@example.test");
            s.entries.sem_field = row.depth;
            s.entries.maX_field = row.sensor;
            s.time = row.time;
            archive.add(s, dir.path() / "work1");
        }
    }
    ds::SurveysWindow ranges(own, *opener);
    ranges.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ranges));
    const auto shown = [&] { return shownNumbers(ranges); };
    struct Case {
        int column;
        std::string ascending;
        std::string descending;
    };
    const Case cases[] = {
        {ds::SurveyTableModel::DepthRange, "3;1;2;4;5;", "5;4;2;1;3;"},
        {ds::SurveyTableModel::SensorRange, "2;4;1;3;5;", "5;3;1;4;2;"},
        {ds::SurveyTableModel::Date, "3;4;1;5;2;", "2;5;1;4;3;"},
    };
    auto* header = ranges.table->horizontalHeader();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const QPoint middle(header->sectionViewportPosition(c.column) +
                                header->sectionSize(c.column) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
        const auto once = shown();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
        const auto twice = shown();
        EXPECT_TRUE((once == c.ascending && twice == c.descending) ||
                    (once == c.descending && twice == c.ascending))
            << once << " then " << twice;
    }
    // The cells still show the ranges as they were typed.
    header->setSortIndicator(0, Qt::AscendingOrder);
    EXPECT_EQ(ranges.table->model()->index(2, ds::SurveyTableModel::DepthRange).data(),
              QStringLiteral(" 0250 "));
}

// Names sort case aside, case deciding only between names otherwise the same; surveys whose names
// tie keep the archive's order (newest first) in both directions; the selected survey stays
// selected wherever the sort moves it.
TEST_F(SurveysWindowTest, NamesSortCaseAsideTiesKeepTheArchivesOrderAndTheSelectionFollows) {
    ds::Settings own;
    own.archiveDir = (dir.path() / "names").string();
    {
        ds::SurveyArchive archive(own.archiveDir);
        for (const char* customer : {"Cid", "Bob", "Bay", "Cid", "Bob", "bay"})
            archive.add(survey(customer, "North Well", "ann@example.test"), dir.path() / "work1");
    }
    ds::SurveysWindow names(own, *opener);
    names.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&names));
    const auto shown = [&] { return shownNumbers(names); };
    ASSERT_EQ(shown(), "6;5;4;3;2;1;");
    names.selectSurvey(4);
    auto* header = names.table->horizontalHeader();
    const QPoint customer(header->sectionViewportPosition(ds::SurveyTableModel::Customer) + 5,
                          header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, customer);
    const auto once = shown();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, customer);
    const auto twice = shown();
    // "Bay" and "bay" differ only in case, which puts the capital first.
    const std::string ascending = "3;6;5;2;4;1;";
    const std::string descending = "4;1;5;2;6;3;";
    EXPECT_TRUE((once == ascending && twice == descending) ||
                (once == descending && twice == ascending))
        << once << " then " << twice;
    EXPECT_EQ(names.selectedSurvey(), std::optional<std::int64_t>(4));
    const auto rows = names.table->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front().data().toString(), QStringLiteral("4"));
}

// The window's keys: Enter or a double-click opens the report, Delete deletes after asking (in
// the table only), F5 and Ctrl+R read the archive again, Ctrl+F goes to the filter, Esc closes.
TEST_F(SurveysWindowTest, KeysOpenDeleteRefreshFilterAndClose) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    clickRowOf(2);
    window->table->setFocus();
    QTest::keyClick(window->table, Qt::Key_Return);
    const auto report = [&](int id) {
        return (fs::path(settings.archiveDir) / "surveys" / std::to_string(id) / "profile.pdf")
            .string();
    };
    auto opened = browser.received(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], report(2));
    const auto* model = window->table->model();
    QRect cell;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data().toInt() == 1)
            cell = window->table->visualRect(model->index(row, 2));
    // A double-click as it comes: a press and release, then the second press.
    QTest::mouseClick(window->table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(window->table->viewport(), Qt::LeftButton, {}, cell.center());
    opened = browser.received(2);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(std::find(opened.begin(), opened.end(), report(1)) != opened.end());

    clickRowOf(2);
    window->table->setFocus();
    answerNextQuestion(QMessageBox::No);
    QTest::keyClick(window->table, Qt::Key_Delete);
    EXPECT_EQ(shownNumbers(), "3;2;1;");
    answerNextQuestion(QMessageBox::Yes);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->table->setFocus();
    QTest::keyClick(window->table, Qt::Key_Delete);
    EXPECT_EQ(shownNumbers(), "3;1;");
    // The offscreen platform gives the window back no focus after the question.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // Delete in the filter deletes a character.
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), window->filter);
    QTest::keyClicks(window->filter, "Cidx");
    QTest::keyClick(window->filter, Qt::Key_Left);
    QTest::keyClick(window->filter, Qt::Key_Delete);
    EXPECT_EQ(window->filter->text(), "Cid");
    EXPECT_EQ(shownNumbers(), "3;");
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(window->filter->selectedText(), "Cid");
    window->filter->clear();

    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_F5, Qt::KeyboardModifiers()},
          std::pair{Qt::Key_R, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        const auto before = ds::SurveyArchive(settings.archiveDir).list().size();
        {
            ds::SurveyArchive archive(settings.archiveDir);
            writeFilesWithFigures(dir.path() / "work9", 4);
            archive.add(survey("Eve", "West", "eve@example.test"), dir.path() / "work9");
        }
        // Read now, not when the archive's folder is next noticed.
        QTest::keyClick(window->table, key, modifiers);
        EXPECT_EQ(static_cast<std::size_t>(window->table->model()->rowCount()), before + 1);
    }

    QTest::keyClick(window->table, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// A survey archived by a scan or another program shows up in an open window by itself, and the
// filter searches it as it searches the others.
TEST_F(SurveysWindowTest, RefreshesByItselfWhenASurveyIsArchived) {
    window->filter->setFocus();
    QTest::keyClicks(window->filter, "cape");
    EXPECT_EQ(shownNumbers(), "");
    for (int n = 4; n <= 21; ++n) {
        ds::SurveyArchive archive(settings.archiveDir);
        writeFilesWithFigures(dir.path() / "work", 4);
        archive.add(
            survey("Abe " + std::to_string(n), n == 21 ? "Cape" : "Inland", "abe@example.test"),
            dir.path() / "work");
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownNumbers() == "21;"; }, 20000)) << shownNumbers();
    window->filter->clear();
    EXPECT_EQ(window->table->model()->rowCount(), 21);

    ds::SurveyArchive(settings.archiveDir).remove(21);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->table->model()->rowCount() == 20; }, 20000));
}

// Size, column widths and sort order are kept in the state file, for the next window.
TEST_F(SurveysWindowTest, RemembersItsSizeColumnWidthsAndSortOrder) {
    auto* header = window->table->horizontalHeader();
    window->resize(760, 420);
    header->resizeSection(ds::SurveyTableModel::Place, 150);
    const QPoint customer(header->sectionViewportPosition(2) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, customer);
    if (shownNumbers() != "1;2;3;")
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, customer);
    ASSERT_EQ(shownNumbers(), "1;2;3;");
    window->close();
    ASSERT_TRUE(fs::exists(ds::windowStateFilePath().toStdString()));

    ds::SurveysWindow again(settings, *opener);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.size(), QSize(760, 420));
    EXPECT_EQ(again.table->horizontalHeader()->sectionSize(ds::SurveyTableModel::Place), 150);
    std::string numbers;
    for (int row = 0; row < again.table->model()->rowCount(); ++row)
        numbers += again.table->model()->index(row, 0).data().toString().toStdString() + ";";
    EXPECT_EQ(numbers, "1;2;3;");
}

// Dates in the operator's locale with the archived text in the tooltip, names in the order of the
// language, a filter that sets accents aside, long names cut short with the whole in the tooltip.
// The filter's folding: case, marks, ligatures and the letters that carry their mark in
// themselves, for plain ASCII as for any other text.
TEST(SearchFolding, FoldsCaseMarksAndLigatures) {
    const std::pair<const char*, const char*> cases[] = {
        {"North WELL 42", "north well 42"},
        {"a\x1f"
         "B",
         "a\x1f"
         "b"},
        {"\u0141ukasz \u017bak", "lukasz zak"},
        {"\ufb01eld", "field"},
        {"\u00c6r\u00f8 Stra\u00dfe", "aero strasse"},
        {"Caf\u00e9 \uff21", "cafe a"},
    };
    for (const auto& [text, folded] : cases)
        EXPECT_EQ(ds::foldForSearch(QString::fromUtf8(text)), QString::fromUtf8(folded)) << text;
}

TEST(SurveysWindowTexts, LocaleDatesCollationAccentsAndLongNames) {
    fs::remove(ds::windowStateFilePath().toStdString());
    ds::test::TempDir dir;
    ds::test::RecordingBrowser browser{dir.path() / "browser"};
    const auto opener = ds::makeBrowserLauncher(ds::browserSettings());
    ds::Settings settings;
    settings.archiveDir = (dir.path() / "archive").string();
    const std::string longName = "Ann " + std::string(200, 'W') + " end";
    {
        ds::SurveyArchive archive(settings.archiveDir);
        writeFilesWithFigures(dir.path() / "work", 1);
        for (const char* name : {"Mark", "\u0141ukasz", "anna", "\u017bak", "Lars"}) {
            auto s = survey(name, "Well", "a@example.test");
            s.time = "2026-12-16T14:06:00+00:00";
            archive.add(s, dir.path() / "work");
        }
        archive.add(survey(longName, "Well", "a@example.test"), dir.path() / "work");
        // Long texts in two columns at once: between them they would push the rest out of view.
        archive.add(survey("Karnataka State Ground Water Development and Irrigation Authority",
                           "Plot 42, Industrial Estate Road, Hosur Taluk, Krishnagiri District",
                           "groundwater.division.north@example.test"),
                    dir.path() / "work");
    }
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ds::SurveysWindow window(settings, *opener);
    window.resize(900, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QLocale::setDefault(before);

    auto* model = window.table->model();
    const auto rowOf = [&](int id) {
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toInt() == id)
                return row;
        return -1;
    };
    const QModelIndex date = model->index(rowOf(1), ds::SurveyTableModel::Date);
    EXPECT_EQ(date.data().toString(), QStringLiteral("16.12.26 14:06"));
    EXPECT_EQ(ds::test::shownToolTip(date.data(Qt::ToolTipRole).toString()),
              QStringLiteral("2026-12-16T14:06:00+00:00"));

    auto* header = window.table->horizontalHeader();
    header->setSortIndicator(ds::SurveyTableModel::Customer, Qt::AscendingOrder);
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, ds::SurveyTableModel::Customer).data().toString();
    // A space sorts before the letters: "Ann W…" comes before "anna".
    EXPECT_EQ(names.join(QLatin1Char(';')).toStdString(),
              "Ann " + std::string(200, 'W') +
                  " end;anna;Karnataka State Ground Water Development and "
                  "Irrigation Authority;Lars;\u0141ukasz;Mark;\u017bak");

    const std::pair<const char*, const char*> searches[] = {
        {"zak", "\u017bak"}, {"LUKASZ", "\u0141ukasz"}, {"\u017bAK", "\u017bak"}};
    for (const auto& [typed, found] : searches) {
        window.filter->clear();
        window.filter->setFocus();
        // QTest types ASCII only; a letter beyond it goes in as an input method would put it.
        const QString text = QString::fromUtf8(typed);
        if (text == text.toLatin1())
            QTest::keyClicks(window.filter, text);
        else
            window.filter->insert(text);
        ASSERT_EQ(model->rowCount(), 1) << typed;
        EXPECT_EQ(model->index(0, ds::SurveyTableModel::Customer).data().toString(),
                  QString::fromUtf8(found));
    }
    window.filter->clear();

    int allColumns = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (column < header->count() - 1)
            EXPECT_LE(header->sectionSize(column), window.width() / 3) << column;
        allColumns += header->sectionSize(column);
    }
    EXPECT_LE(allColumns, window.table->viewport()->width()) << "every column in view";
    const QModelIndex longCell = model->index(rowOf(6), ds::SurveyTableModel::Customer);
    EXPECT_EQ(ds::test::shownToolTip(longCell.data(Qt::ToolTipRole).toString()).toStdString(),
              longName);
    EXPECT_EQ(window.table->textElideMode(), Qt::ElideRight);
}

// Show figures fits each figure into its window, whole and undistorted; 1:1 on request. Esc and
// Ctrl+W close it.
TEST_F(SurveysWindowTest, ShownFiguresFitTheirWindowAndCloseWithTheKeyboard) {
    clickRowOf(1);
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers()},
          std::pair{Qt::Key_W, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        QTest::mouseClick(window->showFiguresButton, Qt::LeftButton);
        ds::ArchivedFiguresWindow* figures = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QString::fromUtf8("Survey 1 — figures"))
                figures = qobject_cast<ds::ArchivedFiguresWindow*>(w);
        ASSERT_NE(figures, nullptr);
        figures->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(figures));
        const QRect screen = figures->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(figures->frameGeometry())) << screen.width();

        auto* image = qobject_cast<ds::FittedImage*>(figures->tabs->currentWidget());
        ASSERT_NE(image, nullptr);
        const QRect shown = image->shownRect();
        const QSize room = image->viewport()->size();
        // The 64 x 40 figure fills the width or the height, in its own proportions.
        EXPECT_TRUE(shown.width() == room.width() || shown.height() == room.height())
            << shown.width() << "x" << shown.height() << " in " << room.width() << "x"
            << room.height();
        EXPECT_NEAR(double(shown.width()) / shown.height(), 64.0 / 40.0, 0.05);
        QTest::mouseClick(figures->actualSize, Qt::LeftButton, {},
                          QPoint(8, figures->actualSize->height() / 2));
        EXPECT_EQ(image->shownRect().size(), QSize(64, 40));

        // The offscreen platform may hand activation back to the window the click came from.
        QApplication::processEvents();
        figures->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == figures; }));
        // Ctrl+Tab and Ctrl+Shift+Tab step through the four figures.
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : figures;
        QTest::keyClick(focused, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(figures->tabs->currentIndex(), 1);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : figures,
                        Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(figures->tabs->currentIndex(), 0);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : figures, key,
                        modifiers);
        EXPECT_FALSE(figures->isVisible());
        QApplication::processEvents();
    }
}

TEST_F(SurveysWindowTest, ResendsToTheRecipientOrTheTypedAddress) {
    ds::test::SmtpServer server(dir.path() / "smtp");
    settings.smtpServer = "localhost";
    settings.smtpPort = server.port();
    settings.smtpCaFile = server.certificate().string();
    settings.fromaddr = server.options().user;
    settings.mailPassword = server.options().password;

    clickRowOf(1);
    QTest::mouseClick(window->resendButton, Qt::LeftButton);
    EXPECT_EQ(window->status->text(), "Report of survey 1 sent to ann@example.test");
    window->resendTo->setFocus();
    QTest::keyClicks(window->resendTo, "desk@example.test");
    QTest::keyClick(window->resendTo, Qt::Key_Return);
    EXPECT_EQ(window->status->text(), "Report of survey 1 sent to desk@example.test");

    const auto mails = server.messages();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].rcptTos, std::vector<std::string>{"ann@example.test"});
    ds::test::expectReportMessage(mails[0].raw, settings.fromaddr, "ann@example.test",
                                  files.at("profile.pdf"));
    EXPECT_EQ(mails[1].rcptTos, std::vector<std::string>{"desk@example.test"});

    // Send Report's own check, in words about the address typed here.
    window->resendTo->clear();
    window->resendTo->setText(QString::fromUtf8("späť@example.test")); // keyClicks: ASCII only
    QTest::mouseClick(window->resendButton, Qt::LeftButton);
    EXPECT_NE(sendReportRefusal(settings, "späť@example.test"), "(sent)");
    EXPECT_EQ(window->status->text().toStdString(),
              "Report not sent: the address to send to is not valid (it holds characters outside "
              "ASCII) — give one plain address like name@example.com");
    EXPECT_EQ(server.messages().size(), 2u);
}

// Only a scan makes the archive: the window over none shows that there is none and makes nothing.
TEST(SurveysWindowWithoutArchive, SaysSoAndMakesNothing) {
    ds::test::TempDir dir;
    ds::Settings settings;
    settings.archiveDir = (dir.path() / "archive").string();
    const auto opener = ds::makeBrowserLauncher(ds::browserSettings());
    ds::SurveysWindow window(settings, *opener);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.table->model()->rowCount(), 0);
    EXPECT_EQ(window.status->text(),
              QStringLiteral("No surveys archived yet in %1").arg(settings.archiveDir.c_str()));
    window.refresh();
    EXPECT_FALSE(fs::exists(settings.archiveDir));
}

TEST(FormBackgroundMenu, OffersEveryCommandAndLeavesTheGridAlone) {
    int surveys = 0;
    int settings = 0;
    int gnss = 0;
    int help = 0;
    int about = 0;
    ds::FormWindow::Commands commands;
    commands.openSurveys = [&] { ++surveys; };
    commands.openSettings = [&] { ++settings; };
    commands.positionFromGnss = [&] { ++gnss; };
    commands.showHelp = [&] { ++help; };
    commands.showAbout = [&] { ++about; };
    ds::FormWindow form(commands);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Nine captions, the status label, eight entries, the listing and four buttons.
    EXPECT_EQ(form.layout()->count(), 23);

    // A point of the form's own background, under no widget.
    QPoint background(-1, -1);
    for (int y = 5; y < form.height() && background.x() < 0; y += 5)
        for (int x = 5; x < form.width(); x += 5)
            if (!form.childAt(x, y)) {
                background = QPoint(x, y);
                break;
            }
    ASSERT_GE(background.x(), 0);
    // Down from the top, past the separator, to each item in turn; Enter runs it.
    const QStringList items = {QString::fromUtf8("Surveys…\tCtrl+H"),
                               QString::fromUtf8("Settings…\tCtrl+,"),
                               QString::fromUtf8("Position from GNSS\tCtrl+G"),
                               QString(),
                               QStringLiteral("Help\tF1"),
                               QStringLiteral("About Depth Survey")};
    const std::vector<std::array<int, 5>> counts = {
        {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 1, 1, 0}, {1, 1, 1, 1, 1}};
    for (int downs = 1; downs <= 5; ++downs) {
        SCOPED_TRACE(downs);
        QContextMenuEvent click(QContextMenuEvent::Mouse, background, form.mapToGlobal(background));
        QApplication::sendEvent(&form, &click);
        QMenu* menu = form.backgroundMenu();
        ASSERT_TRUE(menu->isVisible());
        QStringList shown;
        for (QAction* action : menu->actions())
            shown << (action->isSeparator() ? QString() : action->text());
        EXPECT_EQ(shown, items);
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        EXPECT_EQ((std::array{surveys, settings, gnss, help, about}), counts[downs - 1]);
    }
    // A caption has no menu of its own: right-clicking it gives the form's.
    auto* caption = form.heading;
    QContextMenuEvent onCaption(QContextMenuEvent::Mouse, QPoint(2, 2),
                                caption->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(caption, &onCaption);
    EXPECT_TRUE(form.backgroundMenu()->isVisible());
    QTest::keyClick(form.backgroundMenu(), Qt::Key_Escape);

    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(surveys, 2);
    EXPECT_EQ(form.layout()->count(), 23);
}

} // namespace
