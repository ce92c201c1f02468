#include "core/StagedFiles.h"

#include "support/ExpectFailure.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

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

} // namespace
