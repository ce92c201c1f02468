// The survey archive on real files and a real SQLite database: whole surveys or none, also when
// the archiving process is killed at any step, runs out of disk or shares the archive.
#include "archive/SurveyArchive.h"

#include "checks/ArchiveCheck.h"
#include "archive/ArchiveError.h"
#include "support/ExpectFailure.h"
#include "support/TempDir.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace {

using ds::test::expectFailure;
using ds::test::readFile;
using ds::test::writeFile;
namespace fs = std::filesystem;

ds::ArchivedSurvey sampleSurvey(const std::string& customer) {
    ds::ArchivedSurvey s;
    s.entries = {customer, "Sam", "300", "60", "12.5", "", "office@example.test", "Nørre Å"};
    s.customer = customer;
    s.surveyor = "Sam";
    s.place = "Nørre Å";
    s.latitude = "12.5";
    s.longitude = "80.194524";
    s.source1 = "170.99999999999997";
    s.source2 = "231.0";
    s.source3 = "270.0";
    s.totalBHD = "311.0";
    s.rockStrength = 41;
    s.waterQuantum = 9999;
    s.waterQuality = 77;
    s.salinity = 12;
    s.permiability = 80;
    s.unitAnswer = "the value of n is:  b'ready'";
    s.recipient = "office@example.test";
    return s;
}

// Runs `work` in a child process and gives how it ended: the exit status, or minus the signal.
int inChild(const std::function<int()>& work) {
    const pid_t pid = fork();
    if (pid == 0) {
        int status = 1;
        try {
            status = work();
        } catch (...) {
            status = 99;
        }
        _exit(status); // no exit handlers: they belong to the parent
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

class SurveyArchiveTest : public ::testing::Test {
protected:
    ds::test::TempDir dir;
    fs::path archiveDir = dir.path() / "archive";
    fs::path work = dir.path() / "work";
};

TEST_F(SurveyArchiveTest, KeepsEveryValueAndExportsTheFilesByteForByte) {
    const auto first = ds::test::writeWorkingFiles(work, "first");
    ds::SurveyArchive archive(archiveDir);
    auto a = sampleSurvey("Ann");
    a.seed = 18446744073709551615ull; // the largest seed survives the trip through SQLite
    EXPECT_EQ(archive.add(a, work), 1);
    const auto second = ds::test::writeWorkingFiles(work, "second");
    auto b = sampleSurvey("  Bob ");
    b.time = "2030-01-02T03:04:05-05:30";
    EXPECT_EQ(archive.add(b, work), 2);

    const auto surveys = archive.list();
    ASSERT_EQ(surveys.size(), 2u);
    EXPECT_EQ(surveys[0].id, 2);
    EXPECT_EQ(surveys[0].customer, "  Bob ");
    EXPECT_EQ(surveys[0].time, "2030-01-02T03:04:05-05:30");
    EXPECT_EQ(surveys[1].id, 1);
    EXPECT_FALSE(archive.get(2).seed.has_value());
    const auto got = archive.get(1);
    EXPECT_EQ(got.id, 1);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$)"))
            .match(QString::fromStdString(got.time))
            .hasMatch())
        << got.time;
    EXPECT_EQ(got.seed, a.seed);
    EXPECT_EQ(got.entries.name_field, "Ann");
    EXPECT_EQ(got.entries.contact_no_field, "");
    EXPECT_EQ(got.entries.address_field, "Nørre Å");
    EXPECT_EQ(got.place, "Nørre Å");
    EXPECT_EQ(got.source1, "170.99999999999997");
    EXPECT_EQ(got.totalBHD, "311.0");
    EXPECT_EQ(got.waterQuantum, 9999);
    EXPECT_EQ(got.permiability, 80);
    EXPECT_EQ(got.unitAnswer, "the value of n is:  b'ready'");
    EXPECT_EQ(got.recipient, "office@example.test");

    for (const auto& [id, files] : {std::pair{1, first}, std::pair{2, second}}) {
        const auto target = dir.path() / ("export" + std::to_string(id));
        archive.exportFiles(id, target);
        for (const auto& [name, bytes] : files)
            EXPECT_EQ(readFile(target / name), bytes) << id << " " << name;
    }
    // An export never replaces a file already there.
    writeFile(dir.path() / "export1" / "profile.pdf", "mine");
    expectFailure<ds::ArchiveError>([&] { archive.exportFiles(2, dir.path() / "export1"); },
                                    testing::HasSubstr("already exists"));
    EXPECT_EQ(readFile(dir.path() / "export1" / "profile.pdf"), "mine");

    EXPECT_FALSE(archive.find(3).has_value());
    EXPECT_THROW(archive.get(3), ds::ArchiveError);
    EXPECT_THROW(archive.exportFiles(3, dir.path() / "export3"), ds::ArchiveError);
}

// The listing reads its own few columns, not the full record: each value it shows must be the
// one the full record holds, also beyond ASCII, empty, long or with an embedded NUL.
TEST_F(SurveyArchiveTest, TheListingShowsWhatTheFullRecordHolds) {
    struct Texts {
        std::string customer, surveyor, place, latitude, longitude, depthRange, sensorRange,
            recipient;
    };
    const Texts cases[] = {
        {"Zoë Ørsted", "Łukasz 測量", "Nørre Å — Süd 🌊", "-12.5", "80.194524", "３００", "60",
         "zoë@example.test"},
        {"", "", "", "", "", "", "", ""},
        {std::string(300, 'x') + "\tend", "  spaced  ", "line one\nline two", "1e3", "0", " 300 ",
         "6\r0", std::string("nul\0inside", 10)},
    };
    ds::test::writeWorkingFiles(work, "w");
    ds::SurveyArchive archive(archiveDir);
    for (const auto& t : cases) {
        // Every column holds a different text, so a column read in place of another shows.
        ds::ArchivedSurvey s;
        s.entries = {"entry " + t.customer,  "entry " + t.surveyor, t.depthRange,
                     t.sensorRange,          "entry " + t.latitude, "entry " + t.longitude,
                     "entry " + t.recipient, "entry " + t.place};
        s.customer = t.customer;
        s.surveyor = t.surveyor;
        s.place = t.place;
        s.latitude = t.latitude;
        s.longitude = t.longitude;
        s.source1 = "source " + t.customer;
        s.unitAnswer = "answer " + t.place;
        s.recipient = t.recipient;
        archive.add(s, work);
    }
    const auto listed = archive.list();
    ASSERT_EQ(listed.size(), std::size(cases));
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const auto& summary = listed[i];
        const auto& t = cases[std::size(cases) - 1 - i]; // newest first
        const auto full = archive.get(summary.id);
        EXPECT_EQ(summary.id, static_cast<std::int64_t>(std::size(cases) - i));
        EXPECT_EQ(summary.time, full.time);
        EXPECT_FALSE(summary.time.empty());
        const std::tuple<const char*, std::string, std::string, std::string> columns[] = {
            {"customer", summary.customer, full.customer, t.customer},
            {"surveyor", summary.surveyor, full.surveyor, t.surveyor},
            {"place", summary.place, full.place, t.place},
            {"latitude", summary.latitude, full.latitude, t.latitude},
            {"longitude", summary.longitude, full.longitude, t.longitude},
            {"depthRange", summary.depthRange, full.entries.sem_field, t.depthRange},
            {"sensorRange", summary.sensorRange, full.entries.maX_field, t.sensorRange},
            {"recipient", summary.recipient, full.recipient, t.recipient},
        };
        for (const auto& [name, shown, kept, typed] : columns) {
            EXPECT_EQ(shown, kept) << "survey " << summary.id << " " << name;
            EXPECT_EQ(shown, typed) << "survey " << summary.id << " " << name;
        }
    }
}

TEST_F(SurveyArchiveTest, DeletedNumbersAreNeverGivenAgainAndKeepRemovesTheOldest) {
    const auto files = ds::test::writeWorkingFiles(work, "w");
    ds::SurveyArchive archive(archiveDir);
    for (int i = 0; i < 5; ++i)
        archive.add(sampleSurvey("c" + std::to_string(i)), work);
    archive.remove(5);
    EXPECT_FALSE(fs::exists(archive.surveyFolder(5)));
    EXPECT_THROW(archive.remove(5), ds::ArchiveError);
    EXPECT_EQ(archive.add(sampleSurvey("c5"), work), 6);

    EXPECT_EQ(archive.keepNewest(0), 0); // 0 keeps all
    EXPECT_EQ(archive.keepNewest(2), 3);
    const auto left = archive.list();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].id, 6);
    EXPECT_EQ(left[1].id, 4);
    EXPECT_EQ(ds::test::surveyFolders(archiveDir), "4;6;");
    EXPECT_EQ(archive.keepNewest(2), 0);
    EXPECT_EQ(ds::test::expectCompleteSurveys(archiveDir, files), 2);
}

TEST_F(SurveyArchiveTest, AMissingWorkingFileArchivesNothing) {
    ds::test::writeWorkingFiles(work, "w");
    fs::remove(work / "Figure_3.png");
    ds::SurveyArchive archive(archiveDir);
    expectFailure<ds::ArchiveError>([&] { archive.add(sampleSurvey("Ann"), work); },
                                    testing::HasSubstr("Figure_3.png"));
    EXPECT_TRUE(archive.list().empty());
    EXPECT_EQ(ds::test::surveyFolders(archiveDir), "");
}

// The process is killed at every step of archiving, the way a power switch or `kill -9` would.
TEST_F(SurveyArchiveTest, AKillAtAnyStepLeavesOnlyWholeSurveys) {
    const auto files = ds::test::writeWorkingFiles(work, "w");
    {
        ds::SurveyArchive archive(archiveDir);
        archive.add(sampleSurvey("before"), work);
    }
    const std::vector<std::string> steps = {
        "locked",       "folder",      "result.csv", "Figure_1.png", "Figure_2.png", "Figure_3.png",
        "Figure_4.png", "profile.pdf", "row",        "renamed",      "committed"};
    int expected = 1;
    for (const auto& step : steps) {
        const int ended = inChild([&] {
            ds::SurveyArchive archive(archiveDir);
            archive.setStepHook([&](const char* at) {
                if (step == at)
                    raise(SIGKILL);
            });
            archive.add(sampleSurvey("killed at " + step), work);
            return 0;
        });
        ASSERT_EQ(ended, -SIGKILL) << step;
        if (step == "committed")
            ++expected;
        // Readable and whole before any clean-up, as another program would find it.
        EXPECT_EQ(ds::test::integrity(archiveDir), "ok") << step;
        EXPECT_EQ(ds::test::expectCompleteSurveys(archiveDir, files), expected) << step;

        ds::SurveyArchive archive(archiveDir);
        archive.cleanUp();
        std::vector<std::string> names;
        for (const auto& s : archive.list())
            names.push_back(std::to_string(s.id));
        std::sort(names.begin(), names.end()); // as the folder listing sorts them
        std::string listed;
        for (const auto& name : names)
            listed += name + ";";
        EXPECT_EQ(ds::test::surveyFolders(archiveDir), listed) << step;
        // The next survey goes in as if nothing had happened.
        archive.add(sampleSurvey("after " + step), work);
        ++expected;
    }
    EXPECT_EQ(ds::test::expectCompleteSurveys(archiveDir, files), expected);
}

TEST_F(SurveyArchiveTest, AFullDiskArchivesNothingAndSaysWhy) {
    const auto files = ds::test::writeWorkingFiles(work, "w");
    { ds::SurveyArchive archive(archiveDir); }
    const auto message = dir.path() / "message";
    const int ended = inChild([&] {
        ds::SurveyArchive archive(archiveDir);
        // Files beyond 8 KiB cannot grow: the copy of the larger files fails as on a full disk.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            archive.add(sampleSurvey("full"), work);
        } catch (const ds::ArchiveError& failure) {
            const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &unlimited);
            writeFile(message, failure.what());
            return 0;
        }
        return 1;
    });
    ASSERT_EQ(ended, 0);
    EXPECT_NE(readFile(message).find("cannot copy "), std::string::npos) << readFile(message);
    EXPECT_EQ(ds::test::expectCompleteSurveys(archiveDir, files), 0);
    EXPECT_EQ(ds::test::surveyFolders(archiveDir), "");
}

TEST_F(SurveyArchiveTest, AnArchiveThatCannotBeUsedIsAClearError) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        const char* says;
    };
    const Case cases[] = {
        {"garbage database",
         [](const fs::path& d) {
             fs::create_directories(d);
             writeFile(d / "surveys.sqlite", std::string(8192, 'x'));
         },
         "is damaged"},
        {"folder in the way of the archive", [](const fs::path& d) { writeFile(d, "a file"); },
         "cannot create the archive folder"},
        {"newer archive",
         [](const fs::path& d) {
             { ds::SurveyArchive archive(d); }
             auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v"));
             db.setDatabaseName(QString::fromStdString((d / "surveys.sqlite").string()));
             db.open();
             QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version=99"));
             db.close();
             db = QSqlDatabase();
             QSqlDatabase::removeDatabase(QStringLiteral("v"));
         },
         "made by a newer Depth Survey"},
    };
    for (const auto& c : cases) {
        const auto folder = dir.path() / c.what;
        SCOPED_TRACE(c.what);
        c.spoil(folder);
        expectFailure<ds::ArchiveError>([&] { ds::SurveyArchive archive(folder); },
                                        testing::HasSubstr(c.says));
    }
}

TEST_F(SurveyArchiveTest, WritersInSeveralProcessesAtOnceLoseNothing) {
    const auto files = ds::test::writeWorkingFiles(work, "w");
    constexpr int kWriters = 4;
    constexpr int kEach = 8;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            int status = 0;
            try {
                ds::SurveyArchive archive(archiveDir);
                for (int i = 0; i < kEach; ++i) {
                    archive.add(sampleSurvey("writer " + std::to_string(w)), work);
                    if (i % 3 == 0)
                        archive.cleanUp(); // a start-up of another program meanwhile
                }
            } catch (const std::exception& failure) {
                std::cerr << "writer " << w << ": " << failure.what() << '\n';
                status = 1;
            }
            _exit(status);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(ds::test::integrity(archiveDir), "ok");
    EXPECT_EQ(ds::test::expectCompleteSurveys(archiveDir, files), kWriters * kEach);
    ds::SurveyArchive archive(archiveDir);
    std::set<std::int64_t> ids;
    for (const auto& s : archive.list())
        ids.insert(s.id);
    EXPECT_EQ(ids.size(), static_cast<size_t>(kWriters * kEach));
    EXPECT_EQ(*ids.rbegin(), kWriters * kEach);
}

TEST_F(SurveyArchiveTest, CleanUpRemovesOnlyWhatArchivingLeftBehind) {
    const auto files = ds::test::writeWorkingFiles(work, "w");
    ds::SurveyArchive archive(archiveDir);
    archive.add(sampleSurvey("kept"), work);
    fs::create_directories(archiveDir / "surveys" / ".incoming-abc123");
    writeFile(archiveDir / "surveys" / ".incoming-abc123" / "result.csv", "half");
    fs::create_directories(archiveDir / "surveys" / "7");
    // Survey 1's number written another way, and a number past it: neither is survey 1's folder.
    fs::create_directories(archiveDir / "surveys" / "01");
    fs::create_directories(archiveDir / "surveys" / "10");
    fs::create_directories(archiveDir / "surveys" / "notes");
    EXPECT_EQ(archive.cleanUp(), 4);
    EXPECT_EQ(ds::test::surveyFolders(archiveDir), "1;notes;");
    EXPECT_EQ(ds::test::expectCompleteSurveys(archiveDir, files), 1);
}

} // namespace
