/*
 * Checks how result.csv is written and read: the exact bytes, the quoting, the failure messages,
 * and that each table is a new file put in the place of the old one. Tests make a TempDir first
 * and then use names relative to the working folder. The cases with a read-only or full folder
 * need a process of their own: the parent test starts this binary again with a fault shim, and
 * ResultTableChild does the writing there and reports through one line on standard output.
 */
#include "profile/ResultTable.h"

#include "core/CommandFailure.h"
#include "support/ExpectFailure.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QProcess>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using ds::test::folderListing;
using ds::test::readFile;
using ds::test::writeFile;

// The line end is CRLF and belongs to the header; the size of this string is also used to place
// the fault in the part-way cases.
const std::string kHeader = "horizontal,vertical,Res,Latitude,Longitude\r\n";

TEST(ResultTable, ExactBytesHeaderCrLfAndBareNegatives) {
    ds::test::TempDir dir;
    ds::ResultTable table;
    table.openFile();
    // Doubles are written with as many digits as they need to read back the same, and whole ones
    // keep their ".0"; Res is an integer and gets none.
    table.appendRow(1.0, 1.0, 157, 11.918249, 79.194524);
    table.appendRow(18.700000000000003, 1.0, 157, -34.9, 79.194524);
    table.close();
    EXPECT_EQ(readFile("result.csv"), "horizontal,vertical,Res,Latitude,Longitude\r\n"
                                      "1.0,1.0,157,11.918249,79.194524\r\n"
                                      "18.700000000000003,1.0,157,-34.9,79.194524\r\n");
}

TEST(ResultTable, OpenFileClosesTheOpenWriterAndTruncates) {
    ds::test::TempDir dir;
    ds::ResultTable table;
    table.openFile();
    table.appendRow(1.0, 2.0, 3, 4.0, 5.0);
    // The row above must be gone afterwards: the second call starts again with the header alone.
    table.openFile(); // a new scan while the old writer is still open
    EXPECT_TRUE(table.isOpen());
    table.close();
    EXPECT_EQ(readFile("result.csv"), "horizontal,vertical,Res,Latitude,Longitude\r\n");
    // A table with a header and no rows is valid and gives empty columns, not a failure.
    const auto columns = ds::readTable();
    EXPECT_TRUE(columns.horizontal.empty());
    EXPECT_TRUE(columns.Res.empty());
}

TEST(ReadTable, FindsColumnsByNameNotPosition) {
    ds::test::TempDir dir;
    // The quoted "a,b" is one field; split at its comma, it would push Latitude and horizontal one
    // place to the right. The exponent form -3e-05 must be read as well.
    ds::test::writeFile("result.csv", "Res,Longitude,vertical,extra,Latitude,horizontal\r\n"
                                      "157,79.5,1.0,x,12.5,6.9\r\n"
                                      "200,80.5,31.0,\"a,b\",-3e-05,54.1\r\n");
    const auto t = ds::readTable();
    EXPECT_EQ(t.horizontal, (std::vector<double>{6.9, 54.1}));
    EXPECT_EQ(t.vertical, (std::vector<double>{1.0, 31.0}));
    EXPECT_EQ(t.Res, (std::vector<std::int64_t>{157, 200}));
    EXPECT_EQ(t.Latitude, (std::vector<double>{12.5, -3e-05}));
    EXPECT_EQ(t.Longitude, (std::vector<double>{79.5, 80.5}));
}

TEST(ReadTable, BrokenFilesAreClearFailures) {
    ds::test::TempDir dir;
    const std::pair<const char*, const char*> cases[] = {
        {"horizontal,vertical,Res,Latitude\r\n", "result.csv has no column Longitude"},
        {"horizontal,vertical,Res,Latitude,Longitude\r\n1.0,1.0,1.5,1.0,1.0\r\n",
         "result.csv line 2: Res is not a whole number"},
        {"horizontal,vertical,Res,Latitude,Longitude\r\n1.0,x,1,1.0,1.0\r\n",
         "result.csv line 2: vertical is not a number"},
        {"horizontal,vertical,Res,Latitude,Longitude\r\n1.0,1.0\r\n",
         "result.csv line 2 has too few fields"},
    };
    for (const auto& [content, message] : cases) {
        ds::test::writeFile("result.csv", content);
        ds::test::expectFailure([] { ds::readTable(); }, message);
    }
    // A missing file is reported as the same kind of failure as a broken one.
    std::filesystem::remove("result.csv");
    EXPECT_THROW(ds::readTable(), ds::CommandFailure);
}

TEST(CsvField, QuotedOnlyForSeparatorQuoteCrAndLf) {
    // A quote inside a field is doubled and the whole field is then quoted, so a lone quote
    // becomes four. Spaces, semicolons, apostrophes and tabs need no quoting.
    const std::pair<std::string, std::string> cases[] = {
        {"54.1", "54.1"},
        {"-34.9", "-34.9"},
        {"", ""},
        {"a b;c'd\tx", "a b;c'd\tx"},
        {"a,b", "\"a,b\""},
        {",", "\",\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"all\r\n\",", "\"all\r\n\"\",\""},
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(ds::csvField(text), field) << text;
}

// Every scan's table is a new file: whatever else leads to the earlier one (a hard link, a
// reader that has it open) keeps the earlier rows, and a link named result.csv, planted by
// anyone who can write in a shared folder, is replaced, never written through.
TEST(ResultTable, EachTableIsANewFileNeverWrittenThroughALink) {
    // The functions use relative names, so they are only stored here and run in the loop once the
    // TempDir exists: plant before the new table is opened, check after it is closed.
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"a hard link to the last table",
         [] {
             writeFile("result.csv", "last scan's rows\r\n");
             fs::create_hard_link("result.csv", "kept.csv");
         },
         [] { EXPECT_EQ(readFile("kept.csv"), "last scan's rows\r\n"); }},
        {"a link to another file",
         [] {
             writeFile("precious.txt", "not a table");
             fs::create_symlink("precious.txt", "result.csv");
         },
         [] { EXPECT_EQ(readFile("precious.txt"), "not a table"); }},
        {"a link to a file not there yet",
         [] {
             fs::create_directory("elsewhere");
             // The target does not exist, so a plain create through the link would make it. The
             // check uses symlink_status, which looks at the name itself and follows nothing.
             fs::create_symlink("elsewhere/planted.csv", "result.csv");
         },
         [] { EXPECT_FALSE(fs::exists(fs::symlink_status("elsewhere/planted.csv"))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ds::test::TempDir dir;
        c.plant();
        // Opened before the new table so that it holds on to the old file. In the case with the
        // missing target the open gives -1, and the reader's checks are left out.
        const int reader = ::open("result.csv", O_RDONLY);
        const auto before = reader >= 0 ? readFile("result.csv") : std::string();

        ds::ResultTable table;
        table.openFile();
        // The new file is in place, with its header, while its writer stays open for the rows.
        EXPECT_TRUE(table.isOpen());
        EXPECT_FALSE(fs::is_symlink("result.csv"));
        EXPECT_EQ(readFile("result.csv"), kHeader);
        table.appendRow(1.0, 1.0, 157, 11.918249, 79.194524);
        table.close();
        EXPECT_EQ(readFile("result.csv"), kHeader + "1.0,1.0,157,11.918249,79.194524\r\n");
        c.check();
        if (reader >= 0) {
            // The buffer is 16 bytes longer than the old content, so bytes added to the old file
            // would be seen and not cut off. pread starts at offset 0 whatever the descriptor's
            // position, and a failed read compares as empty text.
            std::string seen(before.size() + 16, '\0');
            const auto n = ::pread(reader, seen.data(), seen.size(), 0);
            EXPECT_EQ(seen.substr(0, n < 0 ? 0 : static_cast<std::size_t>(n)), before)
                << "an open reader keeps the earlier table";
            ::close(reader);
        }
        // Nothing temporary stays beside it.
        const auto listing = folderListing(".");
        // The final dot matters: it matches names that extend result.csv with a suffix but not the
        // table itself.
        EXPECT_EQ(listing.find("result.csv."), std::string::npos) << listing;
    }
}

TEST(ReadTable, NeverReadsThroughALink) {
    ds::test::TempDir dir;
    writeFile("elsewhere.csv", kHeader + "1.0,1.0,157,11.918249,79.194524\r\n");
    // The target is a valid table, so only the link can be the reason for the failure.
    fs::create_symlink("elsewhere.csv", "result.csv");
    EXPECT_THROW(ds::readTable(), ds::CommandFailure);
}

// The fault shim makes a folder read-only or full for a whole process from its start, whoever
// runs it (root included), so each case runs this test binary again as a child with the shim
// preloaded, and the child writes the table (ResultTableChild below).
struct FaultCase {
    const char* what;
    // Handed to the shim as DS_FAULT_MODE.
    const char* mode;
    std::size_t after; // bytes let through before the fault
    // Rows the child tries to append; with 0 it writes the header alone.
    int rows;
    std::string outcome;
    std::string table; // what result.csv holds afterwards
};

TEST(ResultTable, AReadOnlyOrFullFolderIsAClearFailureThatKeepsTheEarlierTable) {
    const std::string earlier = kHeader + "1.0,1.0,157,11.918249,79.194524\r\n";
    // The new table's header and the first ten bytes of its rows get through.
    const std::size_t partWay = kHeader.size() + 10;
    // The header has 44 bytes, so the fault comes after 54. The first ten bytes of "1.0,1.0,157"
    // are "1.0,1.0,15", which is where the file breaks off.
    const std::string cut = kHeader + "1.0,1.0,15";
    // A fault before the header is complete leaves the earlier table in place. Once the header is
    // written the new file has already replaced it, so a fault in the rows leaves the new table,
    // cut short.
    const FaultCase cases[] = {
        {"read-only", "readonly", 0, 0,
         "result.csv could not be created in the working folder (Read-only file system)", earlier},
        {"read-only part-way through the rows", "readonly", partWay, 5,
         "result.csv could not be written (Read-only file system)", cut},
        {"full", "full", 0, 0, "result.csv could not be written (No space left on device)",
         earlier},
        {"full part-way through the rows", "full", partWay, 5,
         "result.csv could not be written (No space left on device)", cut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ds::test::TempDir dir;
        writeFile("result.csv", earlier);
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(DS_FAULT_SHIM));
        // The canonical path has its links resolved, so the shim is given the folder's real
        // location even if the temporary folder is reached through a link.
        env.insert(QStringLiteral("DS_FAULT_DIR"),
                   QString::fromStdString(fs::canonical(dir.path()).string()));
        env.insert(QStringLiteral("DS_FAULT_MODE"), QString::fromLatin1(c.mode));
        env.insert(QStringLiteral("DS_FAULT_AFTER"), QString::number(c.after));
        env.insert(QStringLiteral("DS_TABLE_ROWS"), QString::number(c.rows));
        // A sanitizer runtime linked into the binary would insist on coming first.
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                       QStringLiteral(":verify_asan_link_order=0"));
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(QString::fromStdString(dir.path().string()));
        // The filter keeps the child to the one test that writes, otherwise it would run the whole
        // suite again and start children of its own.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ResultTableChild.WritesInAFaultyFolder")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const std::string out = child.readAllStandardOutput().toStdString();
        // The child catches the write failure and still exits with 0; any other code means that
        // the child itself went wrong.
        ASSERT_EQ(child.exitCode(), 0) << out << child.readAllStandardError().toStdString();
        const auto at = out.find("outcome: ");
        ASSERT_NE(at, std::string::npos) << out;
        // The child's line stands among the test framework's own output, so it is cut out from its
        // marker to the line end. A failed write must also leave the writer closed.
        EXPECT_EQ(out.substr(at, out.find('\n', at) - at),
                  "outcome: " + c.outcome + "; writer open: 0");
        EXPECT_EQ(readFile("result.csv"), c.table);
        EXPECT_EQ(folderListing("."), "result.csv;") << "nothing temporary is left behind";
    }
}

TEST(ResultTableChild, WritesInAFaultyFolder) {
    // The parent sets this variable, so in an ordinary run of the suite the test skips itself.
    const char* rows = std::getenv("DS_TABLE_ROWS");
    if (!rows)
        GTEST_SKIP() << "only as the child of AReadOnlyOrFullFolderIsAClearFailure...";
    ds::ResultTable table;
    std::string outcome = "written";
    try {
        // The try block spans opening, rows and close, because buffered bytes may reach the disk
        // only at a later call than the one that wrote them.
        table.openFile();
        for (int row = 0; row < std::atoi(rows); ++row)
            table.appendRow(1.0, 1.0 + row, 157, 11.918249, 79.194524);
        table.close();
    } catch (const ds::CommandFailure& failure) {
        outcome = failure.what();
    }
    std::cout << "outcome: " << outcome << "; writer open: " << table.isOpen() << std::endl;
}

} // namespace
