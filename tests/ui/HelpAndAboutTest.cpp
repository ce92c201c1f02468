// F1 and the operator guide, "About Depth Survey" and the window icon, through the browser
// launcher: what the desktop would be asked to open is recorded, nothing is started.
#include "core/CommandFailure.h"
#include "core/ProgramVersion.h"
#include "platform/browser/BrowserLauncher.h"
#include "support/ExpectFailure.h"
#include "support/TempDir.h"
#include "ui/AboutDialog.h"
#include "ui/FormWindow.h"
#include "ui/OperatorGuide.h"
#include "ui/StatusLabel.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Checks how the operator guide is found and opened, what F1 does in the form, and what the about
// dialog shows and opens. The code under test gets a launcher that notes each address and answers
// with a preset result, so both a started browser and a failed start can be tested without a
// desktop. Expected addresses are built by fileAddress and compared with the launcher's list,
// while failures are read from the exception, the status label or the dialog's problem text.
class RecordingLauncher final : public ds::BrowserLauncher {
public:
    bool open(const std::string& url) override {
        opened.push_back(url);
        return starts;
    }
    std::vector<std::string> opened;
    // When false, open still records the address, so a test can see what was tried before the
    // failure.
    bool starts = true;
};

std::string fileAddress(const std::filesystem::path& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path.string()))
        .toString(QUrl::FullyEncoded)
        .toStdString();
}

const std::filesystem::path kBuiltProgramDir = std::filesystem::path(DS_BINARY_DIR) / "src/ui";

// The page the build makes from docs/operator-guide.md lies beside the program.
TEST(OperatorGuide, TheBuildPutsTheGuideBesideTheProgramAsHtml) {
    const auto page = kBuiltProgramDir / "operator-guide.html";
    ASSERT_TRUE(std::filesystem::is_regular_file(page)) << page;
    const std::string text = ds::test::readFile(page);
    // A search anchored at position 0, so the doctype must be the very first thing in the page.
    EXPECT_EQ(text.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(text.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(text.find("<title>Depth Survey operator guide</title>"), std::string::npos);
    EXPECT_NE(text.find("<h1 id=\"operator-guide\">Operator guide</h1>"), std::string::npos);
    EXPECT_NE(text.find("<table>"), std::string::npos) << "tables are turned into tables";
    // A Markdown separator row left in the page would mean that a table went through as plain
    // text.
    EXPECT_EQ(text.find("| --- |"), std::string::npos);
    // The fallback path does not exist, so only the page beside the program can be the answer.
    EXPECT_EQ(ds::findOperatorGuide(QString::fromStdString(kBuiltProgramDir.string()),
                                    QStringLiteral("/nonexistent/operator-guide.html"))
                  .toStdString(),
              page.string());
}

// Each row sets which of the two files exist and whether the browser starts, then names the
// address to be opened and the failure text. When both files exist, the one beside the program
// wins.
TEST(OperatorGuide, BesideTheProgramFirstThenInstalledElseASayingFailure) {
    ds::test::TempDir dir;
    const auto programDir = dir.path() / "bin";
    const auto docDir = dir.path() / "share/doc/depthsurvey";
    std::filesystem::create_directories(programDir);
    std::filesystem::create_directories(docDir);
    const auto beside = programDir / "operator-guide.html";
    const auto installed = docDir / "operator-guide.html";
    struct Case {
        const char* name;
        bool besideExists;
        bool installedExists;
        bool browserStarts;
        std::string opened;  // empty: nothing
        std::string failure; // empty: none
    };
    const std::vector<Case> cases = {
        {"both: the build folder's wins", true, true, true, fileAddress(beside), ""},
        {"installed only", false, true, true, fileAddress(installed), ""},
        {"beside only", true, false, true, fileAddress(beside), ""},
        {"neither", false, false, true, "",
         "The operator guide is in neither " + beside.string() + " nor " + installed.string()},
        {"no browser", false, true, false, fileAddress(installed),
         "No browser could be started for the operator guide " + installed.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed first, so no row inherits a page from the row before it.
        std::filesystem::remove(beside);
        std::filesystem::remove(installed);
        if (c.besideExists)
            ds::test::writeFile(beside, "<html></html>");
        if (c.installedExists)
            ds::test::writeFile(installed, "<html></html>");
        RecordingLauncher browser;
        browser.starts = c.browserStarts;
        // Wrapped so that the same call can run directly or inside expectFailure, which needs
        // something to call.
        const auto run = [&] {
            ds::openOperatorGuide(browser, QString::fromStdString(programDir.string()),
                                  QString::fromStdString(installed.string()));
        };
        if (c.failure.empty())
            run();
        else
            ds::test::expectFailure(run, c.failure);
        // With no browser the address is still expected, since the launcher was asked and refused.
        // With neither file the list stays empty, because the failure comes before any launch.
        EXPECT_EQ(browser.opened,
                  c.opened.empty() ? std::vector<std::string>{} : std::vector{c.opened});
    }
}

TEST(OperatorGuide, InstalledWithTheDocumentation) {
    // The path hangs on the configured install prefix: /usr would give
    // /usr/share/doc/depthsurvey/operator-guide.html.
    EXPECT_EQ(ds::installedOperatorGuide().toStdString(),
              std::string(DS_INSTALL_PREFIX) + "/share/doc/depthsurvey/operator-guide.html");
}

// F1 in the form opens the built guide; a failure shows in the status label.
TEST(FormHelp, F1OpensTheGuideAndTheWindowHasTheProgramsIcon) {
    RecordingLauncher browser;
    ds::FormWindow::Commands commands;
    // Captured by reference and changed further down, so the same window first finds the guide and
    // then does not. It is declared before the form, as is the launcher, and so outlives the
    // command that uses it.
    QString programDir = QString::fromStdString(kBuiltProgramDir.string());
    commands.showHelp = [&] {
        ds::openOperatorGuide(browser, programDir, QStringLiteral("/nonexistent/guide.html"));
    };
    ds::FormWindow form(commands);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_FALSE(form.windowIcon().isNull());
    EXPECT_FALSE(form.windowIcon().availableSizes().isEmpty());
    // actualSize may give less than the 256 asked for; an icon with nothing of at least 128 pixels
    // fails here.
    EXPECT_GE(form.windowIcon().actualSize(QSize(256, 256)).width(), 128)
        << "sharp at twice the scale too";

    form.activateWindow();
    form.name_field->setFocus();
    // Sent to a field and not to the window, because F1 has to work while the operator is typing
    // in an entry.
    QTest::keyClick(form.name_field, Qt::Key_F1);
    EXPECT_EQ(browser.opened, std::vector{fileAddress(kBuiltProgramDir / "operator-guide.html")});

    programDir = QStringLiteral("/nonexistent");
    QTest::keyClick(form.sem_field, Qt::Key_F1);
    // Still the one address from the first key press: the missing guide is noticed before the
    // launcher is asked.
    EXPECT_EQ(browser.opened.size(), 1u);
    // Only the start is compared, as the rest of the message holds paths.
    EXPECT_EQ(form.error->text().toStdString().rfind("The operator guide is in neither ", 0), 0u)
        << form.error->text().toStdString();
}

TEST(AboutDialog, VersionLicenceAndThePlacesInUseEachWithAnOpenButton) {
    ds::test::TempDir dir;
    // The space in the folder name tells the two forms apart: the label shows the plain path,
    // while the launcher must get config%20dir. The folder is not created yet, so the first dialog
    // meets a missing file.
    const auto settingsFile = dir.path() / "config dir/settings.ini";
    const auto archive = dir.path() / "archive";
    std::filesystem::create_directories(archive);
    RecordingLauncher browser;
    const auto label = [](ds::AboutDialog& about, const char* name) {
        auto* found = about.findChild<QLabel*>(name);
        // A missing label gives "(none)", so the comparison fails with a readable text and no null
        // pointer is followed.
        return found ? found->text().toStdString() : std::string("(none)");
    };
    {
        ds::AboutDialog about(QString::fromStdString(settingsFile.string()),
                              QString::fromStdString(archive.string()), browser);
        about.show();
        EXPECT_EQ(about.windowTitle(), "About Depth Survey");
        EXPECT_EQ(label(about, "version"), std::string("Depth Survey ") + DS_PROGRAM_VERSION);
        EXPECT_NE(label(about, "licence").find("all rights reserved"), std::string::npos);
        EXPECT_EQ(label(about, "openSettingsFilePath"), settingsFile.string());
        EXPECT_EQ(label(about, "openArchiveFolderPath"), archive.string());
        // No settings file until the first save: nothing to open yet.
        auto* openSettings = about.findChild<QPushButton*>("openSettingsFile");
        // An assertion that ends the test, since the next line follows the pointer.
        ASSERT_NE(openSettings, nullptr);
        EXPECT_FALSE(openSettings->isEnabled());
        auto* openArchive = about.findChild<QPushButton*>("openArchiveFolder");
        ASSERT_NE(openArchive, nullptr);
        QTest::mouseClick(openArchive, Qt::LeftButton);
        EXPECT_EQ(browser.opened, std::vector{fileAddress(archive)});
        EXPECT_TRUE(about.problem().isEmpty());
    }
    // The file now exists, and a second dialog is built to see it with its button enabled.
    std::filesystem::create_directories(settingsFile.parent_path());
    ds::test::writeFile(settingsFile, "[General]\n");
    browser.opened.clear();
    // From here each launch fails, to bring out the dialog's problem text.
    browser.starts = false;
    ds::AboutDialog about(QString::fromStdString(settingsFile.string()),
                          QString::fromStdString(archive.string()), browser);
    about.show();
    auto* openSettings = about.findChild<QPushButton*>("openSettingsFile");
    ASSERT_TRUE(openSettings && openSettings->isEnabled());
    QTest::mouseClick(openSettings, Qt::LeftButton);
    // The address is recorded although the launch failed, so the message below comes from a real
    // attempt on the right file.
    EXPECT_EQ(browser.opened, std::vector{fileAddress(settingsFile)});
    EXPECT_EQ(about.problem().toStdString(),
              "Nothing could be started to open " + settingsFile.string());

    auto* buttons = about.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Close), Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
}

} // namespace
