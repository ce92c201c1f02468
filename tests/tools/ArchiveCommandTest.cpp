// The survey archive from the command line: depthsurvey-scan archives every scan that wrote its
// report, depthsurvey-archive lists, shows, exports, re-sends and deletes them. Real processes,
// the real unit simulator and a real SMTP server on loopback.
#include "archive/SurveyArchive.h"
#include "checks/ReportMessageCheck.h"
#include "core/CommandFailure.h"
#include "core/Settings.h"
#include "core/SurveyRecord.h"
#include "peers/SmtpServer.h"
#include "peers/UnitSimulator.h"
#include "sharing/ReportEmail.h"
#include "sharing/SendReportRefusal.h"
#include "support/TempDir.h"
#include "support/TextLines.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <unistd.h>

namespace {

using ds::test::lines;
using ds::test::sendReportRefusal;

using ds::test::readFile;
namespace fs = std::filesystem;

// DS_BINARY_DIR is a string literal given at build time and joined to the rest by the
// preprocessor, so the tests start the programs of their own build tree, whatever the current
// folder or PATH.
const QString kScan = QStringLiteral(DS_BINARY_DIR "/tools/depthsurvey-scan");
const QString kArchive = QStringLiteral(DS_BINARY_DIR "/tools/depthsurvey-archive");
// The six files that make up one survey's report here. workingFiles reads them by these names and
// the export tests compare them one by one, so a file added to the report has to be added here and
// in the folder listings that spell the names out.
const char* const kFiles[] = {"result.csv",   "Figure_1.png", "Figure_2.png",
                              "Figure_3.png", "Figure_4.png", "profile.pdf"};

// What one finished process left behind. run() fills it by position, so the order exit code,
// output, errors must stay. The -1 is a value no tool under test is expected to return.
struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Fixture for running the two programs as child processes. GoogleTest builds a new one for each
// test, so temporary folder, environment and unit simulator are not shared between tests. What a
// test changes in env reaches the children it starts afterwards and leaves the test process itself
// alone.
class ArchiveCommandTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // simulator that has no address.
    void SetUp() override {
        const QString address = unit.start();
        ASSERT_FALSE(address.isEmpty()) << unit.banner();
        env.insert(QStringLiteral("DEPTHSURVEY_UNIT_ADDRESS"), address);
        // Nothing here creates this file. Pointing the programs at it keeps the settings of
        // whoever runs the tests out of the results.
        env.insert(QStringLiteral("DEPTHSURVEY_SETTINGS"),
                   QString::fromStdString((dir.path() / "no-settings.ini").string()));
        env.insert(QStringLiteral("DEPTHSURVEY_WIFI_CONTROL"), QStringLiteral("none"));
        env.insert(QStringLiteral("DEPTHSURVEY_MAKER_SITE"),
                   QStringLiteral("https://maker.example"));
        env.insert(QStringLiteral("DEPTHSURVEY_MAP_BASE"), QStringLiteral("https://maps.example"));
        // The folder is named but deliberately not created: several tests check whether a command
        // brings it into being.
        env.insert(QStringLiteral("DEPTHSURVEY_ARCHIVE_DIR"),
                   QString::fromStdString(archiveDir.string()));
        // Qt's offscreen platform needs no display, so the programs can also run on a machine
        // without a desktop session.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const auto runtime = dir.path() / "runtime";
        fs::create_directories(runtime);
        // Qt expects the runtime folder to be accessible to its owner alone and otherwise warns on
        // stderr. Many tests compare stderr exactly or count its lines, so such a warning would
        // fail them.
        fs::permissions(runtime, fs::perms::owner_all);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
        // QProcess cannot start a program in a working directory that does not exist, so this has
        // to happen before the first run.
        fs::create_directories(work);
    }

    // Starts the program, waits for its end and returns both streams whole. The limit is 120000
    // ms, two minutes; past it, or when the program does not start, the expectation records a
    // failure and the test carries on with whatever result there is.
    ToolResult run(const QString& program, const QStringList& args) {
        QProcess process;
        // This replaces the inherited environment altogether. As env began as a copy of the
        // system's, PATH and the like are still there for the child.
        process.setProcessEnvironment(env);
        // A scan writes its report files into its current folder, which is why workingFiles looks
        // for them in work.
        process.setWorkingDirectory(QString::fromStdString(work.string()));
        process.start(program, args);
        EXPECT_TRUE(process.waitForFinished(120000));
        return {process.exitCode(), process.readAllStandardOutput().toStdString(),
                process.readAllStandardError().toStdString()};
    }
    // Takes the arguments by value and adds two ranges to the copy. The 300 and 60 expected in
    // lists, show output and map fields come from here, so changing them means changing those
    // expectations too.
    ToolResult scan(QStringList args) {
        args << "--sensor-range"
             << "60"
             << "--depth-range"
             << "300";
        return run(kScan, args);
    }
    ToolResult archive(const QStringList& args) { return run(kArchive, args); }

    // The next runs see `folder` (absolute, no links) as the fault shim makes it: "full" or
    // "readonly" after `after` bytes, a rename onto `rename` failing, a close of a file whose
    // name begins with `close` reporting a full disk.
    void fault(const fs::path& folder, const std::string& mode, long long after = 0,
               const std::string& rename = {}, const std::string& close = {}) {
        // The shim is preloaded through env and so acts in the child processes, while the test's
        // own file operations keep working normally. All values are set on each call, so nothing
        // of an earlier fault is carried into the next one; they stay in force until noFault().
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(DS_FAULT_SHIM));
        env.insert(QStringLiteral("DS_FAULT_DIR"), QString::fromStdString(folder.string()));
        env.insert(QStringLiteral("DS_FAULT_MODE"), QString::fromStdString(mode));
        env.insert(QStringLiteral("DS_FAULT_AFTER"), QString::number(after));
        env.insert(QStringLiteral("DS_FAULT_RENAME"), QString::fromStdString(rename));
        env.insert(QStringLiteral("DS_FAULT_CLOSE"), QString::fromStdString(close));
        // A sanitizer runtime linked into the program would insist on coming first.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   QProcessEnvironment::systemEnvironment().value(QStringLiteral("ASAN_OPTIONS")) +
                       QStringLiteral(":verify_asan_link_order=0"));
    }
    // Takes back what fault() set, including the sanitizer option, which returns to the value the
    // test process was started with or to an empty one. Calling it with no fault set does no harm,
    // so loops may begin with it.
    void noFault() {
        for (const char* name : {"LD_PRELOAD", "DS_FAULT_DIR", "DS_FAULT_MODE", "DS_FAULT_AFTER",
                                 "DS_FAULT_RENAME", "DS_FAULT_CLOSE"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   QProcessEnvironment::systemEnvironment().value(QStringLiteral("ASAN_OPTIONS")));
    }
    // Takes the text before the first tab of each line, header included. With surveys 1 and 2
    // archived the result is "id", "2", "1"; a line without a tab would be taken whole.
    std::vector<std::string> listedIds() {
        std::vector<std::string> ids;
        for (const auto& line : lines(archive({"list"}).out))
            ids.push_back(line.substr(0, line.find('\t')));
        return ids;
    }

    // Reads the report into memory. A later scan writes the same names in the same folder, so a
    // test that needs an earlier survey's bytes must call this before it scans again.
    std::map<std::string, std::string> workingFiles() {
        std::map<std::string, std::string> files;
        for (const char* name : kFiles)
            files[name] = readFile(work / name);
        return files;
    }

    // Has to stay ahead of work and archiveDir: members are initialised in the order they are
    // declared, and both take their paths from it. It is also destroyed after them and after the
    // simulator.
    ds::test::TempDir dir;
    fs::path work = dir.path() / "work";
    // Without links, as the fault shim compares paths.
    fs::path archiveDir = fs::canonical(dir.path()) / "archive";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    ds::test::UnitSimulator unit;
};

// Two scans write the same file names into one folder, so the exports at the end can match the
// first survey only if the archive kept its own copy. In between, the same two surveys are read
// through list, list --json and show.
TEST_F(ArchiveCommandTest, TwoScansAreListedNewestFirstAndExportedByteForByte) {
    const auto first = scan({"--customer", "Ann Field", "--location", "North Well", "--email",
                             "ann@example.test", "--seed", "7"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.err, "");
    // This copy must be made before the second scan, which puts its own files in place of these.
    const auto firstFiles = workingFiles();
    // The tab in the name is the separator of the list's columns. Place, recipient and longitude
    // are left out so that the defaults show up in the archive.
    const auto second = scan({"--customer", "Bob\tTabs", "--surveyor", "Sue", "--latitude", "13"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const auto secondFiles = workingFiles();

    const auto listed = archive({"list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const auto rows = lines(listed.out);
    // One header line and two surveys.
    ASSERT_EQ(rows.size(), 3u) << listed.out;
    EXPECT_EQ(rows[0], "id\ttime\tcustomer\tsurveyor\tplace\tdepthRange\tsensorRange\trecipient\t"
                       "uuid\tuploaded");
    EXPECT_EQ(rows[1].substr(0, 2), "2\t");
    // The tab inside "Bob\tTabs" has become a space, as it would otherwise shift the columns after
    // it. The blank in front of Dedaz belongs to the default place and is kept.
    EXPECT_NE(rows[1].find("\tBob Tabs\tSue\t Dedaz\t300\t60\t"), std::string::npos) << rows[1];
    EXPECT_EQ(rows[2].substr(0, 2), "1\t");
    EXPECT_NE(rows[2].find("\tAnn Field\tMr.Ostrand\tNorth Well\t300\t60\tann@example.test"),
              std::string::npos)
        << rows[2];

    const auto json = archive({"list", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto objects = lines(json.out);
    // One object per line and no header, hence two lines where the plain list has three.
    ASSERT_EQ(objects.size(), 2u) << json.out;
    const auto newest = QJsonDocument::fromJson(QByteArray::fromStdString(objects[0])).object();
    const auto oldest = QJsonDocument::fromJson(QByteArray::fromStdString(objects[1])).object();
    EXPECT_EQ(newest.value(QStringLiteral("id")).toInt(), 2);
    // JSON can carry the tab, so the name comes back as it was typed, unlike in the table above.
    EXPECT_EQ(newest.value(QStringLiteral("customer")).toString(), QStringLiteral("Bob\tTabs"));
    // Coordinates are strings in the JSON, in the form the scan gave them: 13 on the command line
    // is archived as 13.0.
    EXPECT_EQ(newest.value(QStringLiteral("latitude")).toString(), QStringLiteral("13.0"));
    EXPECT_EQ(oldest.value(QStringLiteral("id")).toInt(), 1);
    EXPECT_EQ(oldest.value(QStringLiteral("place")).toString(), QStringLiteral("North Well"));
    EXPECT_EQ(oldest.value(QStringLiteral("surveyor")).toString(), QStringLiteral("Mr.Ostrand"));
    EXPECT_EQ(oldest.value(QStringLiteral("depthRange")).toString(), QStringLiteral("300"));
    EXPECT_EQ(oldest.value(QStringLiteral("sensorRange")).toString(), QStringLiteral("60"));
    EXPECT_EQ(oldest.value(QStringLiteral("longitude")).toString(), QStringLiteral("80.194524"));
    EXPECT_EQ(oldest.value(QStringLiteral("recipient")).toString(),
              QStringLiteral("ann@example.test"));
    // Local time with its offset from UTC written as digits, such as 2030-01-02T03:04:05+00:00. A
    // form ending in Z or without an offset does not match.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$)"))
            .match(oldest.value(QStringLiteral("time")).toString())
            .hasMatch());

    // show prints what the table has no room for: the seed, the unit's raw answer, the entries as
    // typed and the results.
    const auto shown = archive({"show", "1"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("Seed: 7\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Unit answer: the value of n is:  b'"), std::string::npos);
    EXPECT_NE(shown.out.find("Customer Name entry: Ann Field\n"), std::string::npos);
    // Values in the units the report prints them in.
    for (const char* pattern :
         {R"(\nDepth Range entry \(m\): 300\n)", R"(\nSource 1: \d+\.\d+ m\n)",
          R"(\nTotal BHD: \d+\.\d+ m\n)", R"(\nLatitude: [\d.]+ decimal degrees\n)",
          R"(\nRock Strength: \d+ %\n)", R"(\nWater Quantum: \d+ LPH\n)",
          R"(\nPermiability: \d+ %\n)"})
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(pattern))
                        .match(QString::fromStdString(shown.out))
                        .hasMatch())
            << pattern << "\n"
            << shown.out;
    EXPECT_NE(shown.out.find("Files: " + (archiveDir / "surveys" / "1").string() + "\n"),
              std::string::npos);

    for (const auto& [id, files] : {std::pair{"1", firstFiles}, std::pair{"2", secondFiles}}) {
        const auto target = dir.path() / (std::string("export-") + id);
        const auto exported = archive({"export", id, QString::fromStdString(target.string())});
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        // Compared with == inside EXPECT_TRUE so that a failure prints the survey and the file
        // name instead of dumping two binary files.
        for (const auto& [name, bytes] : files)
            EXPECT_TRUE(readFile(target / name) == bytes) << id << " " << name;
    }
    // Shows that the loop above could tell the surveys apart: with equal reports, an export of the
    // wrong survey would have passed.
    EXPECT_NE(firstFiles.at("profile.pdf"), secondFiles.at("profile.pdf"));
}

// Neither way of keeping nothing may leave traces: the first scan must not even create the folder,
// and after the failed one there is still no database, although list has looked for it.
TEST_F(ArchiveCommandTest, NoArchiveAndFailedScansKeepNothing) {
    ASSERT_EQ(scan({"--no-archive"}).exitCode, 0);
    EXPECT_FALSE(fs::exists(archiveDir));
    // A scan that ends early wrote no report, so there is nothing to keep.
    ASSERT_EQ(scan({"--latitude", "north"}).exitCode, 1);
    // Listing an archive that does not exist is no error: exit code 0 and, as JSON has no header
    // line, empty output.
    const auto listed = archive({"list", "--json"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, "");
    EXPECT_FALSE(fs::exists(archiveDir / "surveys.sqlite"));
}

// Each case spoils the archive in another way and then scans. The scan must still exit with 0 and
// write its six files, warn in a single line, and leave what the archive folder held as it was.
TEST_F(ArchiveCommandTest, AnArchiveThatCannotBeWrittenNeverCostsTheScan) {
    // One way to spoil the archive: what labels failures, spoil is run right before the scan, and
    // says is the part of the warning that names the cause.
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::string says;
    };
    // The lambdas hold references to the fixture and run later, one per turn of the loop, after
    // the folders have been emptied. Building the table therefore touches no file.
    const Case cases[] = {
        {"damaged database",
         [&] {
             fs::create_directories(archiveDir);
             // 4096 equal bytes do not begin with the header text SQLite puts at the start of a
             // database, so the file is recognised as something else.
             ds::test::writeFile(archiveDir / "surveys.sqlite", std::string(4096, '\x07'));
         },
         "is damaged"},
        {"a file where the archive folder belongs",
         [&] { ds::test::writeFile(archiveDir, "not a folder"); }, "cannot create"},
        {"read-only archive folder",
         [&] {
             // The folder is made before the fault is set, so the step that fails is creating
             // surveys inside it.
             fs::create_directories(archiveDir);
             fault(archiveDir, "readonly");
         },
         "cannot create the archive folder " + (archiveDir / "surveys").string() +
             ": Read-only file system"},
        {"read-only archive",
         [&] {
             // This scan runs without a fault, as the loop has just called noFault(), and leaves a
             // complete archive. The read-only error then comes from opening an existing database,
             // not from creating folders.
             ASSERT_EQ(scan({"--seed", "2"}).exitCode, 0);
             fault(archiveDir, "readonly");
         },
         "cannot open the archive database " + (archiveDir / "surveys.sqlite").string() +
             " for writing: Read-only file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before spoil(): the last case scans successfully first, which a fault left
        // from the case before it would prevent.
        noFault();
        std::error_code ignored;
        // archiveDir may be a folder, a plain file or absent by now; remove_all copes with each,
        // and the error_code overload does not throw.
        fs::remove_all(archiveDir, ignored);
        fs::remove_all(work, ignored);
        fs::create_directories(work);
        c.spoil();
        // The state to compare with after the scan. It is empty when archiveDir is a plain file,
        // and also for an empty folder, and in both cases the comparison below is skipped.
        const auto before = fs::exists(archiveDir) && fs::is_directory(archiveDir)
                                ? ds::test::folderListing(archiveDir)
                                : std::string();
        const auto run = scan({"--seed", "3"});
        // Failing to archive is a warning on stderr and not a failed scan, so the exit code stays
        // 0.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        for (const char* name : kFiles)
            EXPECT_TRUE(fs::exists(work / name)) << name;
        // rfind with position 0 can match at the very start only, so a result of 0 means that the
        // text begins with this prefix.
        EXPECT_EQ(run.err.rfind("depthsurvey-scan: This survey was not archived: ", 0), 0u)
            << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(lines(run.err).size(), 1u) << run.err;
        if (!before.empty()) {
            EXPECT_EQ(ds::test::folderListing(archiveDir), before);
        }
        // Looking at an archive that cannot be written still works, or says in one line why not.
        const auto listed = archive({"list"});
        // Both outcomes are accepted, as some cases leave a readable archive and others do not.
        // What is ruled out is a mixture: success with a warning, or failure without its one line
        // of reason.
        if (listed.exitCode == 0) {
            EXPECT_EQ(listed.err, "");
        } else {
            EXPECT_EQ(listed.exitCode, 1);
            EXPECT_EQ(listed.err.rfind("depthsurvey-archive: ", 0), 0u) << listed.err;
            EXPECT_EQ(lines(listed.err).size(), 1u) << listed.err;
        }
    }
    noFault();
}

// With a limit of two, the third scan pushes out survey 1, both its row and its folder. Deleting
// then works once per survey, and a limit that cannot be used stops the trimming alone.
TEST_F(ArchiveCommandTest, ArchiveKeepRemovesTheOldestAndDeleteAsksForAKnownSurvey) {
    env.insert(QStringLiteral("DEPTHSURVEY_ARCHIVE_KEEP"), QStringLiteral("2"));
    for (const char* customer : {"one", "two", "three"})
        ASSERT_EQ(scan({"--customer", customer}).exitCode, 0) << customer;
    // Joins the ids from list --json, newest first, into text such as "3;2;". One comparison then
    // checks number, order and absence of others.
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
    // The rows and the folders must agree. The folder listing is in name order, so it runs the
    // other way round from the ids above.
    EXPECT_EQ(ds::test::folderListing(archiveDir / "surveys"), "2;3;");

    const auto deleted = archive({"delete", "2"});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_EQ(ids(), "3;");
    EXPECT_EQ(ds::test::folderListing(archiveDir / "surveys"), "3;");
    const auto again = archive({"delete", "2"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("No survey 2 in the archive"), std::string::npos) << again.err;
    // Survey 1 was removed by the limit, not by delete, and is just as unknown to show.
    const auto show = archive({"show", "1"});
    EXPECT_EQ(show.exitCode, 1);

    // From here on the setting is invalid, as a negative number of surveys means nothing; 0 is the
    // value that keeps all.
    env.insert(QStringLiteral("DEPTHSURVEY_ARCHIVE_KEEP"), QStringLiteral("-1"));
    // A wrong setting costs neither the scan nor its survey; only the trimming waits.
    const auto badKeep = scan({"--customer", "four"});
    EXPECT_EQ(badKeep.exitCode, 0);
    EXPECT_EQ(badKeep.err,
              "depthsurvey-scan: Survey 4 archived, but older surveys were not removed: Setting "
              "archiveKeep must be a whole number of surveys, 0 to keep all "
              "(DEPTHSURVEY_ARCHIVE_KEEP)\n");
    // The new survey is kept although the setting could not be read, and its number goes on from
    // the highest one, 3.
    EXPECT_EQ(ids(), "4;3;");
}

// A call that cannot be understood exits with 2, while a well-formed command that fails exits with
// 1, as the other tests check. Scripts can tell the two apart by that.
TEST_F(ArchiveCommandTest, UsageErrorsAndHelp) {
    // In turn: no command, an unknown one, an unknown option, a missing id, an id that is no
    // number, an id of 0 although numbering starts at 1, a missing folder, an option without its
    // value, an option send does not have, and one argument too many for delete and for rebuild.
    const QStringList bad[] = {{},
                               {"frob"},
                               {"list", "--xml"},
                               {"show"},
                               {"show", "x"},
                               {"show", "0"},
                               {"export", "1"},
                               {"send", "1", "--to"},
                               {"send", "1", "--cc", "a@b"},
                               {"delete", "1", "2"},
                               {"rebuild", "now"}};
    for (const auto& args : bad) {
        const auto run = archive(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_NE(run.err.find("\nTry 'depthsurvey-archive --help'\n"), std::string::npos)
            << run.err;
        // The reason and the hint, one line each; a third line would mean the whole help text or a
        // stray warning was printed.
        EXPECT_EQ(lines(run.err).size(), 2u) << run.err;
    }
    // None of the bad calls got as far as creating the archive folder.
    EXPECT_FALSE(fs::exists(archiveDir));
    const auto help = archive({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* word : {"list [--json]", "show ID", "export ID DIR", "send ID [--to ADDR]",
                             "delete ID", "rebuild", "DEPTHSURVEY_ARCHIVE_DIR"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    const auto scanHelp = run(kScan, {"--help"});
    EXPECT_NE(scanHelp.out.find("--no-archive"), std::string::npos);
}

// Sends an old survey's report after a newer scan has replaced the files in the working folder, so
// the mail must be built from the archive. The refusals are then compared with those of the Send
// Report code called directly.
TEST_F(ArchiveCommandTest, SendMailsTheArchivedReportAsSendReportDoes) {
    // The server runs inside the test and picks its own port, so the settings below are taken from
    // it and must be set after it is up.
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
    // Kept for comparison with both mails. The next scan overwrites the file, and the check after
    // it makes sure the two reports differ, since otherwise mailing the wrong one would go
    // unnoticed.
    const auto firstReport = readFile(work / "profile.pdf");
    ASSERT_EQ(scan({"--email", "second@example.test"}).exitCode, 0);
    ASSERT_NE(readFile(work / "profile.pdf"), firstReport);

    const auto sent = archive({"send", "1"});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_EQ(sent.out, "");
    const auto other = archive({"send", "1", "--to", "other@example.test"});
    ASSERT_EQ(other.exitCode, 0) << other.err;

    const auto mails = server.messages();
    // Two sends and two messages, so neither scan mailed anything by itself although each was
    // given an address.
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].rcptTos, std::vector<std::string>{"first@example.test"});
    ds::test::expectReportMessage(mails[0].raw, server.options().user, "first@example.test",
                                  firstReport);
    EXPECT_EQ(mails[1].rcptTos, std::vector<std::string>{"other@example.test"});
    ds::test::expectReportMessage(mails[1].raw, server.options().user, "other@example.test",
                                  firstReport);

    // The same checks and messages as Send Report.
    ds::Settings settings;
    // sendReportRefusal is called in the test process with a Settings object, so the values the
    // programs get from the environment are repeated here. The two must match for the messages to
    // be comparable.
    settings.smtpServer = "localhost";
    settings.smtpPort = server.port();
    settings.smtpCaFile = server.certificate().string();
    settings.fromaddr = server.options().user;
    settings.mailPassword = server.options().password;
    // An address given with --to gets Send Report's check, in words about that address.
    const std::pair<std::string, std::string> badAddresses[] = {
        {"a b@x", "holds a space"},
        {"bad\r\nRCPT TO:<x@example.test>", "holds a line break or control character"},
        {"späť@example.test", "holds characters outside ASCII"},
        {"office", "is not a plain address of the form name@domain"},
    };
    for (const auto& [address, problem] : badAddresses) {
        const auto refused = archive({"send", "1", "--to", QString::fromStdString(address)});
        EXPECT_EQ(refused.exitCode, 1);
        // The whole message is compared. For "office" the bracket reads: it is not a plain address
        // of the form name@domain.
        EXPECT_EQ(refused.err, "depthsurvey-archive: Report not sent: the address to send to is "
                               "not valid (it " +
                                   problem + ") — give one plain address like name@example.com\n");
        // The Send Report code must turn down the same address too; its wording may differ, so the
        // test asks just that the answer is not "(sent)".
        EXPECT_NE(sendReportRefusal(settings, address), "(sent)") << address;
    }
    env.remove(QStringLiteral("DEPTHSURVEY_SMTP_SERVER"));
    // The server is taken away on both sides at once, from the environment above and from this
    // object, so that both give the refusal for the same state.
    settings.smtpServer.clear();
    const auto unset = archive({"send", "2"});
    EXPECT_EQ(unset.exitCode, 1);
    // The address passed here is the one survey 2 was scanned with, as this send names no other.
    EXPECT_EQ(unset.err,
              "depthsurvey-archive: " + sendReportRefusal(settings, "second@example.test") + "\n");
    // Two equal but empty or unrelated messages would satisfy the comparison above; this one makes
    // sure the missing setting is named.
    EXPECT_NE(unset.err.find("smtpServer"), std::string::npos) << unset.err;
    const auto missing = archive({"send", "9"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("No survey 9"), std::string::npos) << missing.err;
    // Still the two mails from the start: no refused send got a message through to the server.
    EXPECT_EQ(server.messages().size(), 2u);
}

// The damaged database of an archive in use: the next scan says so and how to recover, no
// survey's files go, the database moved aside as it says is not replaced by a new one that
// takes over the folders, and rebuild takes every survey back in under its own number.
TEST_F(ArchiveCommandTest, ADamagedDatabaseCostsNoSurveyAndRebuildTakesThemBackIn) {
    // Keyed by survey number. The same text also serves as customer name and seed, so after the
    // rebuild a survey's details can be matched to its folder.
    std::map<std::string, std::map<std::string, std::string>> scanned;
    for (const char* id : {"1", "2"}) {
        ASSERT_EQ(scan({"--customer", id, "--seed", id}).exitCode, 0);
        scanned[id] = workingFiles();
    }
    const auto database = archiveDir / "surveys.sqlite";
    const auto surveys = archiveDir / "surveys";
    // Half the file still begins like a database but has lost its later pages, which is another
    // kind of damage than a file that was never one.
    fs::resize_file(database, fs::file_size(database) / 2);

    const auto damaged = scan({});
    EXPECT_EQ(damaged.exitCode, 0);
    EXPECT_EQ(damaged.err.rfind("depthsurvey-scan: This survey was not archived: the archive "
                                "database " +
                                    database.string() + " is damaged (",
                                0),
              0u)
        << damaged.err;
    EXPECT_NE(damaged.err.find("the surveys' files are kept: move surveys.sqlite aside and run "
                               "depthsurvey-archive rebuild to make a new database from them\n"),
              std::string::npos)
        << damaged.err;
    EXPECT_EQ(lines(damaged.err).size(), 1u);
    // The scan that could not be archived left no folder 3 behind, not even an empty one.
    EXPECT_EQ(ds::test::folderListing(surveys), "1;2;");

    // Does what the message advises, by moving the file out of the archive folder. The survey
    // folders now stand without a database.
    fs::rename(database, dir.path() / "surveys.sqlite.damaged");
    // Written once because scan and list must give the same reason, each behind its own program
    // name.
    const std::string refusal =
        "the archive folder " + surveys.string() + " already holds files, but the database " +
        database.string() +
        " is new — run depthsurvey-archive rebuild to take its surveys in, or choose an empty "
        "archiveDir\n";
    const auto refused = scan({});
    EXPECT_EQ(refused.exitCode, 0);
    EXPECT_EQ(refused.err, "depthsurvey-scan: This survey was not archived: " + refusal);
    // The same refusal is an error for list, whose whole task was to read the archive, while the
    // scan above still counts as a success.
    const auto listed = archive({"list"});
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_EQ(listed.err, "depthsurvey-archive: " + refusal);
    EXPECT_EQ(ds::test::folderListing(surveys), "1;2;");
    // Neither refused command left a fresh database behind. An empty one would hide that the
    // folders still wait to be taken in.
    EXPECT_FALSE(fs::exists(database));

    const auto rebuilt = archive({"rebuild"});
    EXPECT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
    EXPECT_EQ(rebuilt.out, "Survey 1 taken in\nSurvey 2 taken in\n2 surveys taken in, 2 in the "
                           "archive\n");
    EXPECT_EQ(rebuilt.err, "");
    ASSERT_EQ(scan({"--customer", "3"}).exitCode, 0);
    scanned["3"] = workingFiles();
    // The survey scanned after the rebuild gets 3, so numbering goes on from the folders that were
    // taken in and overwrites none of them. The leading "id" is the header.
    EXPECT_EQ(listedIds(), (std::vector<std::string>{"id", "3", "2", "1"}));
    for (const auto& [id, files] : scanned) {
        const auto target = dir.path() / ("export-" + id);
        const auto exported = archive(
            {"export", QString::fromStdString(id), QString::fromStdString(target.string())});
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        for (const auto& [name, bytes] : files)
            EXPECT_TRUE(readFile(target / name) == bytes) << id << " " << name;
        // Checks that the details came back as well as the files: survey 2 must show the customer
        // name it was scanned with, "2".
        EXPECT_NE(archive({"show", QString::fromStdString(id)})
                      .out.find("Customer Name entry: " + id + "\n"),
                  std::string::npos);
    }
    // A repeated rebuild takes in nothing twice; the first number counts new surveys and the
    // second counts all that are archived.
    const auto again = archive({"rebuild"});
    EXPECT_EQ(again.out, "0 surveys taken in, 3 in the archive\n");
}

// A folder that already holds a surveys/ folder of someone else's, chosen as archiveDir: the
// scan archives nothing there and says why, and every file stays; rebuild names what it cannot
// take in and leaves it.
TEST_F(ArchiveCommandTest, AnArchiveFolderInUseKeepsWhatItHolds) {
    const auto surveys = archiveDir / "surveys";
    // 2023 could pass for a survey number but holds no result.csv. 0042 has leading zeros, which
    // no survey's folder name has. So each folder is left out for a reason of its own.
    fs::create_directories(surveys / "2023");
    fs::create_directories(surveys / "0042");
    ds::test::writeFile(surveys / "2023" / "notes.txt", "mine");
    ds::test::writeFile(surveys / "0042" / "plan.txt", "mine too");
    const auto run = scan({});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err.rfind("depthsurvey-scan: This survey was not archived: the archive folder " +
                                surveys.string() + " already holds files",
                            0),
              0u)
        << run.err;
    // The refused scan did not add a database next to the surveys folder.
    EXPECT_EQ(ds::test::folderListing(archiveDir), "surveys;");
    EXPECT_EQ(readFile(surveys / "2023" / "notes.txt"), "mine");
    EXPECT_EQ(readFile(surveys / "0042" / "plan.txt"), "mine too");

    // Taking in nothing still counts as success, with one line on stderr for each folder left
    // alone. It also settles the refusal from before: the scans that follow are archived.
    const auto rebuilt = archive({"rebuild"});
    EXPECT_EQ(rebuilt.exitCode, 0);
    EXPECT_EQ(rebuilt.out, "0 surveys taken in, 0 in the archive\n");
    EXPECT_EQ(rebuilt.err,
              "depthsurvey-archive: left as it is: surveys/0042: it is not named by a survey "
              "number\ndepthsurvey-archive: left as it is: surveys/2023: it holds no "
              "result.csv\n");
    // From now on the archive is this folder's, beside what was there.
    ASSERT_EQ(scan({}).exitCode, 0);
    ASSERT_EQ(scan({}).exitCode, 0);
    // The new surveys are 1 and 2, so the foreign folder 2023 did not push the numbering up. The
    // listing sorts names as text, which puts 2 before 2023.
    EXPECT_EQ(ds::test::folderListing(surveys), "0042;1;2;2023;");
    EXPECT_EQ(readFile(surveys / "2023" / "notes.txt"), "mine");
}

// Only a scan makes the archive: every other command says there is none, in one line, and
// makes nothing, not even the folder.
TEST_F(ArchiveCommandTest, CommandsOtherThanAScanMakeNoArchive) {
    const auto target = dir.path() / "target";
    // The first pass has no archive folder and the second an empty one. The message must be the
    // same for both, and the folder must be found as it was left.
    for (const bool folderThere : {false, true}) {
        SCOPED_TRACE(folderThere ? "empty archive folder" : "no archive folder");
        if (folderThere)
            fs::create_directories(archiveDir);
        const std::string none = "depthsurvey-archive: there is no survey archive in " +
                                 archiveDir.string() +
                                 " yet — Profile Scan makes it with the first survey it keeps\n";
        // All of these are well formed, so they get past the usage check and must fail with 1 for
        // want of an archive, not with 2.
        const QStringList commands[] = {
            {"show", "1"},   {"export", "1", QString::fromStdString(target.string())},
            {"send", "1"},   {"send", "1", "--to", "a@example.test"},
            {"delete", "1"}, {"rebuild"}};
        for (const auto& args : commands) {
            const auto run = archive(args);
            EXPECT_EQ(run.exitCode, 1) << args.join(' ').toStdString();
            EXPECT_EQ(run.err, none) << args.join(' ').toStdString();
        }
        // list is the exception: it treats a missing archive as an empty one and prints the header
        // alone.
        const auto listed = archive({"list"});
        EXPECT_EQ(listed.exitCode, 0);
        EXPECT_EQ(listed.out, "id\ttime\tcustomer\tsurveyor\tplace\tdepthRange\tsensorRange\t"
                              "recipient\tuuid\tuploaded\n");
        EXPECT_EQ(archive({"list", "--json"}).out, "");
        EXPECT_EQ(fs::exists(archiveDir), folderThere);
        if (folderThere) {
            EXPECT_EQ(ds::test::folderListing(archiveDir), "");
        }
        // The export was refused before it created its target folder.
        EXPECT_FALSE(fs::exists(target));
    }
}

// An export is all six files or none, whatever fails on the way, and names the true cause; a
// retry then finds nothing in its way. Never into the archive folder itself.
TEST_F(ArchiveCommandTest, AFailedExportLeavesNoFileAndSaysWhy) {
    ASSERT_EQ(scan({"--seed", "5"}).exitCode, 0);
    const auto files = workingFiles();
    // Counts the bytes of the five files other than the report. With 100 bytes each and a report
    // of 400, the fault below is set to 500 + 200 = 700 bytes, so the room runs out in the middle
    // of the report. This relies on the report being written last.
    long long beforeReport = 0;
    for (const char* name : kFiles)
        if (std::string(name) != "profile.pdf")
            beforeReport += static_cast<long long>(files.at(name).size());
    const auto half = static_cast<long long>(files.at("profile.pdf").size()) / 2;

    // The fault shim compares paths, so links have to be resolved. That is done on the parent, as
    // exports itself does not exist yet and canonical fails for a missing path.
    const auto exports = fs::canonical(dir.path()) / "exports";
    const auto target = exports / "site-1";
    const std::string intoTarget = " into " + target.string() + ": ";
    // As in the scan test above, but message is the complete error after the program name, not a
    // part of it.
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::string message;
    };
    // The faults strike at successive steps: creating the folder, writing the first file, writing
    // the last, closing a file, and renaming one into place. The message must name the step, and
    // where a certain file is to blame, that file.
    const Case cases[] = {
        {"no room for the folder", [&] { fault(exports, "full"); },
         "cannot create " + target.string() + ": No space left on device"},
        {"full in the report", [&] { fault(exports, "full", beforeReport + half); },
         "cannot export profile.pdf" + intoTarget + "No space left on device"},
        {"full at the first file", [&] { fault(target, "full"); },
         "cannot export into " + target.string() + ": No space left on device"},
        {"a full disk reported at a close", [&] { fault(exports, "", 0, "", "Figure_2.png"); },
         "cannot export Figure_2.png" + intoTarget + "No space left on device"},
        {"the last file cannot be put in place", [&] { fault(exports, "", 0, "profile.pdf"); },
         "cannot export profile.pdf" + intoTarget + "Input/output error"},
        {"read-only", [&] { fault(exports, "readonly"); },
         "cannot create " + target.string() + ": Read-only file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove_all(exports, ignored);
        fs::create_directories(exports);
        // This case limits the target folder itself. It has to exist beforehand so that the export
        // gets as far as its first file.
        if (std::string(c.what) == "full at the first file")
            fs::create_directories(target);
        c.spoil();
        const auto run = archive({"export", "1", QString::fromStdString(target.string())});
        // Lifted before the checks so that the retry below runs under normal conditions; the
        // result of the faulty run is already in run.
        noFault();
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "depthsurvey-archive: " + c.message + "\n");
        // A target that was never created and one that is empty both count as nothing left over.
        EXPECT_EQ(fs::exists(target) ? ds::test::folderListing(target) : "", "");
        const auto retry = archive({"export", "1", QString::fromStdString(target.string())});
        EXPECT_EQ(retry.exitCode, 0) << retry.err;
        for (const auto& [name, bytes] : files)
            EXPECT_TRUE(readFile(target / name) == bytes) << name;
        // Exactly the six files, so no temporary file from the failed attempt or from the retry
        // remains beside them.
        EXPECT_EQ(ds::test::folderListing(target),
                  "Figure_1.png;Figure_2.png;Figure_3.png;Figure_4.png;profile.pdf;result.csv;");
    }

    // Into the archive, where a survey's number is the name of a folder, it never goes.
    for (const auto& inside : {archiveDir, archiveDir / "surveys" / "50", archiveDir / "x" / "y"}) {
        // Two of the three folders do not exist, so the refusal cannot depend on finding them
        // there. 50 would look like a survey's folder if it were created.
        const auto run = archive({"export", "1", QString::fromStdString(inside.string())});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "depthsurvey-archive: cannot export into " + inside.string() +
                               ": it is inside the archive folder " + archiveDir.string() +
                               " — export into a folder outside it\n");
    }
    EXPECT_EQ(ds::test::folderListing(archiveDir), "surveys;surveys.sqlite;");
    EXPECT_EQ(ds::test::folderListing(archiveDir / "surveys"), "1;");
}

// Texts from the form reach the terminal escaped: no entry can move the cursor, colour, retitle
// or reprogram it through list, show or list --json.
TEST_F(ArchiveCommandTest, ListAndShowEscapeControlCharacters) {
    // Supplies the six report files alone. The survey's texts are then added through SurveyArchive
    // directly, which allows bytes that are awkward to pass on a command line.
    ASSERT_EQ(scan({"--no-archive"}).exitCode, 0);
    ds::ArchivedSurvey survey;
    survey.time = "2030-01-02T03:04:05+00:00";
    survey.customer = "\x1b[2J\x1b]0;owned\x07 Ann";
    survey.surveyor = "Sue\x7f\x08\x08";
    // The literal is split because a hex escape takes in all the hex digits that follow, and the 3
    // and 1 of "31m" would become part of it. The bytes c2 9b are U+009B, the one-character form
    // of ESC [, and ff fe is not valid UTF-8.
    survey.place = "North \xc2\x9b"
                   "31m Well \xff\xfe";
    survey.recipient = "back\\slash\x01\ttab";
    // The same text is stored as survey detail and as form entry, because show prints both and has
    // to escape each of them.
    survey.entries.name_field = survey.customer;
    survey.entries.sem_field = "300\r\n";
    survey.unitAnswer = "b'\x1b[?1049h'";
    {
        // The inner block ends the life of this object before the program opens the same archive.
        ds::SurveyArchive made(archiveDir);
        ASSERT_EQ(made.add(survey, work), 1);
    }
    // Looks for bytes a terminal would act on and returns "none" or the first position. Newline
    // and tab pass, being the separators of the output. A c2 followed by 80 to 9f is a control
    // character of the upper range in UTF-8; at the last byte next is 0, which is outside that
    // range.
    const auto noControls = [](const std::string& out) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            // Plain char may be signed, and c2 would then be negative and count as less than 0x20.
            const auto byte = static_cast<unsigned char>(out[i]);
            const auto next = i + 1 < out.size() ? static_cast<unsigned char>(out[i + 1]) : 0u;
            if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7f ||
                (byte == 0xc2 && next >= 0x80 && next <= 0x9f))
                return "a control character at byte " + std::to_string(i);
        }
        return std::string("none");
    };
    const auto listed = archive({"list"});
    ASSERT_EQ(listed.exitCode, 0);
    EXPECT_EQ(noControls(listed.out), "none");
    // The line break in the depth entry did not split the row: one header, one survey.
    ASSERT_EQ(lines(listed.out).size(), 2u);
    const std::string row =
        "1\t2030-01-02T03:04:05+00:00\t\\x1b[2J\\x1b]0;owned\\x07 Ann\tSue\\x7f\\x08\\x08\t"
        "North \\u009b31m Well \\xff\\xfe\t300  \t\tback\\\\slash\\x01 tab\t";
    const std::string listedRow = lines(listed.out)[1];
    // row ends with the tab after the recipient. What follows differs from run to run: a UUID
    // takes 36 characters, 32 digits and 4 hyphens, and the state begins right behind it.
    EXPECT_EQ(listedRow.substr(0, row.size()), row);
    // Then the survey's UUID, and its state: no team archive has it yet.
    EXPECT_EQ(listedRow.substr(row.size() + 36), "\twaiting") << listedRow;

    const auto shown = archive({"show", "1"});
    ASSERT_EQ(shown.exitCode, 0);
    EXPECT_EQ(noControls(shown.out), "none");
    for (const char* line : {"Customer: \\x1b[2J\\x1b]0;owned\\x07 Ann\n",
                             "Customer Name entry: \\x1b[2J\\x1b]0;owned\\x07 Ann\n",
                             "Place: North \\u009b31m Well \\xff\\xfe\n",
                             "Unit answer: b'\\x1b[?1049h'\n", "Depth Range entry (m): 300  \n"})
        EXPECT_NE(shown.out.find(line), std::string::npos) << line;

    const auto json = archive({"list", "--json"});
    ASSERT_EQ(json.exitCode, 0);
    EXPECT_EQ(noControls(json.out), "none");
    const auto object = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
    // The escapes in JSON lose nothing: once parsed, the text equals the stored one, control
    // characters included.
    EXPECT_EQ(object.value(QStringLiteral("customer")).toString().toStdString(), survey.customer);
    EXPECT_EQ(object.value(QStringLiteral("surveyor")).toString().toStdString(), survey.surveyor);
    // Bytes that are no UTF-8 cannot stand in JSON: they become U+FFFD there.
    EXPECT_EQ(object.value(QStringLiteral("place")).toString(),
              QString::fromUtf8("North \xc2\x9b"
                                "31m Well \xef\xbf\xbd\xef\xbf\xbd"));
}

} // namespace

namespace {

// A map file read back through GDAL: per feature, its point and its fields as text.
struct MapFeature {
    // x is the longitude and y the latitude. Both stay 0 for a feature without a geometry.
    double x = 0;
    double y = 0;
    std::map<std::string, std::string> fields;
    // The field's text; a failure naming the fields there are when it has none.
    std::string field(const std::string& name) const {
        // Searches with find because operator[] would quietly add an empty entry, and is not
        // available in a const method anyway.
        if (const auto found = fields.find(name); found != fields.end())
            return found->second;
        std::string names;
        for (const auto& [key, value] : fields)
            names += key + " ";
        // Records the failure without ending the test and returns empty text, so the caller's
        // comparison goes on and may report a second failure.
        ADD_FAILURE() << "no field " << name << " among " << names;
        return {};
    }
};

// Opens the file with GDAL itself, independently of the program that wrote it, and checks on the
// way that it has one layer in WGS 84. A file that cannot be opened gives a recorded failure and
// an empty list.
std::vector<MapFeature> readMap(const fs::path& file) {
    // GDAL knows no formats until its drivers are registered, so this comes before opening. Doing
    // it again on later calls has no effect.
    GDALAllRegister();
    std::vector<MapFeature> features;
    GDALDatasetH dataset =
        GDALOpenEx(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (!dataset) {
        ADD_FAILURE() << "GDAL cannot open " << file;
        return features;
    }
    EXPECT_EQ(GDALDatasetGetLayerCount(dataset), 1);
    OGRLayerH layer = GDALDatasetGetLayer(dataset, 0);
    // Borrowed from the layer, so it is not released here and must not be used once the dataset is
    // closed.
    OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(layer);
    EXPECT_TRUE(srs && OSRGetAuthorityCode(srs, nullptr) &&
                std::string(OSRGetAuthorityCode(srs, nullptr)) == "4326");
    OGR_L_ResetReading(layer);
    // Each feature handed out belongs to the caller, hence the destroy at the end of the loop,
    // which has to come before the dataset is closed. Its geometry and field definitions are
    // borrowed and go with it.
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        MapFeature read;
        if (OGRGeometryH point = OGR_F_GetGeometryRef(feature)) {
            read.x = OGR_G_GetX(point, 0);
            read.y = OGR_G_GetY(point, 0);
        }
        for (int i = 0; i < OGR_F_GetFieldCount(feature); ++i) {
            OGRFieldDefnH definition = OGR_F_GetFieldDefnRef(feature, i);
            // Copied into a string at once, because the pointer GDAL returns is valid only until
            // the next such call.
            std::string text = OGR_F_GetFieldAsString(feature, i);
            // GeoJSON's reader takes an ISO time for a date: back to the text it was written as.
            int y, mo, d, h, mi, tz;
            float s;
            if (OGR_Fld_GetType(definition) == OFTDateTime &&
                OGR_F_GetFieldAsDateTimeEx(feature, i, &y, &mo, &d, &h, &mi, &s, &tz) &&
                tz >= 100) {
                // GDAL counts time zones in quarter hours with 100 standing for UTC. A value of
                // 122 gives 22 * 15 = 330 minutes, which is written as +05:30.
                const int offset = (tz - 100) * 15;
                char iso[40];
                std::snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", y, mo, d,
                              h, mi, static_cast<int>(s), offset < 0 ? '-' : '+',
                              std::abs(offset) / 60, std::abs(offset) % 60);
                text = iso;
            }
            read.fields[OGR_Fld_GetNameRef(definition)] = text;
        }
        features.push_back(std::move(read));
        OGR_F_Destroy(feature);
    }
    GDALClose(dataset);
    return features;
}

} // namespace

// Only export-map loads the map writer, and from beside the program: a copy of the program
// without its module still lists, and export-map says in one line what it misses, writing
// nothing.
TEST_F(ArchiveCommandTest, WithoutItsMapModuleTheProgramListsAndExportMapSaysWhatIsMissing) {
    ASSERT_EQ(scan({"--latitude", "12.9", "--longitude", "80.1"}).exitCode, 0);
    // A folder of its own, so that the map module, which is looked for beside the program, is not
    // found.
    const auto alone = dir.path() / "bin" / "depthsurvey-archive";
    fs::create_directories(alone.parent_path());
    fs::copy_file(kArchive.toStdString(), alone);
    const QString program = QString::fromStdString(alone.string());

    // Succeeds without the module, which shows that the program does not need it to start.
    const auto listed = run(program, {"list"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(lines(listed.out).size(), 2u);

    const auto file = work / "surveys.gpkg";
    const auto exported = run(program, {"export-map", QString::fromStdString(file.string())});
    EXPECT_EQ(exported.exitCode, 1);
    EXPECT_EQ(lines(exported.err).size(), 1u) << exported.err;
    // Just the beginning is compared, as the rest is the system loader's own explanation and
    // differs between machines.
    EXPECT_TRUE(exported.err.starts_with("depthsurvey-archive: Writing map files needs "
                                         "libdepthsurvey-gdal.so, which cannot be loaded: "))
        << exported.err;
    EXPECT_FALSE(fs::exists(file));
    // Files under this name are the writer's temporary ones; the failed command must not leave one
    // next to the target.
    for (const auto& entry : fs::directory_iterator(work))
        EXPECT_EQ(entry.path().filename().string().find(".depthsurvey-map-"), std::string::npos)
            << entry.path();
}

TEST_F(ArchiveCommandTest, ExportMapWritesEverySurveyAsAPointGdalReadsBack) {
    // Quotes of both kinds and characters of several bytes in UTF-8, as each format stores text in
    // its own way and has its own rules for quoting.
    const std::string quoted =
        "O'Brien \"Dé\" \xe5\x8c\x97\xe4\xba\xac \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7";
    ASSERT_EQ(scan({"--customer", QString::fromStdString(quoted), "--latitude", "12.918249",
                    "--longitude", "79.132713", "--location", "Hill Farm"})
                  .exitCode,
              0);
    // A southern latitude checks the sign, and two clearly different coordinates would reveal
    // swapped axes. The place is left to its default, which begins with a space.
    ASSERT_EQ(
        scan({"--customer", "Second", "--latitude", "-33.5", "--longitude", "151.25"}).exitCode, 0);
    // The archive's own view of the surveys, against which all three formats are checked. The key
    // is text because map fields are read back as text.
    std::map<std::string, QJsonObject> listed;
    for (const auto& line : lines(archive({"list", "--json"}).out)) {
        const auto object = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        listed[std::to_string(object["id"].toInteger())] = object;
    }
    ASSERT_EQ(listed.size(), 2u);

    // The format follows from the file name's extension; no option names it.
    for (const char* extension : {"gpkg", "geojson", "kml"}) {
        SCOPED_TRACE(extension);
        const auto file = dir.path() / (std::string("surveys.") + extension);
        const auto written = archive({"export-map", QString::fromStdString(file.string())});
        ASSERT_EQ(written.exitCode, 0) << written.err;
        EXPECT_EQ(written.out, "2 surveys written to " + file.string() + "\n");
        const auto features = readMap(file);
        ASSERT_EQ(features.size(), 2u);
        for (const auto& feature : features) {
            // Checked with ASSERT because at() on the next line would throw for an unknown number.
            ASSERT_EQ(listed.count(feature.field("survey")), 1u);
            const auto& survey = listed.at(feature.field("survey"));
            SCOPED_TRACE(feature.field("survey"));
            EXPECT_DOUBLE_EQ(feature.y, survey["latitude"].toString().toDouble());
            EXPECT_DOUBLE_EQ(feature.x, survey["longitude"].toString().toDouble());
            // libkml reads an XML text without the spaces around it ("Mr.Vardeli ", " Dedaz").
            const bool trimmed = std::string(extension) == "kml";
            const auto archived = [&](const char* key) {
                const QString text = survey[key].toString();
                return (trimmed ? text.trimmed() : text).toStdString();
            };
            // Comparing time as text works because readMap turns the date GDAL made of it back
            // into the written form.
            for (const char* key : {"customer", "surveyor", "place", "time"})
                EXPECT_EQ(feature.field(key), archived(key)) << key;
            // Not trimmed even for KML: the default place's leading space stands after the colon,
            // inside the text, where the reader keeps it.
            EXPECT_EQ(feature.field("Name"), "Survey " + feature.field("survey") + ": " +
                                                 survey["place"].toString().toStdString());
            EXPECT_EQ(feature.field("depth_range"), "300");
            EXPECT_EQ(feature.field("sensor_range"), "60");
            // The link leads to the archived copy and not to the working folder, whose report the
            // next scan replaces.
            EXPECT_EQ(feature.field("report"),
                      (archiveDir / "surveys" / feature.field("survey") / "profile.pdf").string());
            EXPECT_FALSE(feature.field("total_bhd").empty());
            EXPECT_FALSE(feature.field("rock_strength").empty());
        }
    }

    // Filters: a part of the customer's name in any case, a day from which on.
    const auto filtered = dir.path() / "brien.geojson";
    // The part "o'BRIEN" fits the first customer in spite of its case. Its apostrophe would also
    // break a query that pasted the text in unquoted.
    ASSERT_EQ(
        archive({"export-map", QString::fromStdString(filtered.string()), "--customer", "o'BRIEN"})
            .exitCode,
        0);
    const auto one = readMap(filtered);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].field("customer"), listed.at("1")["customer"].toString().toStdString());
    const auto none = dir.path() / "future.gpkg";
    // No survey is that young. The result must still be a proper map file, with its layer and
    // coordinate system, just without features.
    ASSERT_EQ(
        archive({"export-map", QString::fromStdString(none.string()), "--since", "2999-01-01"})
            .exitCode,
        0);
    EXPECT_TRUE(readMap(none).empty());

    // An existing file stays unless --force is given.
    const auto before = readFile(filtered);
    // This call has no filter and would write both surveys, so the unchanged bytes below prove
    // that the refusal came before any writing.
    const auto refused = archive({"export-map", QString::fromStdString(filtered.string())});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "depthsurvey-archive: " + filtered.string() +
                               " exists: give --force to replace it\n");
    EXPECT_EQ(readFile(filtered), before);
    ASSERT_EQ(
        archive({"export-map", QString::fromStdString(filtered.string()), "--force"}).exitCode, 0);
    // Two features where the filtered file had one: the old content was replaced, not kept or
    // added to.
    EXPECT_EQ(readMap(filtered).size(), 2u);
    EXPECT_EQ(ds::test::folderListing(dir.path()).find(".depthsurvey-map"), std::string::npos);

    // In turn: no file, an extension that is no map format here, a date that cannot be read, an
    // option without its value, and two ways of choosing surveys at once. All count as usage
    // errors and exit with 2.
    for (const QStringList& bad :
         {QStringList{"export-map"}, QStringList{"export-map", "a.shp"},
          QStringList{"export-map", "a.kml", "--since", "yesterday"},
          QStringList{"export-map", "a.kml", "--customer"},
          QStringList{"export-map", "a.kml", "--ids-from-stdin", "--customer", "Ann"}})
        EXPECT_EQ(archive(bad).exitCode, 2) << bad.join(' ').toStdString();
}
