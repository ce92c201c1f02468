/*
 * Checks that a file's content is replaced by putting a new file under the name, and that a
 * failure leaves the folder unchanged.
 */
#include "core/ReplaceFile.h"

#include "support/ExpectFailure.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using ds::test::folderListing;
using ds::test::readFile;
using ds::test::writeFile;

TEST(ReplaceFile, PutsTheNewContentInPlaceAsANewFile) {
    ds::test::TempDir dir;
    writeFile("report.pdf", "old");
    // Both names share one file on disk, so writing into report.pdf in place would change kept.pdf
    // as well.
    fs::create_hard_link("report.pdf", "kept.pdf");
    ds::replaceFile("report.pdf", std::string(100000, 'n'));
    EXPECT_EQ(readFile("report.pdf"), std::string(100000, 'n'));
    EXPECT_EQ(readFile("kept.pdf"), "old") << "replaced, not rewritten in place";
    ds::replaceFile("new.pdf", "");
    EXPECT_EQ(readFile("new.pdf"), "");
    // The full listing also proves that no temporary file remains after a successful replacement.
    EXPECT_EQ(folderListing("."), "kept.pdf;new.pdf;report.pdf;");
}

TEST(ReplaceFile, AFailureLeavesTheFolderAsItWas) {
    ds::test::TempDir dir;
    // A folder with content under the target name cannot be replaced by a file, which forces the
    // failure.
    fs::create_directory("report.pdf");
    writeFile("report.pdf/inside", "mine");
    const auto before = folderListing(".");
    ds::test::expectFailure<std::runtime_error>([] { ds::replaceFile("report.pdf", "new"); },
                                                "Is a directory");
    EXPECT_EQ(folderListing("."), before) << "no temporary file is left behind";
    EXPECT_EQ(readFile("report.pdf/inside"), "mine");
    // A missing parent folder is reported and not created.
    ds::test::expectFailure<std::runtime_error>(
        [] { ds::replaceFile("missing/report.pdf", "new"); }, "No such file or directory");
}

} // namespace
