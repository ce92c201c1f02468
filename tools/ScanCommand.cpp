// depthsurvey-scan: one Profile Scan without a window, for automation and machines without a
// display. The same scan code as the window's button, in the current working directory.
#include "HeadlessForm.h"
#include "TeamUploadAfterScan.h"
#include "WipingStreamBuf.h"
#include "app/GnssPositionCommand.h"
#include "app/ModuleSettings.h"
#include "app/SettingsProblems.h"
#include "app/SurveyApplication.h"
#include "core/CommandFailure.h"
#include "core/CommandLine.h"
#include "core/ProgramNameStreamBuf.h"
#include "core/RandomDraw.h"
#include "core/StagedFiles.h"
#include "core/WorkingFiles.h"
#include "platform/browser/BrowserLauncher.h"
#include "platform/clock/Clock.h"
#include "platform/plot/FontWarmUp.h"
#include "platform/secrets/KeychainSecretStore.h"
#include "platform/secrets/SecretStore.h"
#include "platform/wifi/WifiControlFactory.h"

#include <QApplication>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <unistd.h>
#include <variant>

namespace {

const char* const kUsage = R"(Usage: depthsurvey-scan [options]

Runs one Profile Scan without a window, exactly as the Profile Scan button does, in the current
working directory: result.csv, Figure_1.png..Figure_4.png and profile.pdf are written there.
Each text option becomes the text of the matching form entry exactly as given; an option left
out is an empty entry.

  --customer T       Customer Name
  --surveyor T       Surveyor Name
  --depth-range T    Depth Range (whole number, metres)
  --sensor-range T   Sensor Range (whole number, metres)
  --latitude T       Latitude (decimal degrees)
  --longitude T      Longitude (decimal degrees)
  --gnss             Latitude and Longitude from the GNSS receiver through gpsd (setting
                     gnssSource), averaged as Position from GNSS does in the window; not
                     together with --latitude or --longitude
  --email T          Email id (report recipient)
  --location T       Location Name
  --seed N           seed the random draws of the run (0..18446744073709551615) for a
                     reproducible scan
  --send-report      after a successful scan, send profile.pdf as Send Report does
  --no-archive       do not keep this scan in the survey archive
  --no-upload        do not upload to the team archive after this scan
  --help             show this text
  --version          show the version

Settings come from the system settings file (/etc/xdg/depthsurvey/settings.ini), the user's
settings file and DEPTHSURVEY_* environment variables (see docs/settings.md); set
DEPTHSURVEY_WIFI_CONTROL=none to skip the Wi-Fi join. A settings value that cannot be used is
named on standard error and lost alone: the scan fails only if it needs that setting.

Scans in one working directory take turns: a scan started while another (of this command or
of the window) works there waits until that one has archived its survey.

A scan that writes its report is kept in the survey archive (setting archiveDir, default
$XDG_DATA_HOME/depthsurvey; see depthsurvey-archive --help). When it cannot be archived the scan
still succeeds and standard error says why. With a team archive (setting teamArchive), the
surveys waiting for it are uploaded after the scan for at most teamUploadLimit seconds (10 by
default); what is not uploaded by then stays waiting for the next scan, the window or
depthsurvey-archive sync, and standard error says so on one line. The exit status stays 0.

Standard output carries the diagnostic lines of the scan; a failure message goes to standard
error; every line there starts with "depthsurvey-scan: ". When standard error is a terminal, it
also shows what the scan is doing on one line that is redrawn in place and wiped at the end, and
ends with the files written and the number of the archived survey. Exit status: 0 success, 1 the
scan (or the sending) failed, 2 bad usage.
)";

const char* const kProgram = "depthsurvey-scan";

// Standard error as it is, for the usage error's two lines (the second names no program).
std::ostream* usageOut = &std::cerr;

int usageError(const std::string& message) {
    return ds::usageError(*usageOut, kProgram, message);
}

// What the command line asks for: the form's entries and how to run the scan.
struct ScanOptions {
    ds::FormEntries entries;
    std::optional<std::uint64_t> seed;
    bool sendReport = false;
    bool archive = true;
    bool upload = true;
    bool gnss = false;
};

// The options, or the exit status when the command ends here (--help, a usage error).
std::variant<ScanOptions, int> parseOptions(int argc, char** argv) {
    const std::map<std::string, std::string ds::FormEntries::*> textOptions = {
        {"--customer", &ds::FormEntries::name_field},
        {"--surveyor", &ds::FormEntries::course_field},
        {"--depth-range", &ds::FormEntries::sem_field},
        {"--sensor-range", &ds::FormEntries::maX_field},
        {"--latitude", &ds::FormEntries::form_no_field},
        {"--longitude", &ds::FormEntries::contact_no_field},
        {"--email", &ds::FormEntries::email_id_field},
        {"--location", &ds::FormEntries::address_field},
    };
    ScanOptions options;
    bool typedPosition = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (ds::answersHelpOrVersion(arg, kUsage, kProgram))
            return 0;
        if (arg == "--send-report") {
            options.sendReport = true;
            continue;
        }
        if (arg == "--no-archive") {
            options.archive = false;
            continue;
        }
        if (arg == "--no-upload") {
            options.upload = false;
            continue;
        }
        if (arg == "--gnss") {
            options.gnss = true;
            continue;
        }
        const bool known = textOptions.count(arg) || arg == "--seed";
        if (!known)
            return usageError("unknown option " + arg);
        if (i + 1 >= argc)
            return usageError(arg + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--seed") {
            std::uint64_t number = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), number);
            if (value.empty() || error != std::errc() || end != value.data() + value.size())
                return usageError("--seed needs a whole number from 0 to 18446744073709551615");
            options.seed = number;
        } else {
            options.entries.*textOptions.at(arg) = value;
            typedPosition = typedPosition || arg == "--latitude" || arg == "--longitude";
        }
    }
    if (options.gnss && typedPosition)
        return usageError("--gnss takes the position from the receiver: not together with "
                          "--latitude or --longitude");
    return options;
}

// What an operator at a terminal is told at the end: the files in the working folder and the
// survey's number in the archive.
void printSummary(std::ostream& err, const ds::SurveyApplication& survey) {
    err << "wrote " << ds::kResultTableFile;
    for (int n = 1; n <= ds::kFigureCount; ++n)
        err << ", " << ds::figureFileName(n).string();
    err << ", " << ds::kReportFile << " in " << std::filesystem::current_path().string() << '\n';
    if (const auto id = survey.archiving().lastArchived())
        err << "survey " << *id << " archived in " << survey.archiving().lastArchiveFolder()
            << '\n';
}

// Runs the scan (and the sending) the options ask for; gives the exit status. Progress is drawn
// on terminalOut, standard error's own buffer, since it is no line of text.
int runScan(const ScanOptions& options, std::streambuf* terminalOut) {
    auto random = std::make_unique<ds::SeededRandomDraw>(
        options.seed ? *options.seed : ds::SeededRandomDraw::unpredictableSeed());
    // Progress only where someone watches it; a pipe or a log file gets nothing extra. Lines
    // written to the same terminal meanwhile wipe the progress line first.
    std::ostream terminal(terminalOut);
    const bool progressShown = isatty(STDERR_FILENO) == 1;
    ds::HeadlessForm form(options.entries, progressShown ? &terminal : nullptr);
    std::optional<ds::WipeBeforeWriting> wipingErr;
    std::optional<ds::WipeBeforeWriting> wipingOut;
    if (progressShown) {
        wipingErr.emplace(std::cerr, [&form] { form.wipeProgress(); });
        if (isatty(STDOUT_FILENO) == 1)
            wipingOut.emplace(std::cout, [&form] { form.wipeProgress(); });
    }
    try {
        const auto env = ds::processEnvironment();
        ds::withdrawSecretsFromEnvironment();
        auto [settings, problems] = ds::loadSettings(env);
        // A refused value is lost alone: the scan goes on and fails only if it needs that one.
        ds::reportSettingsProblems(problems, "depthsurvey-scan", std::cerr, nullptr);
        // The keyring is asked only for what this run can use: a scan without the Wi-Fi join and
        // without sending needs no secret, and looking one up may make the desktop ask to unlock.
        const ds::SecretsWanted wanted = [&](const std::string& name) {
            if (name == "unitKey")
                return settings.wifiControl != "none";
            if (name == "mailPassword")
                return options.sendReport;
            if (name == "teamPassword")
                return options.archive && options.upload && !settings.teamArchive.empty();
            return true;
        };
        ds::KeychainSecretStore secrets;
        ds::loadSecrets(ds::secretSettings(settings), secrets, env, wanted);
        // What a killed scan left behind goes; what a live one in this folder holds stays.
        for (const auto& problem : ds::sweepStaleStaging().problems)
            std::cerr << "depthsurvey-scan: " << problem << '\n';
        const ds::Settings teamSettings = settings;
        std::optional<ds::GnssFill> gnss;
        if (options.gnss) {
            ds::SystemClock clock;
            gnss = ds::takeGnssPosition(
                settings, clock, [&form](const std::string& text) { form.showProgress(text); }, {});
            form.endProgress();
            auto entries = form.entries();
            entries.form_no_field = gnss->latitudeText;
            entries.contact_no_field = gnss->longitudeText;
            form.setEntries(std::move(entries));
        }
        ds::SurveyApplication survey(std::move(settings),
                                     {std::move(random),
                                      std::make_unique<ds::SystemClock>(),
                                      ds::makeBrowserLauncher(ds::browserSettings()),
                                      &ds::makeWifiControl,
                                      {}},
                                     std::cout);
        survey.setArchiving(options.archive, options.seed);
        if (gnss)
            survey.setGnssFill(*gnss);
        survey.scanForMaps(form, false);
        if (options.sendReport)
            survey.emailReport();
        if (options.archive && options.upload)
            ds::uploadAfterScan(teamSettings, "depthsurvey-scan", std::cerr);
        if (progressShown)
            printSummary(std::cerr, survey);
    } catch (const ds::CommandFailure& failure) {
        std::cout.flush();
        std::cerr << failure.what() << '\n';
        return 1;
    } catch (const std::exception& unexpected) {
        std::cout.flush();
        std::cerr << "depthsurvey-scan: " << unexpected.what() << '\n';
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    ds::NameEveryLine named(std::cerr, kProgram);
    std::ostream plainErr(named.original());
    usageOut = &plainErr;
    const auto parsed = parseOptions(argc, argv);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;

    // Figures are drawn with the toolkit, which needs a platform even without a screen.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    QApplication qtApp(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("depthsurvey"));
    // Nothing draws text before the figures: the font configuration is read meanwhile.
    ds::plot::warmUpFontsInBackground();
    return runScan(std::get<ScanOptions>(parsed), named.original());
}
