// The survey archive from the command line: depthsurvey-scan archives every scan that wrote its
// report, depthsurvey-archive lists, shows, exports, re-sends and deletes them. Real processes,
// the real unit simulator and a real SMTP server on loopback.
#include "core/CommandFailure.h"
#include "core/Settings.h"
#include "core/SurveyRecord.h"
#include "peers/SmtpServer.h"
#include "peers/UnitSimulator.h"
#include "sharing/ReportEmail.h"
#include "checks/ReportMessageCheck.h"
#include "sharing/SendReportRefusal.h"
#include "support/TempDir.h"
#include "support/TextLines.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using ds::test::lines;
using ds::test::sendReportRefusal;

using ds::test::readFile;
namespace fs = std::filesystem;

const QString kScan = QStringLiteral(DS_BINARY_DIR "/tools/depthsurvey-scan");
const QString kArchive = QStringLiteral(DS_BINARY_DIR "/tools/depthsurvey-archive");
const char* const kFiles[] = {"result.csv",   "Figure_1.png", "Figure_2.png",
                              "Figure_3.png", "Figure_4.png", "profile.pdf"};

struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class ArchiveCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString address = unit.start();
        ASSERT_FALSE(address.isEmpty()) << unit.banner();
        env.insert(QStringLiteral("DEPTHSURVEY_UNIT_ADDRESS"), address);
        env.insert(QStringLiteral("DEPTHSURVEY_SETTINGS"),
                   QString::fromStdString((dir.path() / "no-settings.ini").string()));
        env.insert(QStringLiteral("DEPTHSURVEY_WIFI_CONTROL"), QStringLiteral("none"));
        env.insert(QStringLiteral("DEPTHSURVEY_MAKER_SITE"),
                   QStringLiteral("https://maker.example"));
        env.insert(QStringLiteral("DEPTHSURVEY_MAP_BASE"), QStringLiteral("https://maps.example"));
        env.insert(QStringLiteral("DEPTHSURVEY_ARCHIVE_DIR"),
                   QString::fromStdString(archiveDir.string()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const auto runtime = dir.path() / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
        fs::create_directories(work);
    }

    ToolResult run(const QString& program, const QStringList& args) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QString::fromStdString(work.string()));
        process.start(program, args);
        EXPECT_TRUE(process.waitForFinished(120000));
        return {process.exitCode(), process.readAllStandardOutput().toStdString(),
                process.readAllStandardError().toStdString()};
    }
    ToolResult scan(QStringList args) {
        args << "--sensor-range"
             << "60"
             << "--depth-range"
             << "300";
        return run(kScan, args);
    }
    ToolResult archive(const QStringList& args) { return run(kArchive, args); }

    std::map<std::string, std::string> workingFiles() {
        std::map<std::string, std::string> files;
        for (const char* name : kFiles)
            files[name] = readFile(work / name);
        return files;
    }

    ds::test::TempDir dir;
    fs::path work = dir.path() / "work";
    fs::path archiveDir = dir.path() / "archive";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    ds::test::UnitSimulator unit;
};

TEST_F(ArchiveCommandTest, TwoScansAreListedNewestFirstAndExportedByteForByte) {
    const auto first = scan({"--customer", "Ann Field", "--location", "North Well", "--email",
                             "ann@example.test", "--seed", "7"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.err, "");
    const auto firstFiles = workingFiles();
    const auto second = scan({"--customer", "Bob\tTabs", "--surveyor", "Sue", "--latitude", "13"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const auto secondFiles = workingFiles();

    const auto listed = archive({"list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const auto rows = lines(listed.out);
    ASSERT_EQ(rows.size(), 3u) << listed.out;
    EXPECT_EQ(rows[0], "id\ttime\tcustomer\tsurveyor\tplace\tdepthRange\tsensorRange\trecipient");
    EXPECT_EQ(rows[1].substr(0, 2), "2\t");
    EXPECT_NE(rows[1].find("\tBob Tabs\tSue\t Dedaz\t300\t60\t"), std::string::npos) << rows[1];
    EXPECT_EQ(rows[2].substr(0, 2), "1\t");
    EXPECT_NE(rows[2].find("\tAnn Field\tMr.Ostrand\tNorth Well\t300\t60\tann@example.test"),
              std::string::npos)
        << rows[2];

    const auto json = archive({"list", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto objects = lines(json.out);
    ASSERT_EQ(objects.size(), 2u) << json.out;
    const auto newest = QJsonDocument::fromJson(QByteArray::fromStdString(objects[0])).object();
    const auto oldest = QJsonDocument::fromJson(QByteArray::fromStdString(objects[1])).object();
    EXPECT_EQ(newest.value(QStringLiteral("id")).toInt(), 2);
    EXPECT_EQ(newest.value(QStringLiteral("customer")).toString(), QStringLiteral("Bob\tTabs"));
    EXPECT_EQ(newest.value(QStringLiteral("latitude")).toString(), QStringLiteral("13.0"));
    EXPECT_EQ(oldest.value(QStringLiteral("id")).toInt(), 1);
    EXPECT_EQ(oldest.value(QStringLiteral("place")).toString(), QStringLiteral("North Well"));
    EXPECT_EQ(oldest.value(QStringLiteral("surveyor")).toString(), QStringLiteral("Mr.Ostrand"));
    EXPECT_EQ(oldest.value(QStringLiteral("depthRange")).toString(), QStringLiteral("300"));
    EXPECT_EQ(oldest.value(QStringLiteral("sensorRange")).toString(), QStringLiteral("60"));
    EXPECT_EQ(oldest.value(QStringLiteral("longitude")).toString(), QStringLiteral("80.194524"));
    EXPECT_EQ(oldest.value(QStringLiteral("recipient")).toString(),
              QStringLiteral("ann@example.test"));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$)"))
            .match(oldest.value(QStringLiteral("time")).toString())
            .hasMatch());

    const auto shown = archive({"show", "1"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("Seed: 7\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Unit answer: the value of n is:  b'"), std::string::npos);
    EXPECT_NE(shown.out.find("Customer Name entry: Ann Field\n"), std::string::npos);
    EXPECT_NE(shown.out.find("Files: " + (archiveDir / "surveys" / "1").string() + "\n"),
              std::string::npos);

    for (const auto& [id, files] : {std::pair{"1", firstFiles}, std::pair{"2", secondFiles}}) {
        const auto target = dir.path() / (std::string("export-") + id);
        const auto exported = archive({"export", id, QString::fromStdString(target.string())});
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        for (const auto& [name, bytes] : files)
            EXPECT_TRUE(readFile(target / name) == bytes) << id << " " << name;
    }
    EXPECT_NE(firstFiles.at("profile.pdf"), secondFiles.at("profile.pdf"));
}

TEST_F(ArchiveCommandTest, NoArchiveAndFailedScansKeepNothing) {
    ASSERT_EQ(scan({"--no-archive"}).exitCode, 0);
    EXPECT_FALSE(fs::exists(archiveDir));
    // A scan that ends early wrote no report, so there is nothing to keep.
    ASSERT_EQ(scan({"--latitude", "north"}).exitCode, 1);
    const auto listed = archive({"list", "--json"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, "");
    EXPECT_FALSE(fs::exists(archiveDir / "surveys.sqlite"));
}

TEST_F(ArchiveCommandTest, AnArchiveThatCannotBeWrittenNeverCostsTheScan) {
    struct Case {
        const char* what;
        std::function<void()> spoil;
        const char* says;
    };
    const Case cases[] = {
        {"damaged database",
         [&] {
             fs::create_directories(archiveDir);
             ds::test::writeFile(archiveDir / "surveys.sqlite", std::string(4096, '\x07'));
         },
         "is damaged"},
        {"a file where the archive folder belongs",
         [&] { ds::test::writeFile(archiveDir, "not a folder"); }, "cannot create"},
        {"read-only archive folder",
         [&] {
             fs::create_directories(archiveDir);
             fs::permissions(archiveDir, fs::perms::owner_read | fs::perms::owner_exec);
         },
         "cannot"},
    };
    for (const auto& c : cases) {
        if (std::string(c.what) == "read-only archive folder" && geteuid() == 0)
            continue; // permissions do not hold back root
        fs::permissions(dir.path(), fs::perms::owner_all);
        std::error_code ignored;
        fs::permissions(archiveDir, fs::perms::owner_all, ignored);
        fs::remove_all(archiveDir, ignored);
        fs::remove_all(work, ignored);
        fs::create_directories(work);
        c.spoil();
        const auto run = scan({"--seed", "3"});
        EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
        for (const char* name : kFiles)
            EXPECT_TRUE(fs::exists(work / name)) << c.what << " " << name;
        EXPECT_EQ(run.err.rfind("This survey was not archived: ", 0), 0u)
            << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
        EXPECT_EQ(lines(run.err).size(), 1u) << run.err;
        const auto listed = archive({"list"});
        EXPECT_EQ(listed.exitCode, 1) << c.what;
        EXPECT_EQ(listed.err.rfind("depthsurvey-archive: ", 0), 0u) << listed.err;
    }
    std::error_code ignored;
    fs::permissions(archiveDir, fs::perms::owner_all, ignored);
}

TEST_F(ArchiveCommandTest, ArchiveKeepRemovesTheOldestAndDeleteAsksForAKnownSurvey) {
    env.insert(QStringLiteral("DEPTHSURVEY_ARCHIVE_KEEP"), QStringLiteral("2"));
    for (const char* customer : {"one", "two", "three"})
        ASSERT_EQ(scan({"--customer", customer}).exitCode, 0) << customer;
    auto ids = [&] {
        std::string out;
        for (const auto& line : lines(archive({"list", "--json"}).out))
            out += std::to_string(QJsonDocument::fromJson(QByteArray::fromStdString(line))
                                      .object()
                                      .value(QStringLiteral("id"))
                                      .toInt()) +
                   ";";
        return out;
    };
    EXPECT_EQ(ids(), "3;2;");
    EXPECT_EQ(ds::test::folderListing(archiveDir / "surveys"), "2;3;");

    const auto deleted = archive({"delete", "2"});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_EQ(ids(), "3;");
    EXPECT_EQ(ds::test::folderListing(archiveDir / "surveys"), "3;");
    const auto again = archive({"delete", "2"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("No survey 2 in the archive"), std::string::npos) << again.err;
    const auto show = archive({"show", "1"});
    EXPECT_EQ(show.exitCode, 1);

    env.insert(QStringLiteral("DEPTHSURVEY_ARCHIVE_KEEP"), QStringLiteral("-1"));
    // A wrong setting costs neither the scan nor its survey; only the trimming waits.
    const auto badKeep = scan({"--customer", "four"});
    EXPECT_EQ(badKeep.exitCode, 0);
    EXPECT_EQ(badKeep.err, "Survey 4 archived, but older surveys were not removed: Setting "
                           "archiveKeep must be a whole number of surveys, 0 to keep all "
                           "(DEPTHSURVEY_ARCHIVE_KEEP)\n");
    EXPECT_EQ(ids(), "4;3;");
}

TEST_F(ArchiveCommandTest, UsageErrorsAndHelp) {
    const QStringList bad[] = {{},
                               {"frob"},
                               {"list", "--xml"},
                               {"show"},
                               {"show", "x"},
                               {"show", "0"},
                               {"export", "1"},
                               {"send", "1", "--to"},
                               {"send", "1", "--cc", "a@b"},
                               {"delete", "1", "2"}};
    for (const auto& args : bad) {
        const auto run = archive(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_NE(run.err.find("Usage: depthsurvey-archive"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(archiveDir));
    const auto help = archive({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* word : {"list [--json]", "show ID", "export ID DIR", "send ID [--to ADDR]",
                             "delete ID", "DEPTHSURVEY_ARCHIVE_DIR"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    const auto scanHelp = run(kScan, {"--help"});
    EXPECT_NE(scanHelp.out.find("--no-archive"), std::string::npos);
}

TEST_F(ArchiveCommandTest, SendMailsTheArchivedReportAsSendReportDoes) {
    ds::test::SmtpServer server(dir.path() / "smtp");
    env.insert(QStringLiteral("DEPTHSURVEY_SMTP_SERVER"), QStringLiteral("localhost"));
    env.insert(QStringLiteral("DEPTHSURVEY_SMTP_PORT"), QString::number(server.port()));
    env.insert(QStringLiteral("DEPTHSURVEY_SMTP_CA_FILE"),
               QString::fromStdString(server.certificate().string()));
    env.insert(QStringLiteral("DEPTHSURVEY_FROMADDR"),
               QString::fromStdString(server.options().user));
    env.insert(QStringLiteral("DEPTHSURVEY_MAIL_PASSWORD"),
               QString::fromStdString(server.options().password));

    ASSERT_EQ(scan({"--email", "first@example.test"}).exitCode, 0);
    const auto firstReport = readFile(work / "profile.pdf");
    ASSERT_EQ(scan({"--email", "second@example.test"}).exitCode, 0);
    ASSERT_NE(readFile(work / "profile.pdf"), firstReport);

    const auto sent = archive({"send", "1"});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_EQ(sent.out, "");
    const auto other = archive({"send", "1", "--to", "other@example.test"});
    ASSERT_EQ(other.exitCode, 0) << other.err;

    const auto mails = server.messages();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].rcptTos, std::vector<std::string>{"first@example.test"});
    ds::test::expectReportMessage(mails[0].raw, server.options().user, "first@example.test",
                                  firstReport);
    EXPECT_EQ(mails[1].rcptTos, std::vector<std::string>{"other@example.test"});
    ds::test::expectReportMessage(mails[1].raw, server.options().user, "other@example.test",
                                  firstReport);

    // The same checks and messages as Send Report.
    ds::Settings settings;
    settings.smtpServer = "localhost";
    settings.smtpPort = server.port();
    settings.smtpCaFile = server.certificate().string();
    settings.fromaddr = server.options().user;
    settings.mailPassword = server.options().password;
    const std::string injected = "bad\r\nRCPT TO:<x@example.test>";
    const auto refused = archive({"send", "1", "--to", QString::fromStdString(injected)});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, sendReportRefusal(settings, injected) + "\n");
    EXPECT_EQ(refused.err.rfind("Report not sent: ", 0), 0u) << refused.err;
    env.remove(QStringLiteral("DEPTHSURVEY_SMTP_SERVER"));
    settings.smtpServer.clear();
    const auto unset = archive({"send", "2"});
    EXPECT_EQ(unset.exitCode, 1);
    EXPECT_EQ(unset.err, sendReportRefusal(settings, "second@example.test") + "\n");
    EXPECT_NE(unset.err.find("smtpServer"), std::string::npos) << unset.err;
    const auto missing = archive({"send", "9"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("No survey 9"), std::string::npos) << missing.err;
    EXPECT_EQ(server.messages().size(), 2u);
}

} // namespace
