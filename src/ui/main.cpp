// depthsurvey: the survey form window and its four commands.
#include "app/ModuleSettings.h"
#include "app/SettingsProblems.h"
#include "app/SurveyApplication.h"
#include "core/CommandFailure.h"
#include "core/CommandLine.h"
#include "core/ProgramNameStreamBuf.h"
#include "core/RandomDraw.h"
#include "core/StagedFiles.h"
#include "platform/browser/BrowserLauncher.h"
#include "platform/clock/Clock.h"
#include "platform/secrets/KeychainSecretStore.h"
#include "platform/secrets/SecretStore.h"
#include "platform/wifi/WifiControlFactory.h"
#include "ui/AboutDialog.h"
#include "ui/BusyWindowGuard.h"
#include "ui/FormWindow.h"
#include "ui/OperatorGuide.h"
#include "ui/ProgramIcon.h"
#include "ui/SettingsDialog.h"
#include "ui/SurveysWindow.h"
#include "ui/TeamUploadRunner.h"
#include "ui/WindowCommands.h"

#include <QApplication>
#include <iostream>
#include <string>
#include <string_view>

namespace {

const char* const kProgram = "depthsurvey";
const char* const kUsage = R"(Usage: depthsurvey [--help] [--version]

Opens the survey form: Profile Scan, Send Report, Geo-Location and Clear, the Surveys window
(Ctrl+H) and the settings (Ctrl+,). A scan writes result.csv, Figure_1.png..Figure_4.png and
profile.pdf into the current working directory. For a scan without a window see
depthsurvey-scan --help; for the survey archive, depthsurvey-archive --help.

Settings come from the system settings file (/etc/xdg/depthsurvey/settings.ini), the user's
settings file and DEPTHSURVEY_* environment variables (see docs/settings.md). The toolkit's own
options (-platform, -style, ...) are taken as Qt takes them.

  --help      show this text
  --version   show the version
)";

} // namespace

int main(int argc, char** argv) {
    ds::NameEveryLine named(std::cerr, kProgram);
    // Answered before the toolkit starts, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (ds::answersHelpOrVersion(arg, kUsage, kProgram))
            return 0;
    }
    QApplication qtApp(argc, argv);
    // The toolkit has taken its own options out of argv: anything left is not ours.
    if (argc > 1) {
        const std::string arg = argv[1];
        std::ostream plainErr(named.original());
        return ds::usageError(plainErr, kProgram,
                              arg.starts_with('-') ? "unknown option " + arg
                                                   : "takes no arguments, not " + arg);
    }
    QApplication::setApplicationName(QStringLiteral("depthsurvey"));
    QApplication::setOrganizationName(QStringLiteral("depthsurvey"));
    // Lets the desktop match the window to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.depthsurvey"));
    // Every window of the program, the figure windows too, shows the program's icon.
    QApplication::setWindowIcon(ds::programIcon());

    // The generator of every random value in this run is seeded first of all.
    auto random = std::make_unique<ds::SeededRandomDraw>(ds::SeededRandomDraw::unpredictableSeed());

    const auto env = ds::processEnvironment();
    // Nothing this program starts (the browser of Geo-Location) needs the secrets.
    ds::withdrawSecretsFromEnvironment();
    auto [settings, settingsProblems] = ds::loadSettings(env);
    ds::KeychainSecretStore secrets;
    ds::loadSecrets(ds::secretSettings(settings), secrets, env);

    std::unique_ptr<ds::FormWindow> window;
    // Long waits keep the window painted, and stop once the operator has closed the form.
    const ds::KeepAlive keepAlive = ds::windowKeepAlive([&window] { return window.get(); });
    ds::SurveyApplication::Services services{
        std::move(random), std::make_unique<ds::SystemClock>(keepAlive),
        ds::makeBrowserLauncher(ds::browserSettings()), &ds::makeWifiControl, keepAlive};

    // A scan killed part-way leaves its hidden staging folder behind; one still in use by
    // another instance in this folder is locked and stays.
    for (const auto& problem : ds::sweepStaleStaging().problems)
        std::cerr << "depthsurvey: " << problem << '\n';

    std::unique_ptr<ds::SurveyApplication> survey;
    try {
        survey = std::make_unique<ds::SurveyApplication>(std::move(settings), std::move(services),
                                                         std::cout);
    } catch (const ds::CommandFailure& failure) {
        // Without result.csv there is nothing to scan into: the window is not built.
        std::cerr << "depthsurvey: " << failure.what() << '\n';
        return 1;
    }

    auto commands = ds::windowCommands(
        *survey, [&window]() -> ds::FormWindow& { return *window; },
        [&] {
            ds::SettingsDialog dialog(survey->settings(), secrets, ds::settingsFilePath(env),
                                      window.get(), env);
            dialog.exec();
        });
    const auto opener = ds::makeBrowserLauncher(ds::browserSettings());
    ds::SurveysWindow* surveys = nullptr; // owned by the form, made on first use
    commands.openSurveys = [&] {
        if (!surveys)
            surveys = new ds::SurveysWindow(survey->settings(), *opener, window.get());
        surveys->show();
        surveys->refresh();
        surveys->raise();
        surveys->activateWindow();
    };
    commands.showHelp = [&] { ds::openOperatorGuide(*opener, QApplication::applicationDirPath()); };
    commands.showAbout = [&] {
        ds::AboutDialog about(QString::fromStdString(ds::settingsFilePath(env)),
                              QString::fromStdString(survey->settings().archiveDir), *opener,
                              window.get());
        about.exec();
    };
    window = std::make_unique<ds::FormWindow>(std::move(commands));
    // A refused value is lost alone; the operator hears of it now, not only when a command
    // needs it.
    ds::reportSettingsProblems(settingsProblems, "depthsurvey", std::cerr, window.get());
    // Waiting surveys go up beside the event loop: now, and after every archived scan.
    ds::TeamUploadRunner uploads(
        survey->settings(),
        [&window](const std::string& text, std::optional<ds::FailureKind> kind) {
            if (kind)
                window->showStatus(text, *kind);
            else
                window->showProgress(text);
        });
    survey->onSurveyArchived([&uploads] { uploads.start(); });
    window->show();
    uploads.start();
    return QApplication::exec();
}
