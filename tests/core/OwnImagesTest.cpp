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
    fs::create_directory("sub");
    ds::OwnImages own;
    own.add("Figure_1.png", "written bytes");
    struct Case {
        const char* name;
        fs::path file;
        std::string bytes;
        bool known;
    };
    const std::vector<Case> cases = {
        {"the name it was written under", "Figure_1.png", "written bytes", true},
        {"with ./", "./Figure_1.png", "written bytes", true},
        {"through a folder and back", "sub/../Figure_1.png", "written bytes", true},
        {"absolute", dir.path() / "Figure_1.png", "written bytes", true},
        {"other bytes", "Figure_1.png", "written byteS", false},
        {"fewer bytes", "Figure_1.png", "written", false},
        {"no bytes", "Figure_1.png", "", false},
        {"another file", "Figure_2.png", "written bytes", false},
        {"same name in another folder", "sub/Figure_1.png", "written bytes", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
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
    EXPECT_TRUE(own.holdsWhatWasWritten(staged.parent_path() / "Figure_3.png", "png"));
    EXPECT_FALSE(own.holdsWhatWasWritten("Figure_3.png", "png"))
        << "the final name is another file";
}

TEST(OwnImages, ALaterWriteOfTheSameFileReplacesTheBytes) {
    ds::test::TempDir dir;
    ds::OwnImages own;
    own.add("Figure_1.png", "first");
    own.add("./Figure_1.png", "second");
    EXPECT_FALSE(own.holdsWhatWasWritten("Figure_1.png", "first"));
    EXPECT_TRUE(own.holdsWhatWasWritten("Figure_1.png", "second"));
}

} // namespace
