#include "core/StagedFiles.h"

#include "support/ExpectFailure.h"
#include "support/TempDir.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using ds::test::folderListing;
using ds::test::readFile;
using ds::test::writeFile;

const char* const kNames[] = {"a.png", "b.png", "c.pdf"};

void writeOld() {
    for (const char* name : kNames)
        writeFile(name, std::string("old ") + name);
}

void expectOld() {
    for (const char* name : kNames)
        EXPECT_EQ(readFile(name), std::string("old ") + name) << name;
}

TEST(StagedFiles, CommitReplacesEveryFileAsANewFile) {
    ds::test::TempDir dir;
    writeOld();
    fs::create_directory("kept");
    fs::create_hard_link("a.png", "kept/a.png");
    {
        ds::StagedFiles files;
        for (const char* name : kNames) {
            const auto path = files.stage(name);
            EXPECT_EQ(path.filename(), name);
            writeFile(path, std::string("new ") + name);
        }
        expectOld(); // nothing moves before the commit
        files.commit();
    }
    for (const char* name : kNames)
        EXPECT_EQ(readFile(name), std::string("new ") + name);
    EXPECT_EQ(readFile("kept/a.png"), "old a.png") << "replaced, not rewritten in place";
    EXPECT_EQ(folderListing("."), "a.png;b.png;c.pdf;kept;");
}

TEST(StagedFiles, WithoutCommitNothingChangesAndNothingStays) {
    ds::test::TempDir dir;
    writeOld();
    const auto before = folderListing(".");
    {
        ds::StagedFiles files;
        for (const char* name : kNames)
            writeFile(files.stage(name), "new");
    }
    expectOld();
    EXPECT_EQ(folderListing("."), before);
}

TEST(StagedFiles, AFailedRenameUndoesTheOnesBefore) {
    ds::test::TempDir dir;
    writeOld();
    fs::remove("b.png"); // a file new to the folder is taken away again
    const auto before = folderListing(".");
    {
        ds::StagedFiles files;
        for (const char* name : kNames)
            writeFile(files.stage(name), "new");
        // The last rename fails: its staged file has gone.
        fs::remove(files.stage("c.pdf"));
        const auto failure = ds::test::expectFailure<ds::StagingFailure>(
            [&] { files.commit(); }, "No such file or directory");
        EXPECT_EQ(failure ? failure->name() : "", "c.pdf");
        EXPECT_EQ(readFile("a.png"), "old a.png");
        EXPECT_EQ(readFile("c.pdf"), "old c.pdf");
        EXPECT_FALSE(fs::exists("b.png"));
    }
    EXPECT_EQ(folderListing("."), before);
}

TEST(StagedFiles, AFolderInTheWayIsRefusedBeforeAnythingMoves) {
    ds::test::TempDir dir;
    writeOld();
    fs::create_directory("folder.png");
    const auto before = folderListing(".");
    {
        ds::StagedFiles files;
        writeFile(files.stage("a.png"), "new");
        const auto failure = ds::test::expectFailure<ds::StagingFailure>(
            [&] { files.stage("folder.png"); }, "a folder of that name is in the way");
        EXPECT_EQ(failure ? failure->name() : "", "folder.png");
        // A folder that appears after staging stops the commit before the first rename.
        writeFile(files.stage("c.pdf"), "new");
        fs::remove("c.pdf");
        fs::create_directory("c.pdf");
        EXPECT_THROW(files.commit(), ds::StagingFailure);
        EXPECT_EQ(readFile("a.png"), "old a.png");
    }
    fs::remove("c.pdf");
    writeFile("c.pdf", "old c.pdf");
    EXPECT_EQ(folderListing("."), before);
}

// --- Stale staging folders -------------------------------------------------------------------

// A staging folder as a scan killed part-way leaves it: the new files it had written so far.
fs::path staleFolder(const std::string& suffix = "Ab12Cd") {
    const fs::path staging = ".depthsurvey-staged-" + suffix;
    fs::create_directory(staging);
    writeFile(staging / "Figure_1.png", "new figure");
    writeFile(staging / "profile.pdf", "new report");
    return staging;
}

TEST(StagingSweep, AStaleFolderGoesAndNothingElse) {
    ds::test::TempDir dir;
    writeOld();
    staleFolder("Ab12Cd");
    staleFolder("zz99ZZ");
    // Names that only look alike, and a file with the very name of a staging folder.
    for (const char* name : {".depthsurvey-staged-Ab12C", ".depthsurvey-staged-Ab12Cd7",
                             ".depthsurvey-staged-Ab-2Cd", "depthsurvey-staged-Ab12Cd"}) {
        fs::create_directory(name);
        writeFile(fs::path(name) / "profile.pdf", "mine");
    }
    writeFile(".depthsurvey-staged-File01", "a file, not a folder");
    const std::string kept = ".depthsurvey-staged-Ab-2Cd;.depthsurvey-staged-Ab12C;"
                             ".depthsurvey-staged-Ab12Cd7;.depthsurvey-staged-File01;a.png;b.png;"
                             "c.pdf;depthsurvey-staged-Ab12Cd;";

    const auto sweep = ds::sweepStaleStaging();
    EXPECT_EQ(sweep.removed, 2);
    EXPECT_TRUE(sweep.problems.empty()) << sweep.problems.front();
    EXPECT_EQ(folderListing("."), kept);
    expectOld();
    EXPECT_EQ(readFile(".depthsurvey-staged-Ab12Cd7/profile.pdf"), "mine");
    EXPECT_EQ(ds::sweepStaleStaging().removed, 0);
}

TEST(StagingSweep, AnEarlierFileMovedAsideIsPutBackNotRemoved) {
    ds::test::TempDir dir;
    const auto staging = staleFolder();
    // Killed in a commit that moved the old report aside (no hard links on that file system)
    // before the new one took its place; the old figure was kept by a hard link.
    writeFile(staging / "profile.pdf.old", "old report");
    writeFile("Figure_1.png", "old figure");
    fs::create_hard_link("Figure_1.png", staging / "Figure_1.png.old");

    const auto sweep = ds::sweepStaleStaging();
    EXPECT_EQ(sweep.removed, 1);
    EXPECT_TRUE(sweep.problems.empty()) << sweep.problems.front();
    EXPECT_EQ(readFile("profile.pdf"), "old report");
    EXPECT_EQ(readFile("Figure_1.png"), "old figure");
    EXPECT_EQ(folderListing("."), "Figure_1.png;profile.pdf;");
}

// The sweep puts back only the earlier working files a commit had moved aside: a file of any
// other name found in a staging folder is not this program's to put in the working folder, nor
// to remove.
TEST(StagingSweep, OnlyItsOwnNamesAreSweptOrPutBack) {
    ds::test::TempDir dir;
    const auto foreign = staleFolder("Frgn01");
    writeFile(foreign / ".bashrc.old", "someone's settings");
    // A killed scan's temporary copy of its report, its report's recipient, and an old figure
    // its commit had moved aside.
    const auto own = staleFolder("Own002");
    writeFile(own / "profile.pdf.Ab12Cd", "half a report");
    writeFile(own / ".profile.pdf.recipient", "customer=Ann\ntoaddr=a@example.test\n");
    writeFile(own / "Figure_3.png.old", "old figure");

    const auto sweep = ds::sweepStaleStaging();
    EXPECT_EQ(sweep.removed, 1);
    EXPECT_EQ(sweep.problems,
              std::vector<std::string>{"stale staging folder .depthsurvey-staged-Frgn01 left in "
                                       "place: it holds .bashrc.old, which this program does not "
                                       "make there"});
    EXPECT_FALSE(fs::exists(fs::symlink_status(".bashrc")));
    EXPECT_EQ(readFile(foreign / ".bashrc.old"), "someone's settings");
    EXPECT_EQ(readFile("Figure_3.png"), "old figure");
    EXPECT_EQ(folderListing("."), ".depthsurvey-staged-Frgn01;Figure_3.png;");
}

TEST(StagingSweep, AFolderInUseStays) {
    ds::test::TempDir dir;
    const std::vector<std::string> kOwnNames(std::begin(kNames), std::end(kNames));
    // In use in this process.
    {
        ds::StagedFiles files;
        writeFile(files.stage("a.png"), "new");
        const auto sweep = ds::sweepStaleStaging(".", kOwnNames);
        EXPECT_EQ(sweep.removed, 0);
        EXPECT_TRUE(sweep.problems.empty()) << sweep.problems.front();
        files.commit();
    }
    EXPECT_EQ(readFile("a.png"), "new");

    // In use by another process, which is then killed the way a scan is killed part-way.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t scan = ::fork();
    ASSERT_GE(scan, 0);
    if (scan == 0) {
        ds::StagedFiles files;
        writeFile(files.stage("b.png"), "half");
        [[maybe_unused]] auto written = ::write(ready[1], "r", 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ::close(ready[0]);
    const auto live = ds::sweepStaleStaging(".", kOwnNames);
    EXPECT_EQ(live.removed, 0);
    EXPECT_TRUE(live.problems.empty()) << live.problems.front();
    const auto listing = folderListing(".");
    EXPECT_NE(listing.find(".depthsurvey-staged-"), std::string::npos) << listing;

    ::kill(scan, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(scan, &status, 0), scan);
    EXPECT_EQ(ds::sweepStaleStaging(".", kOwnNames).removed, 1);
    EXPECT_EQ(folderListing("."), "a.png;");
}

TEST(StagingSweep, LinksAreNeverFollowedAndStrangeContentsStay) {
    ds::test::TempDir dir;
    fs::create_directory("elsewhere");
    writeFile("elsewhere/Figure_1.png", "not ours to remove");
    // A link named like a staging folder.
    fs::create_directory_symlink("elsewhere", ".depthsurvey-staged-Link01");
    // Stale folders holding a link to a file elsewhere, a folder, or another user's file.
    const auto withLink = staleFolder("Link02");
    fs::create_symlink("../elsewhere/Figure_1.png", withLink / "Figure_2.png");
    const auto withFolder = staleFolder("Fold03");
    fs::create_directory(withFolder / "sub");
    std::vector<std::string> left = {"Link02", "Fold03"};
    if (::geteuid() == 0) {
        const auto withForeign = staleFolder("User04");
        ASSERT_EQ(::chown((withForeign / "profile.pdf").c_str(), 65534, 65534), 0);
        left.push_back("User04");
    }
    const auto listing = folderListing(".");

    const auto sweep = ds::sweepStaleStaging();
    EXPECT_EQ(sweep.removed, 0);
    EXPECT_EQ(folderListing("."), listing);
    EXPECT_EQ(readFile("elsewhere/Figure_1.png"), "not ours to remove");
    EXPECT_EQ(readFile(withLink / "Figure_1.png"), "new figure") << "left whole, not in part";
    ASSERT_EQ(sweep.problems.size(), left.size());
    for (const auto& problem : sweep.problems) {
        EXPECT_EQ(problem.find('\n'), std::string::npos);
        EXPECT_EQ(problem.rfind("stale staging folder .depthsurvey-staged-", 0), 0u) << problem;
    }
    EXPECT_NE(std::find(sweep.problems.begin(), sweep.problems.end(),
                        "stale staging folder .depthsurvey-staged-Fold03 left in place: it holds "
                        "sub, which this program does not make there"),
              sweep.problems.end());
}

} // namespace
