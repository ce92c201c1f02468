// depthsurvey-scan run as a process against the real unit simulator, as automation would run it.
#include "core/WorkingFolderLock.h"
#include "peers/GpsFake.h"
#include "peers/SmtpServer.h"
#include "peers/UnitSimulator.h"
#include "support/TempDir.h"
#include "support/TextLines.h"

#include <QCryptographicHash>
#include <QImage>
#include <QProcess>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using ds::test::lines;

const QString kScan = QStringLiteral(DS_BINARY_DIR "/tools/depthsurvey-scan");

struct ScanRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class ScanCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        unitAddress = unit.start();
        ASSERT_FALSE(unitAddress.isEmpty()) << unit.banner();
    }

    QProcessEnvironment scanEnvironment(const QString& address = {}) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DEPTHSURVEY_SETTINGS"), QString::fromStdString(settingsFile()));
        env.insert(QStringLiteral("DEPTHSURVEY_WIFI_CONTROL"), QStringLiteral("none"));
        env.insert(QStringLiteral("DEPTHSURVEY_UNIT_ADDRESS"),
                   address.isEmpty() ? unitAddress : address);
        env.insert(QStringLiteral("DEPTHSURVEY_MAKER_SITE"),
                   QStringLiteral("https://maker.example"));
        env.insert(QStringLiteral("DEPTHSURVEY_MAP_BASE"), QStringLiteral("https://maps.example"));
        for (const auto& name : unsetVariables)
            env.remove(name);
        env.insert(QStringLiteral("DEPTHSURVEY_ARCHIVE_DIR"),
                   QString::fromStdString((dir.path() / "archive").string()));
        for (const auto& name : unsetVariables)
            env.remove(name);
        env.insert(QStringLiteral("XDG_DATA_HOME"),
                   QString::fromStdString((dir.path() / "data").string()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Keeps the toolkit's note about a missing runtime folder off standard error.
        const auto runtime = dir.path() / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
        return env;
    }

    ScanRun scan(const QStringList& args, const QString& address = {}) {
        QProcess process;
        process.setProcessEnvironment(scanEnvironment(address));
        process.setWorkingDirectory(QString::fromStdString(dir.path().string()));
        process.start(kScan, args);
        EXPECT_TRUE(process.waitForFinished(120000));
        return {process.exitCode(), process.readAllStandardOutput().toStdString(),
                process.readAllStandardError().toStdString()};
    }

    // Absent unless a test writes it.
    std::string settingsFile() const { return (dir.path() / "settings.ini").string(); }

    ds::test::TempDir dir;
    ds::test::UnitSimulator unit;
    QString unitAddress;
    QStringList unsetVariables;
};

const QStringList kDefaultExample = {"--sensor-range", "60",  "--depth-range", "300",
                                     "--seed",         "2026"};

TEST_F(ScanCommandTest, SameSeedGivesTheSameTableAndOnlyDiagnosticsOnStdout) {
    const auto first = scan(kDefaultExample);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.err, "");
    const auto table = ds::test::readFile(dir.path() / "result.csv");
    for (const char* file :
         {"Figure_1.png", "Figure_2.png", "Figure_3.png", "Figure_4.png", "profile.pdf"})
        EXPECT_TRUE(std::filesystem::exists(dir.path() / file)) << file;

    const auto out = lines(first.out);
    ASSERT_EQ(out.size(), 9u) << first.out;
    EXPECT_EQ(out[0].rfind("the value of n is:  b'", 0), 0u) << out[0];
    EXPECT_EQ(out[1].substr(0, 30), "[11.918249, 12.118248999999999");
    EXPECT_EQ(out[4], "[1.0, 31.0, 61.0, 91.0, 121.0, 151.0, 181.0, 211.0, 241.0, 271.0]");
    EXPECT_EQ(out[5].substr(0, 35), "[1.0, 6.9, 12.8, 18.700000000000003");
    EXPECT_EQ(out[8].rfind("Current Timestamp :  ", 0), 0u) << out[8];

    const auto second = scan(kDefaultExample);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(ds::test::readFile(dir.path() / "result.csv"), table);
    const auto other = scan({"--sensor-range", "60", "--depth-range", "300", "--seed", "2027"});
    ASSERT_EQ(other.exitCode, 0) << other.err;
    EXPECT_NE(ds::test::readFile(dir.path() / "result.csv"), table);
}

TEST_F(ScanCommandTest, FailuresGoToStderrWithStatusOne) {
    const std::pair<QStringList, std::string> cases[] = {
        {{}, "Fill the form above to Proceed\n"},
        {{"--sensor-range", "60", "--depth-range", "300m"}, "Depth Range must be a whole number\n"},
        {{"--customer", "Ann"}, "Depth Range is empty: enter a whole number\n"},
        {{"--sensor-range", "60", "--depth-range", "300", "--latitude", "12,5"},
         "Latitude must be a decimal number\n"},
    };
    for (const auto& [args, message] : cases) {
        const auto run = scan(args);
        EXPECT_EQ(run.exitCode, 1) << message;
        EXPECT_EQ(run.err, "depthsurvey-scan: " + message);
        EXPECT_EQ(ds::test::readFile(dir.path() / "result.csv"),
                  "horizontal,vertical,Res,Latitude,Longitude\r\n");
    }
}

TEST_F(ScanCommandTest, AnAbsentUnitEndsTheScanAndKeepsTheEarlierReport) {
    ASSERT_EQ(scan(kDefaultExample).exitCode, 0);
    const auto report = ds::test::readFile(dir.path() / "profile.pdf");
    // A port on loopback with nothing listening: the simulator's own port once it has stopped.
    const QString address = unitAddress;
    unit.stop();
    const auto run = scan(kDefaultExample, address);
    EXPECT_EQ(run.exitCode, 1);
    // Our own note on the cause may come first; the status message is the last line.
    const std::string expected = "depthsurvey-scan: Connection Error-Check Units\n";
    ASSERT_GE(run.err.size(), expected.size());
    EXPECT_EQ(run.err.substr(run.err.size() - expected.size()), expected);
    EXPECT_EQ(ds::test::readFile(dir.path() / "result.csv"),
              "horizontal,vertical,Res,Latitude,Longitude\r\n");
    EXPECT_EQ(ds::test::readFile(dir.path() / "profile.pdf"), report);
}

TEST_F(ScanCommandTest, UsageErrorsAndHelp) {
    const QStringList bad[] = {{"--depth"}, {"--seed", "-1"}, {"--seed", "x"}, {"--customer"}};
    for (const auto& args : bad) {
        const auto run = scan(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_NE(run.err.find("\nTry 'depthsurvey-scan --help'\n"), std::string::npos) << run.err;
        EXPECT_EQ(lines(run.err).size(), 2u) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "result.csv"));
    }
    const auto help = scan({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--sensor-range"), std::string::npos);
}

// One refused value in the settings file is lost alone: the scan runs unless it needs that value,
// and a command that needs it names it.
TEST_F(ScanCommandTest, ARefusedSettingStopsOnlyWhatNeedsIt) {
    const auto refusal = [this](const char* name) {
        return std::string("Setting ") + name + " in " + settingsFile() +
               " holds a comma: enclose the value in double quotes\n";
    };
    ds::test::writeFile(settingsFile(), "[General]\nfromaddr=ann@example.org\n"
                                        "smtpServer=mail.example\n"
                                        "mailRecipient=a@example.org, b@example.org\n");
    auto run = scan(kDefaultExample);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "depthsurvey-scan: " + refusal("mailRecipient"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "profile.pdf"));

    run = scan(kDefaultExample + QStringList{"--send-report"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "depthsurvey-scan: " + refusal("mailRecipient") +
                           "depthsurvey-scan: " + refusal("mailRecipient"));

    // The report needs makerSite: the scan stops before the unit is reached.
    ds::test::writeFile(settingsFile(), "[General]\nmakerSite=https://maker.example/a,b\n");
    unsetVariables = {QStringLiteral("DEPTHSURVEY_MAKER_SITE")};
    run = scan(kDefaultExample);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "depthsurvey-scan: " + refusal("makerSite") +
                           "depthsurvey-scan: " + refusal("makerSite"));
    EXPECT_EQ(run.out, "");

    // The archive is no part of the scan: the scan succeeds, and the default archive does not
    // take the survey in place of the refused one.
    ds::test::writeFile(settingsFile(),
                        "[General]\narchiveDir=" + (dir.path() / "x,y").string() + "\n");
    unsetVariables = {QStringLiteral("DEPTHSURVEY_ARCHIVE_DIR")};
    run = scan(kDefaultExample);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "depthsurvey-scan: " + refusal("archiveDir") +
                           "depthsurvey-scan: This survey was not archived: the setting archiveDir "
                           "was refused\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data" / "depthsurvey"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x,y"));
}

// depthsurvey-scan with its standard error on a pseudo-terminal, as in an operator's shell, and
// its standard output on the same terminal or on a pipe. Gives what the terminal received, and
// the pipe's text.
struct TerminalRun {
    int exitCode = -1;
    std::string terminal;
    std::string out;
};

TerminalRun runOnTerminal(const QStringList& args, const QProcessEnvironment& env,
                          const std::filesystem::path& workDir, bool stdoutOnTerminal) {
    int master = -1, slave = -1;
    int outPipe[2] = {-1, -1};
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || pipe(outPipe) != 0) {
        ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        return {};
    }
    std::vector<std::string> arguments{kScan.toStdString()};
    for (const QString& arg : args)
        arguments.push_back(arg.toStdString());
    std::vector<std::string> environment;
    for (const QString& entry : env.toStringList())
        environment.push_back(entry.toStdString());

    const pid_t child = fork();
    if (child == 0) {
        setsid();
        dup2(slave, STDERR_FILENO);
        dup2(stdoutOnTerminal ? slave : outPipe[1], STDOUT_FILENO);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        close(master);
        close(slave);
        close(outPipe[0]);
        close(outPipe[1]);
        if (chdir(workDir.c_str()) != 0)
            _exit(126);
        std::vector<char*> argv, envp;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(slave);
    close(outPipe[1]);
    TerminalRun run;
    char buffer[4096];
    // The terminal reports EIO once the last writer of its other end has gone.
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
        run.terminal.append(buffer, static_cast<size_t>(n));
    for (ssize_t n; (n = read(outPipe[0], buffer, sizeof buffer)) > 0;)
        run.out.append(buffer, static_cast<size_t>(n));
    close(master);
    close(outPipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The progress texts of one terminal line redrawn in place: "\r" text "\x1b[K" each, and a wipe
// ("\r\x1b[K", an empty text) where the line was cleared.
std::vector<std::string> progressTexts(const std::string& terminal) {
    std::vector<std::string> texts;
    size_t at = 0;
    while ((at = terminal.find('\r', at)) != std::string::npos) {
        const size_t end = terminal.find("\x1b[K", at);
        const size_t nextReturn = terminal.find('\r', at + 1);
        if (end != std::string::npos && (nextReturn == std::string::npos || end < nextReturn))
            texts.push_back(terminal.substr(at + 1, end - at - 1));
        ++at;
    }
    return texts;
}

TEST_F(ScanCommandTest, OnATerminalTheStepsShowOnOneLineRedrawnInPlace) {
    const auto env = scanEnvironment();
    auto run = runOnTerminal(kDefaultExample, env, dir.path(), false);
    ASSERT_EQ(run.exitCode, 0) << run.terminal;
    // Standard output, a pipe here, carries the diagnostics as ever and nothing else.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 9) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);

    // Standard error is the redrawn line, each step once (the probe once per second it waits),
    // wiped at the end, then the summary: the files written and the survey's number.
    const std::string summary =
        "depthsurvey-scan: wrote result.csv, Figure_1.png, Figure_2.png, Figure_3.png, "
        "Figure_4.png, profile.pdf in " +
        std::filesystem::canonical(dir.path()).string() +
        "\r\ndepthsurvey-scan: survey 1 archived in " + (dir.path() / "archive").string() + "\r\n";
    ASSERT_GT(run.terminal.size(), summary.size());
    EXPECT_EQ(run.terminal.substr(run.terminal.size() - summary.size()), summary);
    run.terminal.resize(run.terminal.size() - summary.size());
    EXPECT_EQ(run.terminal.find('\n'), std::string::npos) << run.terminal;
    std::vector<std::string> texts = progressTexts(run.terminal);
    const std::string probing = "Probing the unit\u2026 ";
    ASSERT_FALSE(texts.empty()) << run.terminal;
    EXPECT_EQ(texts.front(), probing + "0 s");
    std::erase_if(texts, [&](const std::string& t) { return t.rfind(probing, 0) == 0; });
    EXPECT_EQ(texts,
              (std::vector<std::string>{"Generating the profile\u2026", "Drawing the figures\u2026",
                                        "Writing the report\u2026", ""}));
    EXPECT_EQ(run.terminal.substr(run.terminal.size() - 4), "\r\x1b[K");

    // Both on the terminal: every diagnostic line starts on a line of its own, the progress
    // line wiped before it.
    const auto both = runOnTerminal(kDefaultExample, env, dir.path(), true);
    ASSERT_EQ(both.exitCode, 0) << both.terminal;
    for (const char* start : {"the value of n is:", "[1.0, 31.0", "Current Timestamp"}) {
        const size_t at = both.terminal.find(start);
        ASSERT_NE(at, std::string::npos) << start;
        ASSERT_GE(at, 4u);
        const std::string before = both.terminal.substr(at - 4, 4);
        EXPECT_TRUE(before == "\r\x1b[K" || before.substr(2) == "\r\n") << start;
    }
    EXPECT_EQ(both.terminal.substr(both.terminal.size() - 2), "\r\n"); // ends on a clean line

    // A failure: the line is wiped and the message stands alone on its line.
    const auto failed = runOnTerminal({"--sensor-range", "60"}, env, dir.path(), false);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.terminal, "depthsurvey-scan: Depth Range is empty: enter a whole number\r\n");
}

// True once the kernel lists a process blocked on a lock of the file with this inode.
bool someoneWaitsToLock(ino_t inode) {
    std::ifstream locks("/proc/locks");
    const std::string tail = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find(" -> FLOCK") != std::string::npos && line.find(tail) != std::string::npos)
            return true;
    return false;
}

// Another scan works in this folder (the window's, or another headless one): this one waits for
// it, says so on its line, and leaves that scan's table alone until then.
TEST_F(ScanCommandTest, OnATerminalAScanWaitingForAnotherInTheFolderSaysSo) {
    std::optional<ds::WorkingFolderLock> other = ds::WorkingFolderLock::tryTake(dir.path());
    ASSERT_TRUE(other.has_value());
    ds::test::writeFile(dir.path() / "result.csv", "the other scan's rows\r\n");
    const auto env = scanEnvironment();
    auto waiting = std::async(
        std::launch::async, [&] { return runOnTerminal(kDefaultExample, env, dir.path(), false); });
    struct stat lockFile {};
    ASSERT_EQ(::stat((dir.path() / ".depthsurvey.lock").c_str(), &lockFile), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!someoneWaitsToLock(lockFile.st_ino) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(someoneWaitsToLock(lockFile.st_ino));
    EXPECT_EQ(ds::test::readFile(dir.path() / "result.csv"), "the other scan's rows\r\n");
    other.reset();

    const auto run = waiting.get();
    ASSERT_EQ(run.exitCode, 0) << run.terminal;
    const auto texts = progressTexts(run.terminal);
    ASSERT_GE(texts.size(), 3u) << run.terminal;
    EXPECT_EQ(texts[0], "Waiting for another scan in this folder\u2026");
    EXPECT_EQ(texts[1], "") << "wiped once the other scan has let go";
    const auto table = ds::test::readFile(dir.path() / "result.csv");
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 101);
}

} // namespace

// The figures' decoded pixels for a fixed seed, against fingerprints kept beside this test: a
// faster encoder or a threaded pipeline must not change a single pixel. A deliberate visual change
// updates tests/tools/figure_pixels.txt in the same commit (the failure prints the new lines).
// The fingerprints hold for the Debian 12 builds the setup installs: Qt 6.4.2+dfsg-10,
// QCustomPlot 2.1.0+dfsg1-3.1, fonts-dejavu-core 2.37-6 and FreeType 2.12.1; another build of any
// of them may move anti-aliased pixels, so look at the figures before taking new fingerprints.
namespace {

constexpr const char* kPixelsPinnedTo =
    "pinned to Debian 12's Qt 6.4.2+dfsg-10, QCustomPlot 2.1.0+dfsg1-3.1, fonts-dejavu-core 2.37-6 "
    "and FreeType 2.12.1: with other versions, look at the figures, then update "
    "tests/tools/figure_pixels.txt";

std::string pixelFingerprint(const std::filesystem::path& png) {
    QImage image(QString::fromStdString(png.string()));
    if (image.isNull())
        return "undecodable";
    image = image.convertToFormat(QImage::Format_RGB888);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto rowBytes = static_cast<qsizetype>(image.width()) * 3;
    for (int y = 0; y < image.height(); ++y)
        hash.addData(
            QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes));
    return std::to_string(image.width()) + "x" + std::to_string(image.height()) + " " +
           hash.result().toHex().toStdString();
}

} // namespace

TEST_F(ScanCommandTest, FixedSeedFiguresKeepTheirPixels) {
    const auto run = scan(kDefaultExample);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string actual;
    for (int n = 1; n <= 4; ++n) {
        const std::string name = "Figure_" + std::to_string(n) + ".png";
        actual += name + " " + pixelFingerprint(dir.path() / name) + "\n";
    }
    const auto expected =
        ds::test::readFile(std::filesystem::path(DS_SOURCE_DIR) / "tests/tools/figure_pixels.txt");
    EXPECT_EQ(actual, expected) << kPixelsPinnedTo << " (Qt at run time: " << qVersion() << ")";
}

// libcurl and its TLS, LDAP and Kerberos libraries are loaded only for sending: a scan alone
// never maps them, and --send-report does (here against a port that refuses the connection).
namespace {

// A port on 127.0.0.1 that refuses connections for as long as this lives: bound, never listening.
class RefusingPort {
public:
    RefusingPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() {
        if (socket_ >= 0)
            ::close(socket_);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }

private:
    int socket_;
    int port_ = 0;
};

} // namespace

TEST_F(ScanCommandTest, OnlySendingLoadsTheMailLibrary) {
    const RefusingPort smtp;
    ASSERT_NE(smtp.port(), 0);
    const auto librariesLoaded = [&](const QStringList& args, int expectedExit) {
        const auto traces = dir.path() / "loader";
        std::filesystem::remove_all(traces);
        std::filesystem::create_directories(traces);
        QProcess process;
        auto env = scanEnvironment();
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        env.insert(QStringLiteral("LD_DEBUG_OUTPUT"),
                   QString::fromStdString((traces / "ld").string()));
        env.insert(QStringLiteral("DEPTHSURVEY_SMTP_SERVER"), QStringLiteral("localhost"));
        env.insert(QStringLiteral("DEPTHSURVEY_SMTP_PORT"), QString::number(smtp.port()));
        env.insert(QStringLiteral("DEPTHSURVEY_FROMADDR"), QStringLiteral("field@example.test"));
        env.insert(QStringLiteral("DEPTHSURVEY_MAIL_PASSWORD"), QStringLiteral("secret"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QString::fromStdString(dir.path().string()));
        process.start(kScan, args);
        EXPECT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), expectedExit) << process.readAllStandardError().toStdString();
        std::string loaded;
        for (const auto& trace : std::filesystem::directory_iterator(traces))
            loaded += ds::test::readFile(trace.path());
        EXPECT_NE(loaded.find("libQt6Gui"), std::string::npos) << "no loader trace was written";
        return loaded;
    };
    const std::string scanOnly = librariesLoaded(kDefaultExample, 0);
    EXPECT_EQ(scanOnly.find("libcurl"), std::string::npos);
    EXPECT_EQ(scanOnly.find("libssl"), std::string::npos);
    // Sending fails at the refused connection, after libcurl was loaded for it.
    const std::string sending = librariesLoaded(
        kDefaultExample + QStringList{"--email", "office@example.test", "--send-report"}, 1);
    EXPECT_NE(sending.find("libcurl.so.4"), std::string::npos);
}

// --gnss takes Latitude and Longitude from gpsd before the scan, and is refused beside a typed
// position.
TEST_F(ScanCommandTest, GnssPositionComesFromGpsdBeforeTheScan) {
    for (const char* typed : {"--latitude", "--longitude"}) {
        const auto run = scan({"--gnss", typed, "1.5"});
        EXPECT_EQ(run.exitCode, 2) << typed;
        EXPECT_NE(run.err.find("--gnss takes the position from the receiver"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "result.csv"));
    }

    const auto absent = "127.0.0.1:" + std::to_string(ds::test::unusedLoopbackPort());
    auto env = scanEnvironment();
    unsetVariables.clear();
    {
        const auto settings = settingsFile();
        std::ofstream(settings) << "[General]\ngnssSource=" << absent << "\n";
    }
    const auto refused = scan(QStringList(kDefaultExample) << "--gnss");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err,
              "depthsurvey-scan: No GNSS receiver: gpsd not reachable at " + absent + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "archive/surveys/1"));

    const auto log = std::filesystem::path(DS_SOURCE_DIR) / "tests/platform/gnss/logs/good_3d.nmea";
    const auto mean = ds::test::meanOfLog(log);
    ds::test::GpsFake gpsd(log, ds::test::GpsFake::Replay::Once);
    std::ofstream(settingsFile()) << "[General]\ngnssSource=" << gpsd.address() << "\n";
    const auto run = scan(QStringList(kDefaultExample) << "--gnss");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    char latitude[32], longitude[32];
    std::snprintf(latitude, sizeof latitude, "%.7f", mean.latitude);
    std::snprintf(longitude, sizeof longitude, "%.7f", mean.longitude);
    const auto survey = ds::test::readFile(dir.path() / "archive/surveys/1/survey.json");
    EXPECT_NE(survey.find(std::string("\"form_no_field\": \"") + latitude + "\""),
              std::string::npos)
        << survey;
    EXPECT_NE(survey.find(std::string("\"contact_no_field\": \"") + longitude + "\""),
              std::string::npos)
        << survey;

    // The archive keeps the fix with that survey, and none with a survey of a typed position.
    ASSERT_EQ(
        scan(QStringList(kDefaultExample) << "--latitude" << latitude << "--longitude" << longitude)
            .exitCode,
        0);
    QProcess archive;
    archive.setProcessEnvironment(scanEnvironment());
    archive.start(QStringLiteral(DS_BINARY_DIR "/tools/depthsurvey-archive"), {"list", "--json"});
    ASSERT_TRUE(archive.waitForFinished(60000));
    const auto listed = lines(archive.readAllStandardOutput().toStdString());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].find("\"gnss\""), std::string::npos) << listed[0];
    EXPECT_THAT(listed[1], testing::HasSubstr("\"gnss\":{\"errorMetres\":9.5,\"fixTime\":"
                                              "\"2026-12-16T12:00:"));
    EXPECT_THAT(listed[1], testing::HasSubstr("Z\",\"mode\":3,\"satellites\":9}")) << listed[1];
    archive.start(QStringLiteral(DS_BINARY_DIR "/tools/depthsurvey-archive"), {"show", "1"});
    ASSERT_TRUE(archive.waitForFinished(60000));
    EXPECT_THAT(archive.readAllStandardOutput().toStdString(),
                testing::ContainsRegex("\nGNSS fix: 3-D, 9 satellites, \u00b19.5 m, "
                                       "2026-12-16T12:00:[0-9][0-9]Z\n"));
}
