// depthsurvey-scan run several at once, as automation does, or a window beside a headless scan:
// four in one working folder and two in folders of their own, each with its own seed, all
// archiving into one archive. Every scan must succeed and every archived survey must hold the
// very files of its own scan.
#include "archive/SurveyArchive.h"
#include "peers/UnitSimulator.h"
#include "support/ScanEnvironment.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

#include <QProcess>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ds::test::readFile;

const QString kScan = QStringLiteral(DS_BINARY_DIR "/tools/depthsurvey-scan");
const char* const kFiles[] = {"result.csv",   "Figure_1.png", "Figure_2.png",
                              "Figure_3.png", "Figure_4.png", "profile.pdf"};

std::string customerOf(std::uint64_t seed) {
    return "Customer " + std::to_string(seed);
}
std::string recipientOf(std::uint64_t seed) {
    return "c" + std::to_string(seed) + "@example.test";
}

// The image data of a PNG, all its IDAT chunks joined: the report embeds a scan's own figures
// with exactly these bytes.
std::string imageData(const std::string& png) {
    std::string data;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(png[at + i]); };
        const std::size_t length = (std::size_t(byte(0)) << 24) | (std::size_t(byte(1)) << 16) |
                                   (std::size_t(byte(2)) << 8) | std::size_t(byte(3));
        if (png.compare(at + 4, 4, "IDAT") == 0)
            data += png.substr(at + 8, length);
        at += 12 + length;
    }
    return data;
}

// The report's text without its timestamp, the one thing two scans of one seed print apart.
std::string reportText(const fs::path& pdf) {
    std::istringstream text(ds::test::runTool(QStringLiteral("pdftotext"),
                                              {ds::test::pathArgument(pdf), QStringLiteral("-")}));
    // "16-Dec-2026 (17:02:23.967429)"
    const std::regex timestamp(R"(\d\d-[A-Z][a-z][a-z]-\d{4} \(\d\d:\d\d:\d\d\.\d{6}\))");
    std::string kept;
    for (std::string line; std::getline(text, line);)
        kept += std::regex_replace(line, timestamp, "(time)") + '\n';
    return kept;
}

class ConcurrentScansTest : public ::testing::Test {
protected:
    void SetUp() override {
        unitAddress = unit.start();
        ASSERT_FALSE(unitAddress.isEmpty()) << unit.banner();
    }

    // Starts one scan of `seed` in `folder`, archiving into the test's archive unless told not.
    std::unique_ptr<QProcess> start(std::uint64_t seed, const fs::path& folder, bool archive) {
        fs::create_directories(folder);
        auto env = ds::test::scanEnvironment(dir.path(), unitAddress);
        env.insert(QStringLiteral("DEPTHSURVEY_ARCHIVE_DIR"),
                   QString::fromStdString(archiveFolder().string()));
        QStringList args = {"--sensor-range", "60",
                            "--depth-range",  "300",
                            "--seed",         QString::number(seed),
                            "--customer",     QString::fromStdString(customerOf(seed)),
                            "--email",        QString::fromStdString(recipientOf(seed))};
        if (!archive)
            args << QStringLiteral("--no-archive");
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(QString::fromStdString(folder.string()));
        process->start(kScan, args);
        return process;
    }

    // Waits for every scan; each must succeed without a word on standard error.
    void finish(std::vector<std::unique_ptr<QProcess>>& scans) {
        for (auto& scan : scans) {
            ASSERT_TRUE(scan->waitForFinished(300000));
            EXPECT_EQ(scan->exitCode(), 0) << scan->readAllStandardError().toStdString();
            EXPECT_EQ(scan->readAllStandardError().toStdString(), "");
        }
    }

    fs::path archiveFolder() const { return dir.path() / "archive"; }

    ds::test::TempDir dir;
    ds::test::UnitSimulator unit;
    QString unitAddress;
};

TEST_F(ConcurrentScansTest, EverySurveyHoldsTheFilesOfItsOwnScan) {
    const std::vector<std::uint64_t> shared = {101, 102, 103, 104};
    const std::vector<std::uint64_t> apart = {105, 106};
    std::vector<std::uint64_t> seeds = shared;
    seeds.insert(seeds.end(), apart.begin(), apart.end());

    // What each seed's scan writes when no other scan shares its folder.
    std::vector<std::unique_ptr<QProcess>> scans;
    for (const auto seed : seeds)
        scans.push_back(start(seed, dir.path() / ("alone-" + std::to_string(seed)), false));
    finish(scans);
    std::map<std::uint64_t, std::map<std::string, std::string>> expected;
    std::map<std::uint64_t, std::string> expectedReportText;
    for (const auto seed : seeds) {
        const auto folder = dir.path() / ("alone-" + std::to_string(seed));
        for (const char* name : kFiles)
            expected[seed][name] = readFile(folder / name);
        expectedReportText[seed] = reportText(folder / "profile.pdf");
    }
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(expected.at(101).at("result.csv"), expected.at(102).at("result.csv"));

    // All at once.
    scans.clear();
    for (const auto seed : shared)
        scans.push_back(start(seed, dir.path() / "shared", true));
    for (const auto seed : apart)
        scans.push_back(start(seed, dir.path() / ("apart-" + std::to_string(seed)), true));
    finish(scans);

    ds::SurveyArchive archive(archiveFolder());
    const auto surveys = archive.list();
    EXPECT_EQ(surveys.size(), seeds.size());
    std::set<std::uint64_t> archivedSeeds;
    for (const auto& summary : surveys) {
        const auto survey = archive.get(summary.id);
        ASSERT_TRUE(survey.seed.has_value());
        const std::uint64_t seed = *survey.seed;
        SCOPED_TRACE("survey " + std::to_string(summary.id) + ", seed " + std::to_string(seed));
        archivedSeeds.insert(seed);
        EXPECT_EQ(survey.entries.name_field, customerOf(seed));
        EXPECT_EQ(survey.recipient, recipientOf(seed));
        const auto folder = archive.surveyFolder(summary.id);
        for (const char* name : kFiles) {
            if (std::string(name) != "profile.pdf") {
                EXPECT_TRUE(readFile(folder / name) == expected.at(seed).at(name)) << name;
            }
        }
        // The report prints this scan's values and embeds this survey's own figures.
        EXPECT_EQ(reportText(folder / "profile.pdf"), expectedReportText.at(seed));
        const auto pdf = readFile(folder / "profile.pdf");
        for (int n = 1; n <= 4; ++n) {
            const auto data =
                imageData(readFile(folder / ("Figure_" + std::to_string(n) + ".png")));
            EXPECT_FALSE(data.empty());
            EXPECT_NE(pdf.find(data), std::string::npos) << "Figure_" << n << " not in the report";
        }
    }
    EXPECT_EQ(archivedSeeds, std::set<std::uint64_t>(seeds.begin(), seeds.end()));

    // The shared folder holds the whole set of one of its scans.
    const auto folder = dir.path() / "shared";
    std::uint64_t last = 0;
    for (const auto seed : shared)
        if (readFile(folder / "result.csv") == expected.at(seed).at("result.csv"))
            last = seed;
    ASSERT_NE(last, 0u) << "the shared folder's table is no scan's own";
    for (const char* name : kFiles) {
        if (std::string(name) != "profile.pdf") {
            EXPECT_TRUE(readFile(folder / name) == expected.at(last).at(name)) << name;
        }
    }
    EXPECT_EQ(reportText(folder / "profile.pdf"), expectedReportText.at(last));
}

} // namespace
