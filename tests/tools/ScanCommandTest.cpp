// depthsurvey-scan run as a process against the real unit simulator, as automation would run it.
#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QString kScan = QStringLiteral(DS_BINARY_DIR "/tools/depthsurvey-scan");
const QString kUnit = QStringLiteral(DS_BINARY_DIR "/tools/depthsurvey-unit");

struct ScanRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class ScanCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        unit.start(kUnit, {QStringLiteral("--port"), QStringLiteral("0")});
        ASSERT_TRUE(unit.waitForStarted());
        QString banner;
        while (!banner.contains(QLatin1String("listening on")) && unit.waitForReadyRead(5000))
            banner += QString::fromUtf8(unit.readAllStandardOutput());
        const auto match =
            QRegularExpression(QStringLiteral("listening on (127\\.0\\.0\\.1:\\d+)")).match(banner);
        ASSERT_TRUE(match.hasMatch()) << banner.toStdString();
        unitAddress = match.captured(1);
    }
    void TearDown() override {
        unit.terminate();
        unit.waitForFinished(5000);
    }

    ScanRun scan(const QStringList& args, const QString& address = {}) {
        QProcess process;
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
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Keeps the toolkit's note about a missing runtime folder off standard error.
        const auto runtime = dir.path() / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QString::fromStdString(dir.path().string()));
        process.start(kScan, args);
        EXPECT_TRUE(process.waitForFinished(120000));
        return {process.exitCode(), process.readAllStandardOutput().toStdString(),
                process.readAllStandardError().toStdString()};
    }

    std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        size_t start = 0;
        while (start < text.size()) {
            const auto end = text.find('\n', start);
            out.push_back(text.substr(start, end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return out;
    }

    // Absent unless a test writes it.
    std::string settingsFile() const { return (dir.path() / "settings.ini").string(); }

    ds::test::TempDir dir;
    QProcess unit;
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
        EXPECT_EQ(run.err, message);
        EXPECT_EQ(ds::test::readFile(dir.path() / "result.csv"),
                  "horizontal,vertical,Res,Latitude,Longitude\r\n");
    }
}

TEST_F(ScanCommandTest, AnAbsentUnitEndsTheScanAndKeepsTheEarlierReport) {
    ASSERT_EQ(scan(kDefaultExample).exitCode, 0);
    const auto report = ds::test::readFile(dir.path() / "profile.pdf");
    // A port on loopback with nothing listening: the simulator's own port once it has stopped.
    const QString address = unitAddress;
    unit.terminate();
    unit.waitForFinished(5000);
    const auto run = scan(kDefaultExample, address);
    EXPECT_EQ(run.exitCode, 1);
    // Our own note on the cause may come first; the status message is the last line.
    const std::string expected = "Connection Error-Check Units\n";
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
        EXPECT_NE(run.err.find("Usage: depthsurvey-scan"), std::string::npos);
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
    EXPECT_EQ(run.err, "depthsurvey-scan: " + refusal("mailRecipient") + refusal("mailRecipient"));

    // The report needs makerSite: the scan stops before the unit is reached.
    ds::test::writeFile(settingsFile(), "[General]\nmakerSite=https://maker.example/a,b\n");
    unsetVariables = {QStringLiteral("DEPTHSURVEY_MAKER_SITE")};
    run = scan(kDefaultExample);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "depthsurvey-scan: " + refusal("makerSite") + refusal("makerSite"));
    EXPECT_EQ(run.out, "");
}

} // namespace

// The figures' decoded pixels for a fixed seed, against fingerprints kept beside this test: a
// faster encoder or a threaded pipeline must not change a single pixel. A deliberate visual change
// updates tests/tools/figure_pixels.txt in the same commit (the failure prints the new lines).
namespace {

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
    EXPECT_EQ(actual, expected);
}
