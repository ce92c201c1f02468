/*
 * Checks how a survey record gets its starting values and how form entries then change it. Random
 * numbers come from a scripted source that hands out preset values and records the bounds asked
 * for, so both the results and the order of the draws can be compared exactly. The form tests
 * start from a record, apply a set of entries to it, and look at the fields afterwards, also when
 * a bad number has stopped the work part-way.
 */
#include "core/SurveyRecord.h"

#include "core/CommandFailure.h"
#include "core/RandomDraw.h"
#include "support/ExpectFailure.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

namespace {

using ds::test::ScriptedDraw;

TEST(SurveyRecord, StartValuesAndTheFiveDrawsInOrder) {
    ScriptedDraw random({31, 4000, 41, 11, 79});
    const auto r = ds::initialSurveyRecord(random, "ops@example.org");
    EXPECT_EQ(r.SurveyorName, "Mr.Vardeli ");
    EXPECT_EQ(r.CustomerName, "Mr.Ostrand");
    EXPECT_EQ(r.placeName, " Dedaz");
    EXPECT_EQ(r.toaddr, "ops@example.org");
    // Bounds are listed in the order of the draws. Two of the ranges are the same, 40 to 80, so
    // the differing values 41 and 79 are what shows a swap of WaterQuality and Permiability.
    const std::vector<std::pair<std::int64_t, std::int64_t>> bounds = {
        {30, 70}, {3000, 10000}, {40, 80}, {10, 40}, {40, 80}};
    EXPECT_EQ(random.asked, bounds);
    EXPECT_EQ(r.RockStrength, 31);
    EXPECT_EQ(r.WaterQuantum, 4000);
    EXPECT_EQ(r.WaterQuality, 41);
    EXPECT_EQ(r.Salinity, 11);
    EXPECT_EQ(r.Permiability, 79);
}

// The cases fill this struct by position, so a field moved here must be moved in every case too.
struct InputCase {
    const char* what;
    ds::FormEntries entries;
    std::int64_t k;
    std::string SurveyorName, CustomerName, placeName;
    std::int64_t maY, maX;
    double source3, TotalBHD;
    std::string lat_str, lon_str, toaddr;
};

// source3 is k hundredths of maY and TotalBHD is 20 more: k 97 with maY 300 gives 291 and 311. The
// comparison is exact, so the order of the arithmetic counts: 0.57 * 100 gives 56.99999999999999,
// while 57 * 100 / 100 would give 57.
TEST(InputFromUnit, TakesFilledEntriesCrossedAndUntrimmed) {
    ds::SurveyRecord earlier;
    earlier.maY = 300;
    earlier.maX = 60;
    earlier.toaddr = "default@example.org";
    const InputCase cases[] = {
        {"all empty keeps everything, still draws source3",
         {},
         97,
         "Mr.Vardeli ",
         "Mr.Ostrand",
         " Dedaz",
         300,
         60,
         291.0,
         311.0,
         "12.918249",
         "80.194524",
         "default@example.org"},
        {"names cross over, spaces kept",
         {"  ", "Ann ", "", "", "", "", "", " Here"},
         90,
         "  ",
         "Ann ",
         " Here",
         300,
         60,
         270.0,
         290.0,
         "12.918249",
         "80.194524",
         "default@example.org"},
        {"numbers read with signs and spaces",
         {"", "", " +0100 ", "11", "13", " 12.5 ", "to@example.org", ""},
         57,
         "Mr.Vardeli ",
         "Mr.Ostrand",
         " Dedaz",
         100,
         11,
         56.99999999999999,
         77.0,
         "13.0",
         "12.5",
         "to@example.org"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so entries left empty fall back to the same earlier values
        // and not to those of the case before.
        auto record = earlier;
        ScriptedDraw random({c.k});
        ds::InputFromUnit(record, c.entries, random);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(record.SurveyorName, c.SurveyorName);
        EXPECT_EQ(record.CustomerName, c.CustomerName);
        EXPECT_EQ(record.placeName, c.placeName);
        EXPECT_EQ(record.maY, c.maY);
        EXPECT_EQ(record.maX, c.maX);
        EXPECT_EQ(record.source3, c.source3);
        EXPECT_EQ(record.TotalBHD, c.TotalBHD);
        EXPECT_EQ(record.lat_str, c.lat_str);
        EXPECT_EQ(record.lon_str, c.lon_str);
        EXPECT_EQ(record.toaddr, c.toaddr);
        // One draw is made even when every entry is empty.
        EXPECT_EQ(random.asked, (std::vector<std::pair<std::int64_t, std::int64_t>>{{90, 98}}));
    }
}

TEST(InputFromUnit, BadNumberNamesTheEntryAndStopsAfterEarlierSteps) {
    struct Case {
        ds::FormEntries entries;
        const char* message;
        bool drew;
    };
    const Case cases[] = {
        {{"Kay", "", "300m", "", "", "", "", "Far"}, "Depth Range must be a whole number", false},
        {{"Kay", "", "300", "1_000", "", "", "", "Far"},
         "Sensor Range must be a whole number",
         false},
        {{"Kay", "", "300", "60", "12,5", "", "", "Far"},
         "Latitude must be a decimal number",
         true},
        {{"Kay", "", "300", "60", "", "nan", "", "Far"},
         "Longitude must be a decimal number",
         true},
        {{"Kay", "", "99999999999999999999", "", "", "", "", "Far"},
         "Depth Range is too large",
         false},
    };
    for (const auto& c : cases) {
        ds::SurveyRecord record;
        ScriptedDraw random({95});
        const auto failure = ds::test::expectFailure(
            [&] { ds::InputFromUnit(record, c.entries, random); }, c.message);
        EXPECT_TRUE(failure && failure->kind() == ds::FailureKind::Error);
        EXPECT_EQ(record.SurveyorName, "Kay"); // earlier steps have run
        EXPECT_EQ(record.placeName, "Far");
        // The draw comes after both ranges are read and before the coordinates, so a bad Depth
        // Range or Sensor Range uses up no random number.
        EXPECT_EQ(!random.asked.empty(), c.drew) << c.message;
        // This holds for a bad Longitude as well: the latitude text is not stored until both
        // coordinates have been read.
        EXPECT_TRUE(record.lat_str.empty()); // later steps have not
    }
}

} // namespace
