// Texts that come from entries, the archive or the settings show as typed in every label,
// tooltip and message box, however much they look like markup. Each place is reached the way an
// operator reaches it, with clicks on the real widgets.
#include "app/ModuleSettings.h"
#include "archive/SurveyArchive.h"
#include "checks/ArchiveCheck.h"
#include "core/CommandFailure.h"
#include "core/Settings.h"
#include "platform/browser/BrowserLauncher.h"
#include "platform/plot/FigureWindows.h"
#include "support/FakeEnvironment.h"
#include "support/FakeSecretStore.h"
#include "support/ShownText.h"
#include "support/TempDir.h"
#include "ui/FormWindow.h"
#include "ui/SettingsDialog.h"
#include "ui/SurveysWindow.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// A customer name as anyone may type it: read as markup it is a big red heading and a link.
const std::string kName = R"(<h1 style="color:red">HUGE</h1><a href=x>link</a>)";
// The same kind of text as a folder's name: no "/", and no quotes, which a file dialog reads as
// a list of names.
const std::string kFolder = "<h1><font color=red>HUGE<a href=x>link";

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

using ds::test::environmentWith;

// What the form's status label shows, and its tooltip, after a command failed with a message
// that holds the name (as Send Report's and the scan's messages hold what was typed).
std::pair<QString, QString> formStatus() {
    ds::FormWindow::Commands commands;
    const std::string message = "Report not sent: the Email id " + kName +
                                " is not a plain address of the form name@domain — enter one "
                                "plain address like name@example.com and run a Profile Scan";
    commands.emailReport = [message] { throw ds::CommandFailure(message); };
    ds::FormWindow form(commands);
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.email, Qt::LeftButton);
    EXPECT_TRUE(form.error->isElided()); // so that the whole message is the tooltip
    return {ds::test::shownText(*form.error), ds::test::shownToolTip(form.error->toolTip())};
}

// The Surveys window's status line when a command fails with a message naming the archive's
// folder.
QString surveysStatus(const fs::path& work) {
    ds::Settings settings;
    settings.archiveDir = (work / kFolder / "archive").string();
    ds::test::writeWorkingFiles(work / "files", "1");
    {
        ds::SurveyArchive archive(settings.archiveDir);
        ds::ArchivedSurvey survey;
        survey.customer = kName;
        archive.add(survey, work / "files");
    }
    const auto opener = ds::makeBrowserLauncher(ds::browserSettings());
    ds::SurveysWindow window(settings, *opener);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.selectSurvey(1);
    ds::SurveyArchive(settings.archiveDir).remove(1); // by another program, meanwhile
    QTest::mouseClick(window.openReportButton, Qt::LeftButton);
    return ds::test::shownText(*window.status);
}

// The settings dialog over a settings file in a folder with that kind of name, holding a value
// it refuses: where it saves, the one-line problem and the refused field's tooltip.
std::vector<QString> settingsDialog(const fs::path& work) {
    const fs::path file = work / kFolder / "settings.ini";
    fs::create_directories(file.parent_path());
    ds::test::writeFile(file, "[General]\nsmtpPort=58x7\n");
    const auto env = environmentWith({{"DEPTHSURVEY_SETTINGS", file.string()}});
    auto settings = ds::loadSettings(env).settings;
    ds::test::FakeSecretStore store;
    ds::SettingsDialog dialog(settings, store, file.string(), nullptr, env);
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    std::vector<QString> shown;
    for (const char* name : {"settingsFile", "problem"}) {
        const auto* label = dialog.findChild<QLabel*>(QLatin1String(name));
        EXPECT_NE(label, nullptr) << name;
        shown.push_back(label ? ds::test::shownText(*label) : QString());
    }
    const auto* port = dialog.findChild<QWidget*>(QStringLiteral("smtpPort"));
    EXPECT_NE(port, nullptr);
    shown.push_back(port ? ds::test::shownToolTip(port->toolTip()) : QString());
    return shown;
}

// A figure window's Save to a file name in a folder with that kind of name that does not exist:
// the message box that says it could not be saved.
QString figureSaveFailure(const fs::path& work) {
    ds::plot::Figure figure;
    figure.windowTitle = "Figure 1";
    figure.axes = ds::plot::Axes2D{{}, ds::plot::LinePlot{{0.0, 1.0}, {0.0, 1.0}}, {}, false};
    const QString target = q((work / kFolder / "Figure_1.png").string());

    QString shown;
    // Answers the file dialog and the message box while the Save action waits on them.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name) {
                name->setText(target);
                QTest::keyClick(name, Qt::Key_Return);
            } else {
                files->close();
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                shown = ds::test::shownText(*label);
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start(20);
    QTimer save;
    int ticks = 0;
    QObject::connect(&save, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w->windowTitle() != QStringLiteral("Figure 1"))
                continue;
            save.stop();
            for (QAction* action : w->actions())
                if (action->text().startsWith(QStringLiteral("Save")))
                    action->trigger(); // returns once the message box is answered
            w->close();
            return;
        }
        if (++ticks > 500) { // never shown: end the wait rather than hang
            save.stop();
            for (QWidget* w : QApplication::topLevelWidgets())
                w->close();
        }
    });
    save.start(20);
    ds::plot::FigureWindows windows;
    windows.showAndWait({figure});
    return shown;
}

TEST(PlainText, EveryPlaceShowsTheTextAsTyped) {
    ds::test::TempDir dir;
    const auto [status, statusTip] = formStatus();
    const auto dialog = settingsDialog(dir.path() / "settings");
    struct Case {
        const char* place;
        QString shown;
        std::string typed;
    };
    const Case cases[] = {
        {"form status label", status, kName},
        {"form status tooltip", statusTip, kName},
        {"Surveys window status", surveysStatus(dir.path() / "surveys"), kFolder},
        {"settings file label", dialog[0], kFolder},
        {"settings problem", dialog[1], kFolder},
        {"refused setting tooltip", dialog[2], kFolder},
        {"figure save failure", figureSaveFailure(dir.path() / "figures"), kFolder},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.shown.contains(q(c.typed))) << c.place << " shows: " << c.shown.toStdString();
    // The whole message, not a part of it, is the status label's tooltip.
    EXPECT_TRUE(statusTip.startsWith(QStringLiteral("Report not sent: the Email id <h1")))
        << statusTip.toStdString();
    EXPECT_TRUE(statusTip.endsWith(QStringLiteral("run a Profile Scan")));
}

} // namespace
