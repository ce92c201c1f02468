/*
 * Checks the record of images the program wrote, which answers two questions: whether a path is
 * one of them, and whether given bytes are what was last written there. Paths are matched by the
 * file they lead to and not by spelling, so relative, dotted and absolute forms agree. The tests
 * pass the bytes in directly and work inside a temporary folder, against which the relative names
 * resolve.
 */
#include "core/OwnImages.h"

#include "core/StagedFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(OwnImages, KnowsAFileByAnyNameOfItsPathAndOnlyWithItsBytes) {
    ds::test::TempDir dir; // the working folder for the test's lifetime
    // The folder must exist for sub/../Figure_1.png to be a path the file system can follow.
    fs::create_directory("sub");
    ds::OwnImages own;
    own.add("Figure_1.png", "written bytes");
    struct Case {
        const char* name;
        fs::path file;
        std::string bytes;
        bool wrote; // the file is one of them
        bool known; // and holds these bytes
    };
    const std::vector<Case> cases = {
        {"the name it was written under", "Figure_1.png", "written bytes", true, true},
        {"with ./", "./Figure_1.png", "written bytes", true, true},
        {"through a folder and back", "sub/../Figure_1.png", "written bytes", true, true},
        {"absolute", dir.path() / "Figure_1.png", "written bytes", true, true},
        {"other bytes", "Figure_1.png", "written byteS", true, false},
        {"fewer bytes", "Figure_1.png", "written", true, false},
        {"no bytes", "Figure_1.png", "", true, false},
        {"another file", "Figure_2.png", "written bytes", false, false},
        {"same name in another folder", "sub/Figure_1.png", "written bytes", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(own.wrote(c.file), c.wrote);
        EXPECT_EQ(own.holdsWhatWasWritten(c.file, c.bytes), c.known);
    }
}

// The scan stages its figures and then names them to the report by the staging folder.
TEST(OwnImages, AStagedFileIsKnownByItsFolderAndName) {
    ds::test::TempDir dir;
    ds::StagedFiles files;
    const fs::path staged = files.stage("Figure_3.png");
    ds::OwnImages own;
    own.add(staged, "png");
    // The path is built again from folder and name, so the staged file must keep its final name
    // inside the staging folder.
    EXPECT_TRUE(own.holdsWhatWasWritten(staged.parent_path() / "Figure_3.png", "png"));
    EXPECT_FALSE(own.holdsWhatWasWritten("Figure_3.png", "png"))
        << "the final name is another file";
}

TEST(OwnImages, ALaterWriteOfTheSameFileReplacesTheBytes) {
    ds::test::TempDir dir;
    ds::OwnImages own;
    own.add("Figure_1.png", "first");
    // The different spelling must reach the same entry; a second entry would leave "first" still
    // accepted.
    own.add("./Figure_1.png", "second");
    EXPECT_FALSE(own.holdsWhatWasWritten("Figure_1.png", "first"));
    EXPECT_TRUE(own.holdsWhatWasWritten("Figure_1.png", "second"));
}

} // namespace
