// The survey archive on real files and a real SQLite database: whole surveys or none, also when
// the archiving process is killed at any step, runs out of disk or shares the archive.
#include "archive/SurveyArchive.h"

#include "archive/ArchiveError.h"
#include "archive/SurveyMetadata.h"
#include "checks/ArchiveCheck.h"
#include "support/ExpectFailure.h"
#include "support/TempDir.h"

#include <QRegularExpression>
#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace {

using ds::test::expectFailure;
using ds::test::readFile;
using ds::test::writeFile;
namespace fs = std::filesystem;

// Stores surveys with known values in an archive below a temporary folder and looks at the outcome
// from three sides: through the archive's own calls, as folders under surveys/, and in the SQLite
// file through separate helpers. sampleSurvey gives the record, writeWorkingFiles fills the work
// folder and returns the bytes to expect, and inChild runs code that is to be killed or limited
// without harming the test process. An archive often stands in a block of its own, so that it is
// closed before the test forks, damages its files or opens it anew.
ds::ArchivedSurvey sampleSurvey(const std::string& customer) {
    ds::ArchivedSurvey s;
    // These are the form's entries as typed, kept apart from the values used. The sixth,
    // contact_no_field, is empty while longitude below is 80.194524, so storing one in place of
    // the other would show.
    s.entries = {customer, "Sam", "300", "60", "12.5", "", "office@example.test", "Nørre Å"};
    s.customer = customer;
    s.surveyor = "Sam";
    s.place = "Nørre Å";
    s.latitude = "12.5";
    s.longitude = "80.194524";
    // The sources are texts, so all the digits must come back exactly; a trip through a rounded
    // number could turn this into 171.0.
    s.source1 = "170.99999999999997";
    s.source2 = "231.0";
    s.source3 = "270.0";
    s.totalBHD = "311.0";
    // The numbers differ from one another, so two swapped columns cannot pass unnoticed. The id,
    // time and seed stay unset: add gives the number and, where none is set, the time.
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
    // The child gets a copy of the memory, so what it changes in variables is lost to the parent;
    // only files and the exit status come back.
    const pid_t pid = fork();
    if (pid == 0) {
        int status = 1;
        try {
            status = work();
        } catch (...) {
            // An exception must not leave this block, or the child would go on running the
            // parent's tests. 99 tells it apart from the 0 and 1 that the callers return.
            status = 99;
        }
        _exit(status); // no exit handlers: they belong to the parent
    }
    int status = 0;
    // Waiting here means the child is gone, and its file locks with it, before the caller looks at
    // the archive.
    waitpid(pid, &status, 0);
    // A signal comes back negative so that it cannot be mistaken for an exit status: a child ended
    // by SIGKILL, signal 9, gives -9, while a normal return of 1 gives 1.
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

class SurveyArchiveTest : public ::testing::Test {
protected:
    // Must stay the first member: the two paths below are built from it, and members are
    // initialised in the order of their declaration.
    ds::test::TempDir dir;
    // Only a path. The tests decide when the archive is made, and some need it to be missing.
    fs::path archiveDir = dir.path() / "archive";
    fs::path work = dir.path() / "work";
};

TEST_F(SurveyArchiveTest, KeepsEveryValueAndExportsTheFilesByteForByte) {
    // The same work folder is filled again with other bytes before the second survey. Survey 1 can
    // then only export its first bytes if archiving made copies of the files.
    const auto first = ds::test::writeWorkingFiles(work, "first");
    ds::SurveyArchive archive(archiveDir);
    auto a = sampleSurvey("Ann");
    // This is 2^64 - 1, while an SQLite integer ends at 9223372036854775807, so the seed cannot be
    // stored as a plain integer column value.
    a.seed = 18446744073709551615ull; // the largest seed survives the trip through SQLite
    EXPECT_EQ(archive.add(a, work), 1);
    const auto second = ds::test::writeWorkingFiles(work, "second");
    // The blanks around the name have to survive; the archive must not trim what it is given.
    auto b = sampleSurvey("  Bob ");
    // A time that is already set is kept, offset included. Survey 1 has none and gets one from
    // add.
    b.time = "2030-01-02T03:04:05-05:30";
    EXPECT_EQ(archive.add(b, work), 2);

    const auto surveys = archive.list();
    ASSERT_EQ(surveys.size(), 2u);
    // The newest survey is listed first, so index 0 holds number 2.
    EXPECT_EQ(surveys[0].id, 2);
    EXPECT_EQ(surveys[0].customer, "  Bob ");
    EXPECT_EQ(surveys[0].time, "2030-01-02T03:04:05-05:30");
    EXPECT_EQ(surveys[1].id, 1);
    // A survey without a seed must come back without one, not with a seed of 0.
    EXPECT_FALSE(archive.get(2).seed.has_value());
    const auto got = archive.get(1);
    EXPECT_EQ(got.id, 1);
    // The time was filled in while archiving and cannot be known here, so only its form is
    // checked: date, time to the second and an offset with its sign.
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

    // The target folders do not exist yet; exportFiles has to make them. Names and bytes are
    // compared with what writeWorkingFiles returned for that survey.
    for (const auto& [id, files] : {std::pair{1, first}, std::pair{2, second}}) {
        const auto target = dir.path() / ("export" + std::to_string(id));
        archive.exportFiles(id, target);
        for (const auto& [name, bytes] : files)
            EXPECT_EQ(readFile(target / name), bytes) << id << " " << name;
    }
    // An export never replaces a file already there.
    writeFile(dir.path() / "export1" / "profile.pdf", "mine");
    // Survey 2 goes into the folder that holds the export of survey 1. The call has to fail as a
    // whole, and the changed profile.pdf must keep its text.
    expectFailure<ds::ArchiveError>([&] { archive.exportFiles(2, dir.path() / "export1"); },
                                    testing::HasSubstr("already exists"));
    EXPECT_EQ(readFile(dir.path() / "export1" / "profile.pdf"), "mine");

    // For a number that is not there find returns an empty optional, whereas get and exportFiles
    // throw.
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
    // One row for each kind of text: beyond ASCII, empty, long or with line breaks, and broken
    // UTF-8. The text with the zero byte is given its length, 10, because a plain literal would
    // end after "nul".
    const Texts cases[] = {
        {"Zoë Ørsted", "Łukasz 測量", "Nørre Å — Süd 🌊", "-12.5", "80.194524", "３００", "60",
         "zoë@example.test"},
        {"", "", "", "", "", "", "", ""},
        {std::string(300, 'x') + "\tend", "  spaced  ", "line one\nline two", "1e3", "0", " 300 ",
         "6\r0", std::string("nul\0inside", 10)},
        // Bytes that are no UTF-8, as a command line can pass them: kept as they came.
        {"\xff\xfe", "Zo\xeb", "\xc0\xaf", "\xed\xa0\x80", "\x80", "3\xe2\x82", "\xf8", "a\xc3"},
    };
    ds::test::writeWorkingFiles(work, "w");
    ds::SurveyArchive archive(archiveDir);
    for (const auto& t : cases) {
        // Every column holds a different text, so a column read in place of another shows.
        ds::ArchivedSurvey s;
        // Most entries get a prefix so that they differ from the value used. The two ranges go in
        // unchanged, since the listing takes exactly these from the entries, as the columns below
        // show.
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
    // Has to stop the test on a mismatch, because the loop uses the position in the listing as an
    // index into cases.
    ASSERT_EQ(listed.size(), std::size(cases));
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const auto& summary = listed[i];
        // With four cases, listing position 0 belongs to cases[3] and to survey number 4, and
        // position 3 to cases[0] and number 1.
        const auto& t = cases[std::size(cases) - 1 - i]; // newest first
        const auto full = archive.get(summary.id);
        EXPECT_EQ(summary.id, static_cast<std::int64_t>(std::size(cases) - i));
        EXPECT_EQ(summary.time, full.time);
        // Equal times alone would also pass if both were empty.
        EXPECT_FALSE(summary.time.empty());
        // Each row holds the column's name, the value in the listing, the value in the full record
        // and the value put in.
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
            // Both comparisons are needed: listing and full record could agree on the same wrong
            // value, which only the comparison with the typed text reveals.
            EXPECT_EQ(shown, kept) << "survey " << summary.id << " " << name;
            EXPECT_EQ(shown, typed) << "survey " << summary.id << " " << name;
        }
    }
}

// Numbers identify folders and exports, so giving one out twice could make an old reference point
// to another survey.
TEST_F(SurveyArchiveTest, DeletedNumbersAreNeverGivenAgainAndKeepRemovesTheOldest) {
    const auto files = ds::test::writeWorkingFiles(work, "w");
    ds::SurveyArchive archive(archiveDir);
    for (int i = 0; i < 5; ++i)
        archive.add(sampleSurvey("c" + std::to_string(i)), work);
    // The newest survey is removed on purpose: numbering by the highest number still present would
    // give out 5 again, while the next add must give 6.
    archive.remove(5);
    EXPECT_FALSE(fs::exists(archive.surveyFolder(5)));
    // Removing a number that is already gone is an error, not a silent success.
    EXPECT_THROW(archive.remove(5), ds::ArchiveError);
    EXPECT_EQ(archive.add(sampleSurvey("c5"), work), 6);

    EXPECT_EQ(archive.keepNewest(0), 0); // 0 keeps all
    // At this point 1, 2, 3, 4 and 6 exist. Keeping two removes 1, 2 and 3, and the return value
    // is the count removed. The gap at 5 shows that surveys are counted, not numbers subtracted.
    EXPECT_EQ(archive.keepNewest(2), 3);
    const auto left = archive.list();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].id, 6);
    EXPECT_EQ(left[1].id, 4);
    // The folders have to follow the rows: the listing alone would not show files left behind.
    EXPECT_EQ(ds::test::surveyFolders(archiveDir), "4;6;");
    // Nothing is left to remove, so a repeated call changes nothing and returns 0.
    EXPECT_EQ(archive.keepNewest(2), 0);
    EXPECT_EQ(ds::test::expectCompleteSurveys(archiveDir, files), 2);
}

TEST_F(SurveyArchiveTest, AMissingWorkingFileArchivesNothing) {
    ds::test::writeWorkingFiles(work, "w");
    // In the order of copying that the kill test lists, this file is neither first nor last, so
    // copies made before the failure must not stay behind either.
    fs::remove(work / "Figure_3.png");
    ds::SurveyArchive archive(archiveDir);
    // The message has to name the file that is missing, so the user knows what to look for.
    expectFailure<ds::ArchiveError>([&] { archive.add(sampleSurvey("Ann"), work); },
                                    testing::HasSubstr("Figure_3.png"));
    EXPECT_TRUE(archive.list().empty());
    EXPECT_EQ(ds::test::surveyFolders(archiveDir), "");
}

// The process is killed at every step of archiving, the way a power switch or `kill -9` would.
TEST_F(SurveyArchiveTest, AKillAtAnyStepLeavesOnlyWholeSurveys) {
    // All surveys in this test are made from the same files, so one set of expected bytes serves
    // for each of them.
    const auto files = ds::test::writeWorkingFiles(work, "w");
    {
        // The block closes this archive before the first fork, because an open SQLite connection
        // must not be carried into a child process.
        ds::SurveyArchive archive(archiveDir);
        archive.add(sampleSurvey("before"), work);
    }
    // The names are the ones add passes to the step hook, in the order of its work. A name that no
    // longer occurs lets the child finish and return 0, so the check for SIGKILL below fails
    // instead of skipping the step.
    const std::vector<std::string> steps = {
        "locked",       "folder",       "result.csv",  "Figure_1.png", "Figure_2.png",
        "Figure_3.png", "Figure_4.png", "profile.pdf", "row",          "survey.json",
        "marked",       "renamed",      "committed"};
    // Counts the surveys that must be whole, starting with the one archived before the first kill.
    int expected = 1;
    for (const auto& step : steps) {
        const int ended = inChild([&] {
            ds::SurveyArchive archive(archiveDir);
            // The hook is called from inside add, so the kill strikes between two steps. SIGKILL
            // cannot be caught: no destructor, rollback or clean-up code runs in the child.
            archive.setStepHook([&](const char* at) {
                if (step == at)
                    raise(SIGKILL);
            });
            archive.add(sampleSurvey("killed at " + step), work);
            return 0;
        });
        ASSERT_EQ(ended, -SIGKILL) << step;
        // The commit decides. A kill at "renamed" still counts as no survey, although the files
        // are all in place by then; a kill at "committed" counts as one.
        if (step == "committed")
            ++expected;
        // Readable and whole before any clean-up, as another program would find it.
        EXPECT_EQ(ds::test::integrity(archiveDir), "ok") << step;
        // This check comes before the archive is opened again here, since clean-up could otherwise
        // hide a bad state.
        EXPECT_EQ(ds::test::expectCompleteSurveys(archiveDir, files), expected) << step;

        // Opened only after the child has died, as the next start of the program would do;
        // clean-up then has to bring folders and rows into agreement.
        ds::SurveyArchive archive(archiveDir);
        archive.cleanUp();
        std::vector<std::string> names;
        for (const auto& s : archive.list())
            names.push_back(std::to_string(s.id));
        // As texts, "10" comes before "2". This matters because the test ends with more than nine
        // surveys.
        std::sort(names.begin(), names.end()); // as the folder listing sorts them
        std::string listed;
        for (const auto& name : names)
            listed += name + ";";
        EXPECT_EQ(ds::test::surveyFolders(archiveDir), listed) << step;
        // The next survey goes in as if nothing had happened.
        archive.add(sampleSurvey("after " + step), work);
        ++expected;
    }
    // One survey from before, thirteen added after the kills and one killed just after its commit
    // make 15.
    EXPECT_EQ(ds::test::expectCompleteSurveys(archiveDir, files), expected);
}

TEST_F(SurveyArchiveTest, AFullDiskArchivesNothingAndSaysWhy) {
    const auto files = ds::test::writeWorkingFiles(work, "w");
    { ds::SurveyArchive archive(archiveDir); }
    // An exit status carries only a small number, so the child leaves the text of the error in a
    // file for the parent.
    const auto message = dir.path() / "message";
    const int ended = inChild([&] {
        ds::SurveyArchive archive(archiveDir);
        // Files beyond 8 KiB cannot grow: the copy of the larger files fails as on a full disk.
        signal(SIGXFSZ, SIG_IGN);
        // The limit applies to the process that sets it, which is why this runs in a child. By
        // default the signal would end the process; with it ignored, a write beyond the limit
        // fails with an error that the archive can report.
        const rlimit limit{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            archive.add(sampleSurvey("full"), work);
        } catch (const ds::ArchiveError& failure) {
            const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &unlimited);
            writeFile(message, failure.what());
            // 0 means that the expected error came. An add that succeeds gives 1 and another kind
            // of exception gives 99, so the parent can tell the three apart.
            return 0;
        }
        return 1;
    });
    ASSERT_EQ(ended, 0);
    EXPECT_NE(readFile(message).find("cannot copy "), std::string::npos) << readFile(message);
    // The database was made before the limit was set and must still open, with no survey in it and
    // no half-copied folder beside it.
    EXPECT_EQ(ds::test::expectCompleteSurveys(archiveDir, files), 0);
    EXPECT_EQ(ds::test::surveyFolders(archiveDir), "");
}

TEST_F(SurveyArchiveTest, AnArchiveThatCannotBeUsedIsAClearError) {
    // spoil prepares the folder it is given, and says is a part of the message that opening it
    // must then give.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        const char* says;
    };
    const Case cases[] = {
        {"garbage database",
         [](const fs::path& d) {
             // The file is as large as a real small database but has no SQLite header, so it has
             // to be recognised by its content.
             fs::create_directories(d);
             writeFile(d / "surveys.sqlite", std::string(8192, 'x'));
         },
         "is damaged"},
        {"folder in the way of the archive", [](const fs::path& d) { writeFile(d, "a file"); },
         "cannot create the archive folder"},
        {"newer archive",
         [](const fs::path& d) {
             { ds::SurveyArchive archive(d); }
             // The archive is made properly first and only its version is changed, so the version
             // is the only reason left to refuse it.
             ds::test::sqlite(d / "surveys.sqlite", "PRAGMA user_version=99");
         },
         "made by a newer Depth Survey"},
    };
    for (const auto& c : cases) {
        // Each case gets a folder of its own, named after it, so what one case spoils cannot
        // affect the next.
        const auto folder = dir.path() / c.what;
        SCOPED_TRACE(c.what);
        c.spoil(folder);
        // The constructor itself must throw; no later call is needed to find out that the archive
        // cannot be used.
        expectFailure<ds::ArchiveError>([&] { ds::SurveyArchive archive(folder); },
                                        testing::HasSubstr(c.says));
    }
}

// The version is read before anything is changed: a newer program's archive, in whatever
// journal mode that program left it, is refused byte for byte as it was.
TEST_F(SurveyArchiveTest, ANewerArchiveIsLeftExactlyAsItIs) {
    ds::test::writeWorkingFiles(work, "w");
    {
        ds::SurveyArchive archive(archiveDir);
        archive.add(sampleSurvey("one"), work);
    }
    const auto database = archiveDir / "surveys.sqlite";
    // Version 4 is the first one above the 3 that is supported. Leaving WAL mode makes the check
    // sharper: switching the file back to WAL on opening would change its header and so its bytes.
    EXPECT_EQ(ds::test::sqlite(database, "PRAGMA journal_mode=DELETE; PRAGMA user_version=4"),
              "delete");
    const auto before = readFile(database);
    // The listing catches what the bytes of the database cannot show, such as a journal or lock
    // file created beside it.
    const auto listing = ds::test::folderListing(archiveDir);
    // The refusal must not depend on how the archive is opened, and rebuilding is no way around
    // it.
    for (const auto opening : {ds::ArchiveOpening::CreateWhenMissing,
                               ds::ArchiveOpening::ExistingOnly, ds::ArchiveOpening::Rebuilding})
        expectFailure<ds::ArchiveError>([&] { ds::SurveyArchive archive(archiveDir, opening); },
                                        "the archive " + database.string() +
                                            " has version 4, made by a newer Depth Survey; this "
                                            "one reads up to version 3");
    // Compared inside EXPECT_TRUE so that a failure does not print the whole binary file.
    EXPECT_TRUE(readFile(database) == before);
    EXPECT_EQ(ds::test::folderListing(archiveDir), listing);
}

// A damaged database costs no survey's files. Moved aside as the message says, the new one
// refuses the folders it did not make until rebuild() takes them back in, every value as it
// was, and numbering goes on past them.
TEST_F(SurveyArchiveTest, ADamagedDatabaseCostsNoFilesAndRebuildTakesTheSurveysBackIn) {
    const auto files = ds::test::writeWorkingFiles(work, "w");
    // Holds the records as read back from the archive, with the numbers and times that add gave
    // them, to compare with after the rebuild.
    std::vector<ds::ArchivedSurvey> kept;
    {
        ds::SurveyArchive archive(archiveDir);
        auto odd = sampleSurvey("Zoë \\x1b[31m");
        odd.seed = 18446744073709551615ull;
        odd.place = std::string("nul\\0inside \\xff\\xfe not UTF-8", 24);
        odd.unitAnswer = "the value of n is:  b'ready\\n'";
        for (const auto& survey : {sampleSurvey("one"), odd, sampleSurvey("three")})
            archive.add(survey, work);
        for (std::int64_t id = 1; id <= 3; ++id)
            kept.push_back(archive.get(id));
    }
    const auto database = archiveDir / "surveys.sqlite";
    const auto folders = ds::test::surveyFolders(archiveDir);
    // The first half keeps the file's header, so it still looks like a database while pages that
    // it refers to are gone.
    fs::resize_file(database, fs::file_size(database) / 2);
    const auto damaged = testing::AllOf(
        testing::HasSubstr("the archive database " + database.string() + " is damaged ("),
        testing::HasSubstr("move surveys.sqlite aside and run depthsurvey-archive rebuild"));
    // The damage may show on opening or only when a later call reads a missing page. The three
    // calls therefore share one check, and whichever meets it first has to give the same advice.
    expectFailure<ds::ArchiveError>(
        [&] {
            ds::SurveyArchive archive(archiveDir);
            archive.cleanUp();
            archive.add(sampleSurvey("four"), work);
        },
        damaged);
    // cleanUp and add may have run against a database that cannot be read, and must not take its
    // folders for leftovers.
    EXPECT_EQ(ds::test::surveyFolders(archiveDir), folders);

    // From here on the archive has survey folders but no database, the state a user reaches by
    // following the message.
    fs::rename(database, dir.path() / "aside.sqlite");
    expectFailure<ds::ArchiveError>([&] { ds::SurveyArchive archive(archiveDir); },
                                    testing::HasSubstr("the archive folder " +
                                                       (archiveDir / "surveys").string() +
                                                       " already holds files"));
    EXPECT_EQ(ds::test::surveyFolders(archiveDir), folders);
    // The refusal has to come before a new database is created, or the next opening would find one
    // that knows none of the folders.
    EXPECT_FALSE(fs::exists(database));

    {
        // This opening accepts folders without a database, which the default one has just refused.
        ds::SurveyArchive archive(archiveDir, ds::ArchiveOpening::Rebuilding);
        const auto rebuilt = archive.rebuild();
        EXPECT_EQ(rebuilt.takenIn, (std::vector<std::int64_t>{1, 2, 3}));
        EXPECT_TRUE(rebuilt.leftAlone.empty());
        // The metadata text covers a whole record, number and time included, so one comparison per
        // survey is enough. Place and seed, the unusual values, are also compared directly below.
        for (const auto& survey : kept)
            EXPECT_EQ(surveyMetadata(archive.get(survey.id)), surveyMetadata(survey));
        EXPECT_EQ(archive.get(2).place, kept[1].place);
        EXPECT_EQ(archive.get(2).seed, kept[1].seed);
        EXPECT_EQ(archive.get(3).customer, "three");
        EXPECT_EQ(archive.rebuild().takenIn.size(), 0u); // nothing twice
        // The new database continues after the highest number taken in, so the next survey cannot
        // collide with folder 3.
        EXPECT_EQ(archive.add(sampleSurvey("four"), work), 4);
    }
    EXPECT_EQ(ds::test::expectCompleteSurveys(archiveDir, files), 4);
    EXPECT_EQ(ds::test::integrity(archiveDir), "ok");
}

// rebuild() takes in only what archiving made, whole, under the number its survey.json holds;
// every other folder is left exactly as it is and named with the reason.
TEST_F(SurveyArchiveTest, RebuildLeavesAloneWhatIsNoWholeSurvey) {
    const auto files = ds::test::writeWorkingFiles(work, "w");
    {
        ds::SurveyArchive archive(archiveDir);
        // Seven surveys, of which 2 to 6 are each spoiled in a different way below. 1 and 7 stay
        // whole, so the rebuild has to carry on past the bad ones.
        for (int i = 1; i <= 7; ++i)
            archive.add(sampleSurvey("c" + std::to_string(i)), work);
    }
    const auto surveys = archiveDir / "surveys";
    fs::remove(archiveDir / "surveys.sqlite");
    fs::remove(surveys / "2" / "Figure_3.png");
    fs::remove(surveys / "3" / "survey.json");
    // The object is cut off before its closing brace, as a file written only in part would be.
    writeFile(surveys / "4" / "survey.json", "{\"format\": 1, \"id\": 4");
    // The folder is complete but its survey.json still says 5, and taking it in under either
    // number would contradict the other.
    fs::rename(surveys / "5", surveys / "50");
    fs::remove(surveys / "6" / "profile.pdf");
    // The link leads to a real profile.pdf, yet it has to count as missing: the survey would
    // otherwise depend on files of survey 1.
    fs::create_symlink(surveys / "1" / "profile.pdf", surveys / "6" / "profile.pdf");
    fs::create_directories(surveys / "2023");
    writeFile(surveys / "2023" / "notes.txt", "mine");
    // A plain file rather than a folder, and its leading zeros keep it from being a survey number
    // although it consists of digits.
    writeFile(surveys / "0042", "mine");
    const auto before = ds::test::surveyFolders(archiveDir);

    ds::SurveyArchive archive(archiveDir, ds::ArchiveOpening::Rebuilding);
    const auto rebuilt = archive.rebuild();
    EXPECT_EQ(rebuilt.takenIn, (std::vector<std::int64_t>{1, 7}));
    // ElementsAre also fixes the order: the name that is no number comes first, then the numbers
    // by value, so 6 stands before 50 and 50 before 2023.
    EXPECT_THAT(rebuilt.leftAlone,
                testing::ElementsAre("surveys/0042: it is not named by a survey number",
                                     "surveys/2: it holds no Figure_3.png",
                                     "surveys/3: it holds no survey.json",
                                     testing::StartsWith("surveys/4: survey.json is not JSON: "),
                                     "surveys/6: it holds no profile.pdf",
                                     "surveys/50: its survey.json is survey 5's",
                                     "surveys/2023: it holds no result.csv"));
    EXPECT_EQ(ds::test::surveyFolders(archiveDir), before);
    EXPECT_EQ(readFile(surveys / "2023" / "notes.txt"), "mine");
    // Numbering goes on past every folder there, taken in or not.
    EXPECT_EQ(archive.add(sampleSurvey("next"), work), 8);
    archive.cleanUp();
    // Clean-up must not touch the folders that were refused. In the text order of the names, 8
    // comes last.
    EXPECT_EQ(ds::test::surveyFolders(archiveDir), before.substr(0, before.size()) + "8;");
}

// survey.json keeps every value of the row exactly, texts that are no UTF-8 included, and a
// file that does not hold one whole survey is refused with the reason.
TEST_F(SurveyArchiveTest, SurveyJsonKeepsEveryValue) {
    // Puts a whole record into one line of text, so that a single comparison covers all fields and
    // prints both sides. It does not use surveyMetadata, the function under test.
    const auto describe = [](const ds::ArchivedSurvey& s) {
        const auto& e = s.entries;
        std::string text = std::to_string(s.id) + "|" + s.time;
        for (const auto* t :
             {&e.name_field, &e.course_field, &e.sem_field, &e.maX_field, &e.form_no_field,
              &e.contact_no_field, &e.email_id_field, &e.address_field, &s.customer, &s.surveyor,
              &s.place, &s.latitude, &s.longitude, &s.source1, &s.source2, &s.source3, &s.totalBHD,
              &s.unitAnswer, &s.recipient})
            text += "|" + *t;
        for (const auto n :
             {s.rockStrength, s.waterQuantum, s.waterQuality, s.salinity, s.permiability})
            text += "|" + std::to_string(n);
        // A missing seed is written as a word, since a seed of 0 would otherwise look the same.
        return text + "|" + (s.seed ? std::to_string(*s.seed) : "none");
    };
    auto plain = sampleSurvey("Ann");
    plain.id = 1;
    plain.time = "2030-01-02T03:04:05-05:30";
    auto odd = plain;
    // This is 2^53 + 1. Read as a double it would become 9007199254740992, so the number must not
    // pass through one.
    odd.id = 9007199254740993; // beyond a double's whole numbers
    // The length is given because the text has a zero byte in its middle: three letters, the zero
    // and two letters make 6.
    odd.entries.name_field = std::string("nul\0in", 6);
    // Valid UTF-8 made up largely of control characters, which JSON needs to escape and which must
    // come back unchanged.
    odd.customer = "\xc2\x9b\x1b]0;title\x07 \x7f";
    odd.place = "\xff\xfe\xc0\xaf"; // no UTF-8
    odd.surveyor = "Łukasz 測量 🌊";
    odd.rockStrength = -5;
    // The largest signed 64-bit value, again too long for a double to hold exactly.
    odd.waterQuantum = 9223372036854775807;
    odd.seed = 18446744073709551615ull;
    for (const auto& survey : {plain, odd}) {
        const auto back = ds::parseSurveyMetadata(ds::surveyMetadata(survey));
        EXPECT_EQ(describe(back), describe(survey));
    }

    // Cuts from the key through the end of its line. This relies on surveyMetadata writing each
    // member on a line of its own; the rest then stays valid JSON as long as the last member is
    // not the one removed.
    auto without = [&](const std::string& key) {
        auto text = ds::surveyMetadata(plain);
        const auto at = text.find("\"" + key + "\"");
        const auto end = text.find('\n', at);
        return text.erase(at, end - at + 1);
    };
    // Changes the first place where the text occurs. If it does not occur at all, replace throws
    // because of the position npos, so a change in the layout of the JSON cannot silently turn a
    // case into an unchanged file.
    auto replaced = [&](const std::string& from, const std::string& to) {
        auto text = ds::surveyMetadata(plain);
        return text.replace(text.find(from), from.size(), to);
    };
    // Each row is a text and the exact reason for refusing it. Numbers are taken strictly: 12.5 is
    // not whole and "12" is a text. A seed of null means none, while a missing seed is an error,
    // so a shortened file is not mistaken for a survey without one.
    const std::pair<std::string, std::string> refused[] = {
        {"", "survey.json is not JSON: illegal value"},
        {"[]", "survey.json holds no object"},
        {replaced("\"format\": 1", "\"format\": 2"), "survey.json is of an unknown format"},
        {without("customer"), "survey.json has no text \"customer\""},
        {replaced("\"salinity\": 12", "\"salinity\": 12.5"),
         "survey.json has no whole number \"salinity\""},
        {replaced("\"salinity\": 12", "\"salinity\": \"12\""),
         "survey.json has no whole number \"salinity\""},
        {replaced("\"place\": \"Nørre Å\"", "\"place\": {\"base64\": \"!!\"}"),
         "survey.json has no text \"place\""},
        {replaced("\"seed\": null", "\"seed\": \"-1\""),
         "survey.json has a seed that is no whole number"},
        {without("seed"), "survey.json has no seed"},
        {replaced("\"id\": 1", "\"id\": 0"), "survey.json has no survey number"},
    };
    for (const auto& [text, message] : refused)
        expectFailure<ds::ArchiveError>([&] { ds::parseSurveyMetadata(text); }, message);
}

// The old schema's own SQL, as archives were made before the archive spoke SQLite's C API: two
// surveys (one deleted after them) written the way Qt's driver wrote them. Such an archive opens
// as it is, reads back every value, and takes new surveys without a change to its tables.
TEST_F(SurveyArchiveTest, AnArchiveOfTheOldSchemaOpensAndWorksAsItIs) {
    // The exact wording matters, blanks included: SQLite stores the text of the statement, and the
    // comparison with the migrated table further down is built from this string.
    const std::string oldTable =
        "CREATE TABLE surveys ( id INTEGER PRIMARY KEY AUTOINCREMENT, time TEXT NOT NULL,"
        " entry_customer TEXT NOT NULL, entry_surveyor TEXT NOT NULL, entry_depth_range TEXT NOT"
        " NULL, entry_sensor_range TEXT NOT NULL, entry_latitude TEXT NOT NULL, entry_longitude"
        " TEXT NOT NULL, entry_email TEXT NOT NULL, entry_location TEXT NOT NULL, customer TEXT"
        " NOT NULL, surveyor TEXT NOT NULL, place TEXT NOT NULL, latitude TEXT NOT NULL,"
        " longitude TEXT NOT NULL, source1 TEXT NOT NULL, source2 TEXT NOT NULL, source3 TEXT NOT"
        " NULL, total_bhd TEXT NOT NULL, rock_strength INTEGER NOT NULL, water_quantum INTEGER"
        " NOT NULL, water_quality INTEGER NOT NULL, salinity INTEGER NOT NULL, permiability"
        " INTEGER NOT NULL, unit_answer TEXT NOT NULL, seed TEXT, recipient TEXT NOT NULL)";
    // Starts with a blank and ends before the values, so it can be joined to the statements around
    // it once for each survey.
    const std::string insert =
        " INSERT INTO surveys (time, entry_customer, entry_surveyor, entry_depth_range,"
        " entry_sensor_range, entry_latitude, entry_longitude, entry_email, entry_location,"
        " customer, surveyor, place, latitude, longitude, source1, source2, source3, total_bhd,"
        " rock_strength, water_quantum, water_quality, salinity, permiability, unit_answer, seed,"
        " recipient) VALUES ";
    const auto database = archiveDir / "surveys.sqlite";
    fs::create_directories(archiveDir);
    // The third survey is inserted and deleted so that SQLite's AUTOINCREMENT remembers number 3
    // without a row for it. The answer "wal" comes from the first statement, the only one here
    // that returns a row.
    ASSERT_EQ(ds::test::sqlite(
                  database,
                  "PRAGMA journal_mode=WAL; " + oldTable + "; PRAGMA user_version=1;" + insert +
                      "('2026-03-01T09:15:00+01:00', 'Ann', 'Sam', '300', '60', '12.5', '',"
                      " 'ann@example.test', 'Nørre Å', 'Ann', 'Sam', 'Nørre Å', '12.5',"
                      " '80.194524', '170.99999999999997', '231.0', '270.0', '311.0', 41, 9999,"
                      " 77, 12, 80, 'the value of n is:  b''ready''', '18446744073709551615',"
                      " 'ann@example.test');" +
                      insert +
                      "('2026-03-02T10:00:00-05:30', 'Bob', '', '300', '60', '', '', '', '',"
                      " 'Bob', 'Mr.Ostrand', ' Dedaz', '12.918249', '80.194524', '1.0', '2.0',"
                      " '3.0', '311.0', 1, 2, 3, 4, 5, 'the value of n is:  b''x''', NULL, '');" +
                      insert +
                      "('2026-03-03T11:00:00+00:00', 'Gone', '', '', '', '', '', '', '', '', '',"
                      " '', '', '', '', '', '', '', 0, 0, 0, 0, 0, '', NULL, '');"
                      " DELETE FROM surveys WHERE id = 3",
                  true),
              "wal");
    const auto files = ds::test::writeWorkingFiles(work, "old");
    fs::create_directories(archiveDir / "surveys");
    // The rows were written by hand, so the folders have to be as well; 3 gets none because its
    // survey is deleted.
    for (const char* id : {"1", "2"})
        fs::copy(work, archiveDir / "surveys" / id, fs::copy_options::recursive);
    // Taken before the archive first opens the file, as the state that the old columns are
    // compared with afterwards.
    const auto before = ds::test::sqlite(database, "SELECT * FROM surveys ORDER BY id");

    {
        // Opening the archive just to read or change it must be enough to bring the old tables up
        // to date.
        ds::SurveyArchive archive(archiveDir, ds::ArchiveOpening::ExistingOnly);
        const auto listed = archive.list();
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0].id, 2);
        EXPECT_EQ(listed[0].surveyor, "Mr.Ostrand");
        EXPECT_EQ(listed[1].place, "Nørre Å");
        EXPECT_EQ(listed[1].time, "2026-03-01T09:15:00+01:00");
        const auto ann = archive.get(1);
        EXPECT_EQ(ann.entries.address_field, "Nørre Å");
        EXPECT_EQ(ann.entries.contact_no_field, "");
        EXPECT_EQ(ann.source1, "170.99999999999997");
        EXPECT_EQ(ann.waterQuantum, 9999);
        EXPECT_EQ(ann.permiability, 80);
        EXPECT_EQ(ann.unitAnswer, "the value of n is:  b'ready'");
        // The old table holds the seed as text, which has to be read as an unsigned number to
        // reach this value.
        EXPECT_EQ(ann.seed, std::optional<std::uint64_t>(18446744073709551615ull));
        EXPECT_FALSE(archive.get(2).seed.has_value());
        archive.exportFiles(1, dir.path() / "export");
        for (const auto& [name, bytes] : files)
            EXPECT_EQ(readFile(dir.path() / "export" / name), bytes) << name;
        // Survey 3 was deleted: its number is not given again.
        EXPECT_EQ(archive.add(sampleSurvey("new"), work), 4);
        // Both folders have rows and no markers beside them, so clean-up must find nothing to do
        // in an old archive.
        EXPECT_EQ(archive.cleanUp(), 0);
        archive.remove(2);
        EXPECT_EQ(ds::test::surveyFolders(archiveDir), "1;4;");
    }
    // The old columns keep their values; the team archive's columns are added after them (a
    // UUID of its own for the survey, waiting).
    const std::string oldColumns =
        "id, time, entry_customer, entry_surveyor, entry_depth_range, entry_sensor_range,"
        " entry_latitude, entry_longitude, entry_email, entry_location, customer, surveyor, place,"
        " latitude, longitude, source1, source2, source3, total_bhd, rock_strength,"
        " water_quantum, water_quality, salinity, permiability, unit_answer, seed, recipient";
    // Names the old columns one by one, since SELECT * would now include the added ones. In the
    // earlier result rows end with a semicolon, so the part before the first one is survey 1.
    EXPECT_EQ(ds::test::sqlite(database, "SELECT " + oldColumns + " FROM surveys WHERE id = 1"),
              before.substr(0, before.find(';')));
    // A UUID written as text has 36 characters. Its value differs with each migration, so only the
    // length can be checked.
    EXPECT_EQ(ds::test::sqlite(database, "SELECT length(uuid), uploaded IS NULL, upload_failure "
                                         "IS NULL FROM surveys WHERE id = 1"),
              "36|1|1");
    EXPECT_EQ(ds::test::sqlite(database, "PRAGMA user_version"), "3");
    const std::string teamColumns = ", uuid TEXT, uploaded TEXT, upload_failure TEXT)";
    // Takes off the closing parenthesis of the old statement and adds the three columns with a new
    // one, which is how SQLite keeps the text of a table after ALTER TABLE ... ADD COLUMN.
    const std::string migratedTable = oldTable.substr(0, oldTable.size() - 1) + teamColumns;
    EXPECT_EQ(ds::test::sqlite(database, "SELECT sql FROM sqlite_master WHERE name = 'surveys'"),
              migratedTable);
    EXPECT_EQ(ds::test::integrity(archiveDir), "ok");

    // A new archive has the very same table.
    const auto fresh = dir.path() / "fresh";
    { ds::SurveyArchive archive(fresh); }
    // New and migrated archives sharing one table text means that later code has only one layout
    // to deal with.
    EXPECT_EQ(ds::test::sqlite(fresh / "surveys.sqlite",
                               "SELECT sql FROM sqlite_master WHERE name = 'surveys'; PRAGMA "
                               "user_version; PRAGMA journal_mode"),
              migratedTable + ";3;wal");
}

// Another program holding the write lock longer than the busy wait: reading goes on, and a
// change ends with its own message, told by SQLite's result code.
TEST_F(SurveyArchiveTest, AnArchiveHeldByAnotherProgramIsReadAndSaysSoWhenChanged) {
    ds::test::writeWorkingFiles(work, "w");
    // Opened before the lock is taken, so the test is about using an open archive and not about
    // opening a busy one.
    ds::SurveyArchive archive(archiveDir);
    archive.add(sampleSurvey("one"), work);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((archiveDir / "surveys.sqlite").c_str(), &other), SQLITE_OK);
    // Closes the second connection at the end of the test, also when a later ASSERT leaves it
    // early.
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> held(other, &sqlite3_close);
    // IMMEDIATE takes the write lock at once, without writing anything. In WAL mode readers are
    // not held up by it, which is why the listing still works.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(archive.list().size(), 1u);
    expectFailure<ds::ArchiveError>([&] { archive.add(sampleSurvey("two"), work); },
                                    "the archive stayed busy (another Depth Survey is using it) "
                                    "while archiving a survey — try again");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    // The failed attempt must not have used up a number or left a folder, so this survey is 2.
    EXPECT_EQ(archive.add(sampleSurvey("two"), work), 2);
    EXPECT_EQ(ds::test::surveyFolders(archiveDir), "1;2;");
}

// The parent does not open the archive before forking, so the writers also compete to create it,
// each with a connection of its own.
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
                    // Happens at i = 0, 3 and 6. Clean-up must not take a folder that another
                    // writer is filling at that moment for a leftover.
                    if (i % 3 == 0)
                        archive.cleanUp(); // a start-up of another program meanwhile
                }
            } catch (const std::exception& failure) {
                // A failed expectation in a child would not reach the parent's test result, so the
                // reason goes to the error output and the exit status reports the failure.
                std::cerr << "writer " << w << ": " << failure.what() << '\n';
                status = 1;
            }
            // Leaves without returning to the loop; otherwise each child would fork writers of its
            // own.
            _exit(status);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        // WIFEXITED comes first because the exit status means something only if the child was not
        // ended by a signal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(ds::test::integrity(archiveDir), "ok");
    EXPECT_EQ(ds::test::expectCompleteSurveys(archiveDir, files), kWriters * kEach);
    ds::SurveyArchive archive(archiveDir);
    std::set<std::int64_t> ids;
    for (const auto& s : archive.list())
        ids.insert(s.id);
    // The set drops duplicates, so 32 entries for 4 writers with 8 surveys each mean that no
    // number was given twice.
    EXPECT_EQ(ids.size(), static_cast<size_t>(kWriters * kEach));
    // 32 different numbers with 32 as the highest leave no gap between 1 and 32.
    EXPECT_EQ(*ids.rbegin(), kWriters * kEach);
}

// Clean-up removes what an interrupted add or delete of this archive left under its own names,
// and nothing else: not a folder someone put there, whatever its name, nor one a new database
// knows nothing of.
TEST_F(SurveyArchiveTest, CleanUpRemovesOnlyWhatArchivingLeftBehind) {
    const auto files = ds::test::writeWorkingFiles(work, "w");
    ds::SurveyArchive archive(archiveDir);
    archive.add(sampleSurvey("one"), work);
    archive.add(sampleSurvey("two"), work);
    const auto surveys = archiveDir / "surveys";
    struct Leftover {
        const char* what;
        std::vector<std::string> made;
    };
    // The marker names a survey and the database decides about it. Number 3 has no row, so its
    // folder goes with the marker; 2 and 1 have rows, so only the markers go; 9 has no row, so its
    // delete is finished. The last group has no valid marker, so it must stay.
    const Leftover leftovers[] = {
        {"copied in, no row yet", {".incoming-abc123/result.csv"}},
        {"an add that did not commit", {".adding-3", "3/profile.pdf"}},
        {"an add that committed", {".adding-2"}},
        {"a delete that committed", {".deleting-9", "9/result.csv"}},
        {"a delete that did not commit", {".deleting-1"}},
        {"folders that are no survey's",
         {"7/notes.txt", "01/a", "10/b", "2023/c", "0042/d", "notes/e", ".hidden/f", ".adding-x/g",
          ".deleting-01"}},
    };
    for (const auto& leftover : leftovers)
        for (const auto& name : leftover.made) {
            const fs::path path = surveys / name;
            // A name with a slash is a file inside a folder that must be made first; one without
            // is a marker directly in surveys/.
            if (path.has_parent_path() && path.parent_path() != surveys)
                fs::create_directories(path.parent_path());
            // The content is the description of the case, which lets the check below recognise the
            // files that were kept.
            writeFile(path, leftover.what);
        }
    // One for each of the first five cases: a marker and the folder belonging to it count
    // together.
    EXPECT_EQ(archive.cleanUp(), 5);
    // .adding-x and .deleting-01 look like markers, but x and 01 are not survey numbers. Folder 7
    // has a proper number, yet no marker says that archiving left it there.
    EXPECT_EQ(ds::test::surveyFolders(archiveDir),
              ".adding-x;.deleting-01;.hidden;0042;01;1;10;2;2023;7;notes;");
    for (const char* kept : {"7/notes.txt", "01/a", "10/b", "2023/c", "0042/d", "notes/e"})
        EXPECT_EQ(readFile(surveys / kept), "folders that are no survey's") << kept;
    EXPECT_EQ(ds::test::expectCompleteSurveys(archiveDir, files), 2);
    EXPECT_EQ(archive.cleanUp(), 0);
}

// A database that is new (missing, moved aside, empty) never takes over a surveys/ folder that
// already holds anything, and never deletes from it: it refuses, naming the folder, and makes
// nothing.
TEST_F(SurveyArchiveTest, ANewDatabaseNeverTakesOverFoldersItDidNotMake) {
    const std::vector<std::string> contents[] = {
        {"2023/notes.txt", "0042/plan.txt"}, {"1/profile.pdf"}, {".incoming-x/result.csv"}};
    // A database file of zero bytes has to be treated like a missing one, since SQLite would open
    // it as a new, empty database.
    for (const bool emptyFile : {false, true})
        for (const auto& made : contents) {
            // The flag and the first character of the first name keep the six folders apart:
            // "taken-02", "taken-01" and "taken-0." without the file, the same with 1 in place of
            // 0 with it.
            const auto folder =
                dir.path() / ("taken-" + std::to_string(emptyFile) + made.front()[0]);
            SCOPED_TRACE(folder.filename().string());
            for (const auto& name : made) {
                fs::create_directories((folder / "surveys" / name).parent_path());
                writeFile(folder / "surveys" / name, "mine");
            }
            if (emptyFile)
                writeFile(folder / "surveys.sqlite", "");
            const auto before = ds::test::folderListing(folder);
            // Rebuilding is left out because it is the one opening meant for such folders, and the
            // message points to it.
            for (const auto opening :
                 {ds::ArchiveOpening::CreateWhenMissing, ds::ArchiveOpening::ExistingOnly}) {
                expectFailure<ds::ArchiveError>(
                    [&] { ds::SurveyArchive archive(folder, opening); },
                    testing::AllOf(testing::HasSubstr((folder / "surveys").string()),
                                   testing::HasSubstr("depthsurvey-archive rebuild")));
                // Checked after each opening, so that something created by the first cannot be
                // hidden by the second.
                EXPECT_EQ(ds::test::folderListing(folder), before);
                for (const auto& name : made)
                    EXPECT_EQ(readFile(folder / "surveys" / name), "mine") << name;
            }
        }
}

// Only a scan makes an archive: opening one to read or change it makes nothing where there is
// none.
TEST_F(SurveyArchiveTest, OpeningToReadMakesNothing) {
    const auto empty = dir.path() / "empty";
    fs::create_directories(empty);
    // One folder does not exist and the other is empty; both have to give the same message.
    for (const auto& folder : {archiveDir, empty})
        for (const auto opening :
             {ds::ArchiveOpening::ExistingOnly, ds::ArchiveOpening::Rebuilding})
            expectFailure<ds::NoArchive>([&] { ds::SurveyArchive archive(folder, opening); },
                                         "there is no survey archive in " + folder.string() +
                                             " yet — Profile Scan makes it with the first "
                                             "survey it keeps");
    EXPECT_FALSE(fs::exists(archiveDir));
    EXPECT_EQ(ds::test::folderListing(empty), "");
    // An empty database file is no archive either, and stays as it is.
    writeFile(empty / "surveys.sqlite", "");
    expectFailure<ds::NoArchive>(
        [&] { ds::SurveyArchive archive(empty, ds::ArchiveOpening::ExistingOnly); },
        testing::StartsWith("there is no survey archive in"));
    // Opening SQLite normally could create files beside this one or write a header into it, so
    // both the listing and the content are checked.
    EXPECT_EQ(ds::test::folderListing(empty), "surveys.sqlite;");
    EXPECT_EQ(readFile(empty / "surveys.sqlite"), "");
}

// A survey folder someone else put where the next number would go is passed over, not removed.
TEST_F(SurveyArchiveTest, ArchivingNeverRemovesAFolderItDidNotMake) {
    const auto files = ds::test::writeWorkingFiles(work, "w");
    ds::SurveyArchive archive(archiveDir);
    EXPECT_EQ(archive.add(sampleSurvey("one"), work), 1);
    // Without a marker beside them, these folders count as somebody else's, although their names
    // are the next two numbers.
    for (const char* name : {"2", "3"}) {
        fs::create_directories(archiveDir / "surveys" / name);
        writeFile(archiveDir / "surveys" / name / "notes.txt", "mine");
    }
    // 2 and 3 are taken, so the survey gets the first free number after them.
    EXPECT_EQ(archive.add(sampleSurvey("four"), work), 4);
    for (const char* name : {"2", "3"})
        EXPECT_EQ(ds::test::folderListing(archiveDir / "surveys" / name), "notes.txt;") << name;
    EXPECT_EQ(archive.get(4).customer, "four");
    // A folder an interrupted add of the next number left is this archive's: it is replaced.
    fs::create_directories(archiveDir / "surveys" / "5");
    writeFile(archiveDir / "surveys" / "5" / "result.csv", "half");
    writeFile(archiveDir / "surveys" / ".adding-5", "");
    // The marker .adding-5 is what sets this folder apart from 2 and 3: the number is used again,
    // and the half-written file gives way to the complete survey.
    EXPECT_EQ(archive.add(sampleSurvey("five"), work), 5);
    EXPECT_EQ(ds::test::surveyFolders(archiveDir), "1;2;3;4;5;");
    // Surveys 1, 4 and 5; the two folders with notes take up numbers but have no rows.
    EXPECT_EQ(archive.list().size(), 3u);
    fs::remove_all(archiveDir / "surveys" / "2");
    fs::remove_all(archiveDir / "surveys" / "3");
    EXPECT_EQ(ds::test::expectCompleteSurveys(archiveDir, files), 3);
}

// The process is killed at every step of a delete: the survey is then whole or gone, never
// listed with files missing, and clean-up leaves exactly the listed surveys' folders.
TEST_F(SurveyArchiveTest, AKillAtAnyStepOfADeleteLeavesTheSurveyWholeOrGone) {
    const auto files = ds::test::writeWorkingFiles(work, "w");
    // The names that remove passes to the step hook, in order. One that no longer occurs makes the
    // child return 0 and fails the check for SIGKILL.
    const std::vector<std::string> steps = {"locked", "row", "marked", "committed", "removed"};
    {
        ds::SurveyArchive archive(archiveDir);
        // One survey for each step and one that no step touches, six in all.
        for (std::size_t i = 0; i < steps.size() + 1; ++i)
            archive.add(sampleSurvey("s" + std::to_string(i)), work);
    }
    int expected = static_cast<int>(steps.size()) + 1;
    // Each step deletes a survey of its own, so a delete cut short earlier has no influence on the
    // next.
    std::int64_t id = 1;
    for (const auto& step : steps) {
        const int ended = inChild([&] {
            ds::SurveyArchive archive(archiveDir);
            archive.setStepHook([&](const char* at) {
                if (step == at)
                    raise(SIGKILL);
            });
            archive.remove(id);
            return 0;
        });
        ASSERT_EQ(ended, -SIGKILL) << step;
        // Here too the commit decides: until then the survey must be whole, afterwards it is gone
        // even if its files are still there when the process dies.
        const bool gone = step == "committed" || step == "removed";
        if (gone)
            --expected;
        EXPECT_EQ(ds::test::integrity(archiveDir), "ok") << step;
        // Looked up through a short-lived archive before clean-up runs, to see what the kill alone
        // left behind.
        EXPECT_EQ(ds::SurveyArchive(archiveDir).find(id).has_value(), !gone) << step;
        ds::SurveyArchive archive(archiveDir);
        archive.cleanUp();
        std::vector<std::string> names;
        for (const auto& s : archive.list())
            names.push_back(std::to_string(s.id));
        std::sort(names.begin(), names.end());
        std::string listed;
        for (const auto& name : names)
            listed += name + ";";
        EXPECT_EQ(ds::test::surveyFolders(archiveDir), listed) << step;
        // The count stays at 6 for the first three steps, then falls to 5 and 4. Surveys 1, 2, 3
        // and 6 are left at the end.
        EXPECT_EQ(ds::test::expectCompleteSurveys(archiveDir, files), expected) << step;
        ++id;
    }
}

} // namespace
