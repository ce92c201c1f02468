// ui_screenshots OUTDIR TAG: grabs the Surveys window over the archive in
// DEPTHSURVEY_ARCHIVE_DIR, the settings dialog over the settings the environment gives, and the
// four figure windows of the default profile, as OUTDIR/<window>-TAG.png; with a team archive
// set, the Surveys window's Team view too. Run it once as it is
// and once with QT_SCALE_FACTOR=2 (scripts/screenshots does both) and look at the pictures.
#include "core/Listing.h"
#include "core/RandomDraw.h"
#include "core/Settings.h"
#include "core/SurveyRecord.h"
#include "figures/ProfileFigures.h"
#include "platform/browser/BrowserLauncher.h"
#include "platform/plot/FigureWindows.h"
#include "profile/ResultTable.h"
#include "profile/SourceWrite.h"
#include "support/FakeSecretStore.h"
#include "ui/AboutDialog.h"
#include "ui/FormWindow.h"
#include "ui/ProgramIcon.h"
#include "ui/SettingsDialog.h"
#include "ui/SurveysWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <iostream>
#include <sstream>

namespace {

// Swallows the text that SourceWrite sends to its listing, so the scan can run here without a
// listing window.
class NoListing final : public ds::Listing {
public:
    void clear() override {}
    void append(std::string_view) override {}
};

// Reports success without opening anything, so the windows that need a launcher can be built
// without starting a browser.
class NoBrowser final : public ds::BrowserLauncher {
public:
    bool open(const std::string&) override { return true; }
};

// main fills both from the arguments before the first save, which builds each path from them.
QString outDir;
QString tag;
// Counts the pictures that could not be written; save carries on after one, and main turns the
// count into the exit status.
int failures = 0;

// Handles the pending events first, so that a window that was only just shown is laid out before
// it is grabbed. With the tag "2x", the name "form" becomes form-2x.png in outDir.
void save(QWidget& window, const QString& name) {
    QApplication::processEvents();
    const QString path = QDir(outDir).filePath(name + QLatin1Char('-') + tag + ".png");
    if (!window.grab().save(path)) {
        std::cerr << "ui_screenshots: could not write " << path.toStdString() << '\n';
        ++failures;
        return;
    }
    std::cout << path.toStdString() << '\n';
}

// The figure windows of the default scan (Sensor Range 60, Depth Range 300), each grabbed as it
// first appears; then they are closed so that showAndWait returns.
void figureWindows() {
    // openFile and readTable are given no path, so the scan runs with a temporary folder as its
    // current directory.
    QTemporaryDir work;
    const QString before = QDir::currentPath();
    QDir::setCurrent(work.path());
    ds::ResultTable table;
    table.openFile();
    NoListing listing;
    std::ostringstream diagnostics;
    // The fixed seed makes the draws repeat from run to run, so pictures taken at different times
    // can be compared.
    ds::SeededRandomDraw random(2021);
    ds::SourceWrite(table, listing, diagnostics, random, 1, 60, 1, 300, 10, 153.0, 213.0, 273.0,
                    200, 1000, 12.918249, 80.194524);
    ds::SurveyRecord record;
    // The same 60 and 300 that SourceWrite was given above; change them together.
    record.maX = 60;
    record.maY = 300;
    auto figures = ds::composeProfileFigures(ds::readTable(), record);
    ds::plot::FigureWindows windows;
    // showAndWait blocks until the windows are closed, so the grabbing has to be set up beforehand
    // and run from a timer inside that wait.
    QTimer grabber;
    QObject::connect(&grabber, &QTimer::timeout, [&] {
        int shown = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().startsWith(QStringLiteral("Figure ")))
                ++shown;
        if (shown < 4)
            return;
        // Stopped before the first save: save processes events, and another timeout delivered
        // there would start a second round of grabs.
        grabber.stop();
        // The window title gives the file name: "Figure 1" is saved as figure-1.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().startsWith(QStringLiteral("Figure ")))
                save(*w, w->windowTitle().toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
        windows.closeAll();
    });
    grabber.start(50);
    windows.showAndWait(std::move(figures));
    // Moves out of the temporary folder before work is destroyed and deletes it.
    QDir::setCurrent(before);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::cerr << "usage: ui_screenshots OUTDIR TAG\n";
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    tag = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(outDir);
    QApplication::setWindowIcon(ds::programIcon());

    const auto env = ds::processEnvironment();
    auto loaded = ds::loadSettings(env);
    NoBrowser browser;

    ds::FormWindow form({});
    form.show();
    save(form, QStringLiteral("form"));

    {
        ds::SurveysWindow surveys(loaded.settings, browser);
        surveys.show();
        surveys.refresh();
        save(surveys, QStringLiteral("surveys"));
        // With a team archive set (DEPTHSURVEY_TEAM_ARCHIVE), its view once it has loaded.
        if (!loaded.settings.teamArchive.empty()) {
            surveys.showTeam(true);
            QElapsedTimer waited;
            waited.start();
            while (surveys.status->text().endsWith(QChar(0x2026)) && waited.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            save(surveys, QStringLiteral("surveys-team"));
        }
    }
    {
        ds::test::FakeSecretStore secrets;
        secrets.secrets["unitKey"] = "stored";
        ds::SettingsDialog dialog(loaded.settings, secrets, ds::settingsFilePath(env), nullptr,
                                  env);
        dialog.show();
        save(dialog, QStringLiteral("settings"));
    }
    {
        ds::AboutDialog about(QString::fromStdString(ds::settingsFilePath(env)),
                              QString::fromStdString(loaded.settings.archiveDir), browser);
        about.show();
        save(about, QStringLiteral("about"));
    }
    figureWindows();
    return failures == 0 ? 0 : 1;
}
