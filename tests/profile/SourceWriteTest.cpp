/*
 * Checks ds::SourceWrite, which lays a grid of depths and surface positions, draws a value for
 * each cell and reports to a table, a listing and a diagnostics stream, together with the
 * arithmetic helpers behind its axes. The fixture passes in a real table file, a recording
 * listing, a string stream and a scripted draw that answers 157. As that value is the same
 * everywhere, the bounds kept in draw.asked show which band a cell fell into. Cells come depth by
 * depth with the columns inside, so with ten columns a cell has index row * 10 + column. The table
 * must be open before the call, which closes it on success.
 */
#include "profile/SourceWrite.h"

#include "core/CommandFailure.h"
#include "core/Listing.h"
#include "core/RandomDraw.h"
#include "profile/ResultTable.h"
#include "support/ExpectFailure.h"
#include "support/Fakes.h"
#include "support/TempDir.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using ds::test::readFile;

const std::string kHeader = "horizontal,vertical,Res,Latitude,Longitude\r\n";

// Counts the append calls apart from the text, so a test can prove one call per cell. clear
// empties the text only, and the count runs on.
class RecordingListing final : public ds::Listing {
public:
    void clear() override { text.clear(); }
    void append(std::string_view piece) override {
        text += piece;
        ++appends;
    }
    std::string text;
    int appends = 0;
};

// The default scan: sensor range 60, depth range 300, ten divisions, sources near 171, 231 and 270
// and draw bounds 200 and 1000. Tests change single fields of it. The latitude and longitude are
// the middle of their axes, which start one degree lower.
struct Inputs {
    std::int64_t miX = 1, maX = 60, miY = 1, maY = 300, divi = 10;
    double source1 = 0.57 * 300, source2 = 0.77 * 300, source3 = 0.90 * 300;
    std::int64_t miRand = 200, maRand = 1000;
    double lat = 12.918249, lon = 80.194524;
};

// Sources as the scan command forms them: the drawn percentage divided by 100 first.
double percentOf(std::int64_t percent, std::int64_t range) {
    // The order of the operations shows in the last digits: 57 of 300 gives 170.99999999999997
    // this way, while multiplying first would give exactly 171.
    return (static_cast<double>(percent) / 100.0) * static_cast<double>(range);
}

// Text that ends with the separator yields a last empty part, and text without one yields a single
// part, even when it is empty. The separator must not be empty, or the search would never move
// forward.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        if (end == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + separator.size();
    }
}

class SourceWriteTest : public ::testing::Test {
protected:
    // Opening the table first also drops the rows of an earlier run, so a test may call this in a
    // loop. The diagnostics, the listing and the recorded draws are not cleared here.
    void run(const Inputs& in) {
        table.openFile();
        ds::SourceWrite(table, listing, diagnostics, draw, in.miX, in.maX, in.miY, in.maY, in.divi,
                        in.source1, in.source2, in.source3, in.miRand, in.maRand, in.lat, in.lon);
    }
    // The last part after splitting must be empty, which proves the final line feed; it is then
    // dropped so that the size is the number of lines.
    std::vector<std::string> diagnosticLines() const {
        auto lines = split(diagnostics.str(), "\n");
        EXPECT_EQ(lines.back(), ""); // every line ends with a line feed
        lines.pop_back();
        return lines;
    }
    std::vector<std::string> tableLines() const {
        auto lines = split(readFile(table.path()), "\r\n");
        EXPECT_EQ(lines.back(), "");
        lines.pop_back();
        return lines;
    }

    // Declared first, so the folder exists before the table is used and is removed only after the
    // table has been destroyed.
    ds::test::TempDir dir;
    ds::ResultTable table{"result.csv"};
    RecordingListing listing;
    std::ostringstream diagnostics;
    ds::test::ScriptedDraw draw = ds::test::ScriptedDraw::always(157);
};

TEST_F(SourceWriteTest, DefaultInputsGiveTheDocumentedAxesRowsAndEntries) {
    run(Inputs{});
    EXPECT_FALSE(table.isOpen());
    const auto lines = diagnosticLines();
    ASSERT_EQ(lines.size(), 4u);
    // Latitudes cover two degrees in steps of 2 / 10, from one degree below 12.918249. The long
    // digits are part of the check: they show how the axis is summed, and rounding them would hide
    // a change.
    EXPECT_EQ(lines[0], "[11.918249, 12.118248999999999, 12.318248999999998, 12.518248999999997, "
                        "12.718248999999997, 12.918248999999996, 13.118248999999995, "
                        "13.318248999999994, 13.518248999999994, 13.718248999999993]");
    EXPECT_EQ(lines[1], "[79.194524, 79.394524, 79.594524, 79.79452400000001, 79.99452400000001, "
                        "80.19452400000002, 80.39452400000002, 80.59452400000002, "
                        "80.79452400000002, 80.99452400000003]");
    // The sensor step is (60 - 1) / 10 = 5.9.
    EXPECT_EQ(lines[2], "[1.0, 6.9, 12.8, 18.700000000000003, 24.6, 30.5, 36.400000000000006, "
                        "42.300000000000004, 48.2, 54.1]");
    // The depth step is 300 / 10 = 30, from the full range and not from the span of 299; the count
    // is 299 / 30 rounded up, which is 10.
    EXPECT_EQ(lines[3], "[1.0, 31.0, 61.0, 91.0, 121.0, 151.0, 181.0, 211.0, 241.0, 271.0]");

    const auto rows = tableLines();
    ASSERT_EQ(rows.size(), 101u);
    EXPECT_EQ(rows[0] + "\r\n", kHeader);
    // Latitude changes with the column and longitude with the depth: the fourth row has the fourth
    // latitude and still the first longitude, while row 11 is back at the first latitude with the
    // second longitude.
    EXPECT_EQ(rows[1], "1.0,1.0,157,11.918249,79.194524");
    EXPECT_EQ(rows[4], "18.700000000000003,1.0,157,12.518248999999997,79.194524");
    EXPECT_EQ(rows[100], "54.1,271.0,157,13.718248999999993,80.99452400000003");
    // Depth rows outer, columns inner: row 11 starts the second depth with the first column.
    EXPECT_EQ(rows[11], "1.0,31.0,157,11.918249,79.394524");

    EXPECT_EQ(listing.appends, 100);
    const auto entries = split(listing.text, "\n\n");
    ASSERT_EQ(entries.size(), 101u); // the text ends with the separator of the last entry
    // The listing has the same cells with shorter numbers: 11.918249 becomes 11.918, and
    // 18.700000000000003 becomes 18.7.
    EXPECT_EQ(entries[0], "1.0 1.0 157 11.918 79.195");
    EXPECT_EQ(entries[3], "18.7 1.0 157 12.518 79.195");
    EXPECT_EQ(entries[99], "54.1 271.0 157 13.718 80.995");
    EXPECT_EQ(entries[100], "");
    EXPECT_EQ(draw.asked.size(), 100u);
}

TEST_F(SourceWriteTest, AxisLengthsFollowTheRanges) {
    // A null text means that this axis is not compared for the case; its length still enters the
    // counts below.
    struct Case {
        std::int64_t sensor;
        std::int64_t depth;
        const char* columns; // the third diagnostic line
        const char* depths;  // the fourth
    };
    // A depth of 6 gives the step 0.6 and a span of 5, so 8.33 is rounded up to 9 points; a depth
    // of 1 has no span and gives no rows. A sensor range of 0 makes both span and step negative,
    // and the axis falls from 1.0 in ten points.
    const std::vector<Case> cases = {
        {0, 300,
         "[1.0, 0.9, 0.8, 0.7000000000000001, 0.6000000000000001, 0.5000000000000001, "
         "0.40000000000000013, 0.30000000000000016, 0.20000000000000018, 0.1000000000000002]",
         nullptr},
        {11, 300, "[1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0]", nullptr},
        {60, 60, nullptr, "[1.0, 7.0, 13.0, 19.0, 25.0, 31.0, 37.0, 43.0, 49.0, 55.0]"},
        {60, 10, nullptr, "[1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0]"},
        {60, 6, nullptr,
         "[1.0, 1.6, 2.2, 2.8000000000000003, 3.4000000000000004, 4.0, "
         "4.6000000000000005, 5.200000000000001, 5.800000000000001]"},
        {60, 5, nullptr, "[1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5]"},
        {60, 3, nullptr, "[1.0, 1.3, 1.6, 1.9000000000000001, 2.2, 2.5, 2.8000000000000003]"},
        {60, 2, nullptr, "[1.0, 1.2, 1.4, 1.5999999999999999, 1.7999999999999998]"},
        {60, 1, nullptr, "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("sensor " + std::to_string(c.sensor) + ", depth " + std::to_string(c.depth));
        // The stream and the recorded draws belong to the fixture and would pile up over the
        // cases, so both are emptied, and the listing is replaced to reset its count as well.
        diagnostics.str("");
        draw.asked.clear();
        listing = {};
        Inputs in;
        in.maX = c.sensor;
        in.maY = c.depth;
        run(in);
        const auto lines = diagnosticLines();
        ASSERT_EQ(lines.size(), 4u);
        if (c.columns) {
            EXPECT_EQ(lines[2], c.columns);
        }
        if (c.depths) {
            EXPECT_EQ(lines[3], c.depths);
        }
        const size_t columns = split(lines[2], ", ").size();
        // Splitting "[]" would still give one part, so the empty axis is counted separately.
        const size_t depths = lines[3] == "[]" ? 0 : split(lines[3], ", ").size();
        // The added one is the header, which is there even when the grid has no cells.
        EXPECT_EQ(tableLines().size(), 1 + columns * depths);
        EXPECT_EQ(static_cast<size_t>(listing.appends), columns * depths);
        EXPECT_EQ(draw.asked.size(), columns * depths);
    }
}

TEST_F(SourceWriteTest, HugeRangesStillGiveTenByTen) {
    // At these sizes a rounding error in span / step could push the count past ten. The negative
    // sensor ranges give a falling axis, and depth 11 gives a span of 10 over a step of 1.1, which
    // rounds up to ten.
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {
        {1'000'000'000'000'000, 1'000'000'000'000'000},
        {-1'000'000'000'000'000, 11},
        {-999'999'999'999'999, 999'999'999'999'999},
    };
    for (const auto& [sensor, depth] : cases) {
        SCOPED_TRACE(std::to_string(sensor) + " / " + std::to_string(depth));
        draw.asked.clear();
        Inputs in;
        in.maX = sensor;
        in.maY = depth;
        run(in);
        EXPECT_EQ(draw.asked.size(), 100u);
        EXPECT_EQ(tableLines().size(), 101u);
    }
}

// The band of each depth row of a 300 m profile, as (low, high) of its draws.
TEST_F(SourceWriteTest, BandsFollowTheSourceDepthsWithStrictBounds) {
    using Bounds = std::pair<std::int64_t, std::int64_t>;
    // With draw bounds 200 and 1000, the near-surface band runs from a fixed 100 to the low bound,
    // the source band from 1 to the low bound, and the high band from the low bound to the high
    // one.
    const Bounds near{100, 200}, source{1, 200}, high{200, 1000};
    struct Case {
        std::int64_t k1, k2, k3;
        std::vector<Bounds> rows; // depths 1, 31, 61, ..., 271
    };
    // A depth lies in a source band when it is less than 10 from a source. For 50/70/90 the
    // sources are at 150, 210 and 270, so 151, 211 and 271 qualify, each 1 away. For 54/74/98 they
    // are at 162, 222 and 294, and the closest depths are 11 or 9 away at first glance, but 231 -
    // 222 = 9 would qualify only if 231 were a grid depth, which it is not.
    const std::vector<Case> cases = {
        {50, 70, 90, {near, near, high, high, high, source, high, source, high, source}},
        {53, 73, 93, {near, near, high, high, high, source, high, source, high, source}},
        // 57 % gives 170.99999999999997: 181 is just outside; 77 % gives 231, exactly 10 away.
        {57, 77, 94, {near, near, high, high, high, high, high, high, high, high}},
        {54, 74, 98, {near, near, high, high, high, high, high, high, high, high}},
        {58, 78, 90, {near, near, high, high, high, high, source, high, source, source}},
        {60, 80, 91, {near, near, high, high, high, high, source, high, source, source}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.k1) + "/" + std::to_string(c.k2) + "/" +
                     std::to_string(c.k3));
        draw.asked.clear();
        Inputs in;
        in.source1 = percentOf(c.k1, 300);
        in.source2 = percentOf(c.k2, 300);
        in.source3 = percentOf(c.k3, 300);
        run(in);
        ASSERT_EQ(draw.asked.size(), 100u);
        // Each of the ten columns of a depth must get the same bounds, as the band depends on the
        // depth alone.
        for (size_t row = 0; row < 10; ++row)
            for (size_t column = 0; column < 10; ++column)
                EXPECT_EQ(draw.asked[row * 10 + column], c.rows[row]) << "depth row " << row;
    }
}

TEST_F(SourceWriteTest, SourceBandEdgesAreExcluded) {
    using Bounds = std::pair<std::int64_t, std::int64_t>;
    struct Case {
        double source1, source2, source3;
        Bounds depth151, depth271;
    };
    const Bounds source{1, 200}, high{200, 1000};
    // The middle source stays at 230, which is 79 from depth 151 and 41 from depth 271, so only
    // the first and third sources can decide the two rows looked at.
    const std::vector<Case> cases = {
        {161.0, 230.0, 281.0, high, high},     // both depths exactly 10 below a source
        {141.0, 230.0, 261.0, high, high},     // both exactly 10 above
        {160.5, 230.0, 280.5, source, source}, // just inside from above
        {141.5, 230.0, 261.5, source, source}, // just inside from below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.source1) + " " + std::to_string(c.source3));
        draw.asked.clear();
        Inputs in;
        in.source1 = c.source1;
        in.source2 = c.source2;
        in.source3 = c.source3;
        run(in);
        ASSERT_EQ(draw.asked.size(), 100u);
        EXPECT_EQ(draw.asked[50], c.depth151); // depth row 5 is 151.0
        EXPECT_EQ(draw.asked[90], c.depth271); // depth row 9 is 271.0
    }
}

TEST_F(SourceWriteTest, NearSurfaceRuleGoesBeforeTheSourceBands) {
    // Depth Range 60: sources at 30, 45.6 and 54 reach into the first fifty metres.
    Inputs in;
    // The depth step becomes 6, so the rows lie at 1, 7, 13 and so on up to 49 and 55.
    in.maY = 60;
    in.source1 = percentOf(50, 60);
    in.source2 = percentOf(76, 60);
    in.source3 = percentOf(90, 60);
    run(in);
    ASSERT_EQ(draw.asked.size(), 100u);
    // The first nine depths end at 49 and keep the near-surface band, although 31 is only 1 away
    // from the source at 30.
    for (size_t k = 0; k < 90; ++k)
        EXPECT_EQ(draw.asked[k], (std::pair<std::int64_t, std::int64_t>{100, 200})) << k;
    // The last depth, 55, is past the near-surface limit and 1 away from the source at 54, so here
    // the source band applies.
    for (size_t k = 90; k < 100; ++k)
        EXPECT_EQ(draw.asked[k], (std::pair<std::int64_t, std::int64_t>{1, 200})) << k;
}

TEST_F(SourceWriteTest, ListingShowsRoundedValuesAndTheTableFullOnes) {
    Inputs in;
    in.lat = -33.9;
    in.lon = 151.2093;
    run(in);
    const auto rows = tableLines();
    ASSERT_EQ(rows.size(), 101u);
    EXPECT_EQ(rows[1], "1.0,1.0,157,-34.9,150.2093");
    const auto entries = split(listing.text, "\n\n");
    ASSERT_EQ(entries.size(), 101u);
    // Longitude 150.2093 is cut to three decimals in the listing, while -34.9 is not padded with
    // zeros.
    EXPECT_EQ(entries[0], "1.0 1.0 157 -34.9 150.209");
}

TEST_F(SourceWriteTest, ADepthOfExactlyFiftyIsNotNearTheSurface) {
    using Bounds = std::pair<std::int64_t, std::int64_t>;
    // Depth Range 490: depths 1.0, 50.0, 99.0, ...; the near-surface rule ends below 50.
    struct Case {
        double source1;
        Bounds at50;
    };
    // The first source is at 279.3 in one case and at 55 in the other, 5 away from depth 50. The
    // other two, at 377.3 and 441, are far from both depths that are checked.
    const Case cases[] = {
        {percentOf(57, 490), {200, 1000}}, // no source near: the high band
        {55.0, {1, 200}},                  // a source band reaching over 50
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source1);
        draw.asked.clear();
        Inputs in;
        in.maY = 490;
        in.source1 = c.source1;
        in.source2 = percentOf(77, 490);
        in.source3 = percentOf(90, 490);
        run(in);
        const auto lines = diagnosticLines();
        ASSERT_EQ(lines.size(), 4u);
        // The first 16 characters hold just the first three depths, which proves that a row lies
        // at exactly 50.0.
        EXPECT_EQ(lines[3].substr(0, 16), "[1.0, 50.0, 99.0");
        ASSERT_EQ(draw.asked.size(), 100u);
        for (size_t column = 0; column < 10; ++column) {
            EXPECT_EQ(draw.asked[column], (Bounds{100, 200})) << "depth 1.0";
            EXPECT_EQ(draw.asked[10 + column], c.at50) << "depth 50.0";
        }
        // Emptied for the next case, which again expects exactly four lines.
        diagnostics.str("");
    }
}

TEST_F(SourceWriteTest, DrawBoundsAtTheirEdgesAreAccepted) {
    using Bounds = std::pair<std::int64_t, std::int64_t>;
    Inputs in;
    // 100 is the smallest low bound allowed, and the high bound may equal it. The near-surface and
    // high bands then shrink to the single value 100.
    in.miRand = 100;
    in.maRand = 100;
    run(in);
    ASSERT_EQ(draw.asked.size(), 100u);
    EXPECT_EQ(draw.asked.front(), (Bounds{100, 100})); // near the surface
    EXPECT_EQ(draw.asked.back(), (Bounds{1, 100}));    // 271.0 lies in the third source band
    EXPECT_EQ(draw.asked[20], (Bounds{100, 100}));     // 61.0: the high band
}

// The inputs must be checked before the first output: after a refusal the table holds only the
// header from openFile, and nothing was drawn, listed or printed.
TEST_F(SourceWriteTest, RefusedInputsWriteNothing) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Inputs in;
        const char* message;
    };
    // Starts from the valid defaults and changes what the case needs, so the changed field is the
    // reason for the refusal.
    auto with = [](auto change) {
        Inputs in;
        change(in);
        return in;
    };
    // Above 2^53, about 9.007e15, doubles lie 2 apart, so adding or taking away one degree is lost
    // for 1e16 and -9.1e15. With 29 divisions, 59 / (59 / 29) comes out just above 29 and rounds
    // up to 30 positions, while the latitudes stay at 29.
    const std::vector<Case> cases = {
        {"sensor 1", with([](Inputs& i) { i.maX = 1; }),
         "Sensor Range must not be 1: the surface axis would have no width"},
        {"depth 0", with([](Inputs& i) { i.maY = 0; }), "Depth Range must be above 0"},
        {"depth -1", with([](Inputs& i) { i.maY = -1; }), "Depth Range must be above 0"},
        {"depth -10", with([](Inputs& i) { i.maY = -10; }), "Depth Range must be above 0"},
        {"lat nan", with([=](Inputs& i) { i.lat = nan; }), "Latitude must be a finite number"},
        {"lon -inf", with([=](Inputs& i) { i.lon = -inf; }), "Longitude must be a finite number"},
        {"lat huge", with([](Inputs& i) { i.lat = 1e16; }),
         "Latitude is too large: one degree either side does not change it"},
        {"lon huge", with([](Inputs& i) { i.lon = -9.1e15; }),
         "Longitude is too large: one degree either side does not change it"},
        {"no divisions", with([](Inputs& i) { i.divi = 0; }),
         "The number of divisions must not be 0"},
        {"count overflow", with([](Inputs& i) { i.divi = 1'000'000'000'000; }),
         "The surface position axis would have too many points"},
        {"more columns than latitudes", with([](Inputs& i) { i.divi = 29; }),
         "The grid would have 30 surface positions but only 29 latitudes"},
        {"draw bounds", with([](Inputs& i) { i.miRand = 50; }),
         "The draw bounds must satisfy 100 <= 50 <= 1000"},
        {"low bound one below 100", with([](Inputs& i) { i.miRand = 99; }),
         "The draw bounds must satisfy 100 <= 99 <= 1000"},
        {"high bound one below the low", with([](Inputs& i) { i.maRand = 199; }),
         "The draw bounds must satisfy 100 <= 200 <= 199"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        table.openFile();
        const auto failure = ds::test::expectFailure(
            [&] {
                ds::SourceWrite(table, listing, diagnostics, draw, c.in.miX, c.in.maX, c.in.miY,
                                c.in.maY, c.in.divi, c.in.source1, c.in.source2, c.in.source3,
                                c.in.miRand, c.in.maRand, c.in.lat, c.in.lon);
            },
            c.message);
        EXPECT_TRUE(failure && failure->kind() == ds::FailureKind::Error);
        // A refused call leaves the table open, unlike a finished one, so closing it is up to the
        // caller.
        EXPECT_TRUE(table.isOpen());
        table.close();
        EXPECT_EQ(readFile("result.csv"), kHeader);
        // The diagnostics, listing and draws are not cleared between cases, so a trace left by an
        // earlier one would fail here too.
        EXPECT_EQ(diagnostics.str(), "");
        EXPECT_EQ(listing.appends, 0);
        EXPECT_TRUE(draw.asked.empty());
    }
}

TEST(EvenlySpacedAxis, LaterElementsUseTheFirstSpacingNotTheStep) {
    // 11.918249 + 0.2 lands 0.1999999999999993 above the start; the step itself would give
    // 12.518248999999999 for element 3.
    const auto axis = ds::evenlySpacedAxis(11.918249, 0.2, 4);
    ASSERT_EQ(axis.size(), 4u);
    EXPECT_EQ(axis[0], 11.918249);
    // The second element is the start plus the step, rounded once; the spacing of the later ones
    // is the difference between these two rounded values.
    EXPECT_EQ(axis[1], 11.918249 + 0.2);
    EXPECT_EQ(axis[3], 12.518248999999997);
    EXPECT_TRUE(ds::evenlySpacedAxis(5.0, 1.0, 0).empty());
    // With a single point there is no second element to take a spacing from, and the start alone
    // is returned.
    EXPECT_EQ(ds::evenlySpacedAxis(5.0, 1.0, 1), std::vector<double>{5.0});
}

TEST(AxisCount, CeilingOfSpanOverStep) {
    struct Case {
        double span, step;
        std::int64_t count;
    };
    // A span of zero gives 0, and so does a quotient below zero: 59 / -5.9 is -10 and becomes 0.
    // The last two pairs differ only by rounding, as both quotients would be 29 in exact
    // arithmetic, yet one comes out slightly higher and counts 30.
    const std::vector<Case> cases = {
        {299.0, 30.0, 10}, {9.0, 1.0, 9},   {1.0, 0.2, 5},           {0.0, 0.1, 0},
        {-2.0, 0.1, 0},    {59.0, -5.9, 0}, {59.0, 59.0 / 29.0, 30}, {2.0, 2.0 / 29.0, 29},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ds::axisCount(c.span, c.step, "test"), c.count) << c.span << " / " << c.step;
    // The quotient of about 1e300 does not fit a 64-bit count, so it has to be a failure and not a
    // conversion.
    EXPECT_THROW(ds::axisCount(1.0, 1e-300, "test"), ds::CommandFailure);
}

TEST(ExactQuotient, RoundsTheExactQuotientOnce) {
    const std::int64_t twoTo53 = std::int64_t{1} << 53;
    struct Case {
        std::int64_t numerator, denominator;
        double expected;
    };
    // The two values halfway between doubles go to the even neighbour: 2^53 + 1 down to 2^53, and
    // 2^53 + 3 up to 2^53 + 4. The last pair has the result 2^63, which a 64-bit integer division
    // could not hold.
    const std::vector<Case> cases = {
        {59, 10, 5.9},
        {-7, 2, -3.5},
        {300, 10, 30.0},
        {1, 3, 1.0 / 3.0},
        // 3 * (2^53 + 1) is not a double; dividing its rounded value would give 2^53 + 2.
        {3 * (twoTo53 + 1), 3, 9007199254740992.0},
        {-3 * (twoTo53 + 1), 3, -9007199254740992.0},
        // 2^53 + 3 lies between doubles; the exact value rounds up to 2^53 + 4.
        {3 * (twoTo53 + 3), 3, 9007199254740996.0},
        {std::numeric_limits<std::int64_t>::max(), 10, 922337203685477580.7},
        {std::numeric_limits<std::int64_t>::min(), -1, 9223372036854775808.0},
    };
    // EXPECT_EQ compares doubles exactly, without a tolerance, so an error in the last bit fails.
    for (const auto& c : cases)
        EXPECT_EQ(ds::exactQuotient(c.numerator, c.denominator), c.expected)
            << c.numerator << " / " << c.denominator;
    // Negative zero equals zero in a comparison, so the sign has to be checked by itself.
    EXPECT_EQ(std::signbit(ds::exactQuotient(0, -5)), true);
}

} // namespace
