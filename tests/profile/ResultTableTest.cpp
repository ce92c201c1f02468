#include "profile/ResultTable.h"

#include "core/CommandFailure.h"
#include "support/ExpectFailure.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using ds::test::readFile;

TEST(ResultTable, ExactBytesHeaderCrLfAndBareNegatives) {
    ds::test::TempDir dir;
    ds::ResultTable table;
    table.openFile();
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
    table.openFile(); // a new scan while the old writer is still open
    EXPECT_TRUE(table.isOpen());
    table.close();
    EXPECT_EQ(readFile("result.csv"), "horizontal,vertical,Res,Latitude,Longitude\r\n");
    const auto columns = ds::readTable();
    EXPECT_TRUE(columns.horizontal.empty());
    EXPECT_TRUE(columns.Res.empty());
}

TEST(ReadTable, FindsColumnsByNameNotPosition) {
    ds::test::TempDir dir;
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
    std::filesystem::remove("result.csv");
    EXPECT_THROW(ds::readTable(), ds::CommandFailure);
}

TEST(ResultTable, AFullDiskShowsAtTheHeaderRow) {
    // Every write to /dev/full fails as on a full disk; the header row alone must notice.
    ds::ResultTable table("/dev/full");
    ds::test::expectFailure([&] { table.openFile(); },
                            "full could not be written (No space left on device)");
    EXPECT_FALSE(table.isOpen());
}

TEST(CsvField, QuotedOnlyForSeparatorQuoteCrAndLf) {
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

TEST(ResultTable, UnwritableFolderIsAClearFailure) {
    ds::test::TempDir dir;
    std::filesystem::create_directory("locked");
    std::filesystem::permissions("locked", std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_exec);
    ds::ResultTable table("locked/result.csv");
    if (getuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    EXPECT_THROW(table.openFile(), ds::CommandFailure);
}

} // namespace
