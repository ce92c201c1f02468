/*
 * Pins the numbers behind the figures: contour levels spaced evenly in log10 between the smallest
 * and largest value, their truncated labels, and the choice of middle positions in a profile
 * table. Most level tests feed short value lists to contourLevels and hand its result to
 * contourLabels; one goes through composeProfileFigures to see the same numbers arrive on the
 * colour bars. The selection tests build a grid or a few hand-placed points and read back which
 * depths and values middleSelection kept. Many expectations compare doubles exactly, so even
 * reordering the arithmetic in the tested functions can fail them.
 */
#include "FigureTestTable.h"
#include "figures/ContourLevels.h"
#include "figures/MiddleSelection.h"
#include "figures/ProfileFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <variant>

namespace ds {
namespace {

TEST(ContourLevels, OneToThousandGivesTheTwelveKnownLevelsAndTruncatedLabels) {
    // The values come unsorted, and 5 and 700 leave no trace in the result: only the extremes 1
    // and 1000 count. The exponents run from 0 to 3 in eleven equal steps, so the second level is
    // 10^(3/11), about 1.87.
    const std::vector<double> levels = contourLevels({1000, 5, 1, 700}, 12);
    const std::vector<double> expected{1.0,
                                       1.8738174228603839,
                                       3.511191734215131,
                                       6.579332246575679,
                                       12.32846739442066,
                                       23.101297000831593,
                                       43.28761281083057,
                                       81.11308307896869,
                                       151.99110829529332,
                                       284.8035868435799,
                                       533.6699231206308,
                                       1000.0};
    // A wrong count has to stop the test here, because the loop below indexes levels by the
    // expected size.
    ASSERT_EQ(levels.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(levels[k], expected[k]) << "level " << k;
    EXPECT_EQ(contourLabels(levels), (std::vector<std::string>{"1", "1", "3", "6", "12", "23", "43",
                                                               "81", "151", "284", "533", "1000"}));
}

// The colour bars of figures 1 and 2 put a tick at every level and print its truncated label:
// the ticks are distinct, yet where levels lie closer than 1 apart their labels repeat. With a
// smallest value of 1 the second level is 1.87..., so the bar reads "1" at its bottom twice.
TEST(ContourLevels, ColourBarsTickEveryLevelWithItsTruncatedLabelEvenWhenLabelsRepeat) {
    struct Case {
        std::int64_t smallest, largest;
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases = {
        {1, 990, {"1", "1", "3", "6", "12", "22", "43", "80", "150", "282", "528", "989"}},
        {1, 20, {"1", "1", "1", "2", "2", "3", "5", "6", "8", "11", "15", "20"}},
        {2, 998, {"2", "3", "6", "10", "19", "33", "59", "104", "183", "322", "567", "997"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smallest);
        const TableColumns table = test::gridTable(60, 300, [&](int row, int column) {
            // One cell holds the smallest value, one the largest, and the rest the midpoint, for
            // example 495 for 1 and 990. The extremes of the table are therefore exactly those of
            // the case, and they alone decide the levels.
            return row == 0 && column == 0   ? c.smallest
                   : row == 9 && column == 9 ? c.largest
                                             : (c.smallest + c.largest) / 2;
        });
        SurveyRecord record;
        record.maX = 60;
        record.maY = 300;
        const std::vector<plot::Figure> figures = composeProfileFigures(table, record);
        ASSERT_EQ(figures.size(), 4u);
        // Worked out from the same column the figures were composed from, so the ticks can be
        // compared exactly, without a tolerance.
        const std::vector<double> levels = contourLevels(table.Res, 12);
        // With greater_equal, adjacent_find stops at the first pair whose left level is not below
        // its right one. Reaching the end means the levels strictly increase.
        EXPECT_TRUE(std::adjacent_find(levels.begin(), levels.end(), std::greater_equal<>()) ==
                    levels.end())
            << "every tick stands at a level of its own";
        for (const int n : {0, 1, 2}) {
            SCOPED_TRACE(n + 1);
            // std::get throws if the figure holds another kind of axes, so this line also checks
            // that the first three figures are two-dimensional.
            const auto& axes = std::get<plot::Axes2D>(figures[n].axes);
            if (n == 2) {
                EXPECT_FALSE(axes.colourBar) << "the curve has no colour bar";
                continue;
            }
            ASSERT_TRUE(axes.colourBar);
            EXPECT_EQ(axes.colourBar->ticks, levels);
            EXPECT_EQ(axes.colourBar->labels, c.labels);
        }
    }
}

TEST(ContourLevels, EndsAreTheExtremesAndLabelsTruncateNeverRound) {
    struct Case {
        std::vector<std::int64_t> res;
        int ncolours;
        double first;
        std::string firstLabel;
        std::string lastLabel;
    };
    const std::vector<Case> cases{
        // 10^log10(998) comes out just below 998, and the label follows the computed level.
        {{1, 998}, 12, 1.0, "1", "997"},
        {{200, 1000}, 12, 200.0, "200", "1000"},
        {{100, 999, 150}, 5, 100.0, "100", "999"},
        {{3, 7}, 2, 3.0, "3", "7"},
    };
    for (const Case& c : cases) {
        const auto levels = contourLevels(c.res, c.ncolours);
        ASSERT_EQ(levels.size(), static_cast<std::size_t>(c.ncolours));
        // This comparison tolerates a few units in the last place, but the label check further
        // down does not: a first level a hair below 200 would pass here and then read "199".
        EXPECT_DOUBLE_EQ(levels.front(), c.first);
        for (std::size_t k = 1; k < levels.size(); ++k)
            EXPECT_GT(levels[k], levels[k - 1]);
        const auto labels = contourLabels(levels);
        EXPECT_EQ(labels.front(), c.firstLabel);
        EXPECT_EQ(labels.back(), c.lastLabel);
    }
    // Shows why the label is "997": the computed top level misses 998 by about 2e-13, and
    // truncation drops the whole fraction.
    EXPECT_EQ(contourLevels({1, 998}, 12).back(), 997.9999999999998);
    EXPECT_EQ(contourLabels({0.999, 1.5, 2.9999, 41.99}),
              (std::vector<std::string>{"0", "1", "2", "41"}));
    // Beyond the range of a 64-bit whole number the label still gives the level's digits.
    EXPECT_EQ(contourLabels({9223372036854775807.0, 1e19, 12345678901234567890.0}),
              (std::vector<std::string>{"9223372036854775808", "10000000000000000000",
                                        "12345678901234567168"}));
    // Truncating -0.5 towards zero yields a negative zero, whose sign must not reach the label.
    EXPECT_EQ(contourLabels({-0.5}), (std::vector<std::string>{"0"}));
    const auto extreme = contourLabels(contourLevels({1, INT64_MAX}, 12));
    EXPECT_EQ(extreme.front(), "1");
    // Only the length and the first digit are pinned: near 9.2e18 the rounding in log10 and pow
    // may change the lower digits.
    EXPECT_EQ(extreme.back().size(), 19u) << extreme.back();
    EXPECT_EQ(extreme.back().front(), '9') << extreme.back();
    EXPECT_THROW(contourLevels({}, 12), std::invalid_argument);
    // The first and last level stand at the two extremes, so a single level cannot serve both.
    EXPECT_THROW(contourLevels({1, 5}, 1), std::invalid_argument);
}

TEST(ContourLevels, TheTopLevelIsPinnedToTheLargestValue) {
    // For 1 to 8, eleven steps of log10(8) / 11 overshoot log10(8): only a top exponent set to
    // exactly log10(8) gives 10^log10(8), which lies just below 8 and is labelled 7.
    const double hi = std::log10(8.0);
    // Rebuilds the top level as plain stepping would reach it, for comparison with the pinned one.
    const double unpinned = std::pow(10.0, 11.0 * (hi / 11.0));
    // The test depends on the rounding of the maths library. Should both ways give the same
    // double, the expectations below would prove nothing, so it stops here.
    ASSERT_NE(unpinned, std::pow(10.0, hi)) << "the case no longer tells the two apart";
    const auto levels = contourLevels({1, 2, 3, 4, 5, 6, 7, 8}, 12);
    ASSERT_EQ(levels.size(), 12u);
    EXPECT_EQ(levels.back(), std::pow(10.0, hi));
    EXPECT_EQ(levels.back(), 7.999999999999999);
    EXPECT_EQ(contourLabels(levels).back(), "7");
}

std::vector<double> distinct(const std::vector<double>& xs) {
    // Keeps the first occurrence of each value in its original order. Equality is exact, so two
    // neighbouring doubles count as different, which the strict bounds test relies on.
    std::vector<double> out;
    for (const double x : xs)
        if (std::find(out.begin(), out.end(), x) == out.end())
            out.push_back(x);
    return out;
}

TEST(MiddleSelection, SensorRangeSixtyTakesThreeMiddlePositionsPerDepthInTableOrder) {
    // Each value encodes its cell, so a selected value tells where it came from: row 2, column 5
    // holds 206.
    const TableColumns table =
        test::gridTable(60, 300, [](int row, int column) { return 100 * row + column + 1; });
    const MiddleSelection selection = middleSelection(table, 60, 1, 10);
    ASSERT_EQ(selection.depths.size(), 30u);
    ASSERT_EQ(selection.values.size(), 30u);
    for (int row = 0; row < 10; ++row)
        for (int k = 0; k < 3; ++k) {
            // The selection is flat, three points per row in table order: row 2 with k = 1 is
            // entry 7, at depth 61.
            const std::size_t i = static_cast<std::size_t>(3 * row + k);
            EXPECT_EQ(selection.depths[i], 1.0 + 30.0 * row);
            EXPECT_EQ(selection.values[i], 100.0 * row + (4 + k) + 1); // columns 4, 5, 6
        }
}

TEST(MiddleSelection, EveryRangeFromTwoUpTakesTheFifthSixthAndSeventhPositions) {
    for (std::int64_t maX = 2; maX <= 400; ++maX) {
        // Every row holds 1, 2, 3 and so on, so a value is its own position counted from one and
        // each depth must contribute 5, 6, 7.
        const TableColumns table =
            test::gridTable(maX, 300, [](int, int column) { return column + 1; });
        const MiddleSelection selection = middleSelection(table, maX, 1, 10);
        ASSERT_EQ(selection.values.size(), 30u) << "Sensor Range " << maX;
        for (std::size_t i = 0; i < selection.values.size(); ++i)
            ASSERT_EQ(selection.values[i], 5.0 + static_cast<double>(i % 3))
                << "Sensor Range " << maX << ", point " << i;
    }
}

TEST(MiddleSelection, RangeOfOneOrBelowSelectsNothing) {
    for (const std::int64_t maX : {1, 0, -1, -5, -60, -1000}) {
        // Only the table is laid out for 2 when the range is 1; middleSelection still receives 1,
        // the case under test.
        const TableColumns table =
            test::gridTable(maX == 1 ? 2 : maX, 300, [](int, int column) { return column + 1; });
        const MiddleSelection selection = middleSelection(table, maX, 1, 10);
        EXPECT_TRUE(selection.depths.empty()) << "Sensor Range " << maX;
        EXPECT_TRUE(selection.values.empty()) << "Sensor Range " << maX;
    }
}

TEST(MiddleSelection, ExtremeRangesAreWorkedOutInDoubles) {
    struct Case {
        std::int64_t maX;
        double inside;  // a position the window must hold
        double outside; // and one it must not
    };
    // In 64-bit integers most + 1 and least - 1 would both overflow, so the middle and the width
    // of the window have to be computed in doubles.
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
    const std::vector<Case> cases{
        // midX about 4.6e18, deltaXX about 9.2e17.
        {most, 4.6e18, -4.6e18},
        // deltaXX negative: nothing at all, not even around midX.
        {least, 1e30, -4.6e18},
        {60, 30.5, 18.7},
    };
    for (const Case& c : cases) {
        TableColumns table;
        // The position goes into the depth column as well, so the depths that come back name the
        // positions that passed. All five columns grow together to keep their lengths equal.
        for (const double x : {c.inside, c.outside}) {
            table.horizontal.push_back(x);
            table.vertical.push_back(x);
            table.Res.push_back(1);
            table.Latitude.push_back(0);
            table.Longitude.push_back(0);
        }
        const MiddleSelection selection = middleSelection(table, c.maX, 1, 10);
        // A negative width puts the lower bound above the upper one, so here neither probe may
        // pass, not even the one listed as inside.
        if (c.maX == least) {
            EXPECT_TRUE(selection.depths.empty()) << "Sensor Range " << c.maX;
        } else {
            EXPECT_EQ(selection.depths, std::vector<double>{c.inside}) << "Sensor Range " << c.maX;
        }
    }
}

TEST(MiddleSelection, BoundsAreStrict) {
    // maX 61: deltaXX 6, midX 31, window 23.8 < x < 38.2 exactly at these doubles.
    const double lower = 31.0 - 1.2 * 6.0;
    // 1.2 times 6 is 7.2, the reach on either side of 31. With 1 and 10 passed below, the 6 equals
    // (61 - 1) / 10 and the 31 equals (61 + 1) / 2.
    const double upper = 31.0 + 1.2 * 6.0;
    TableColumns table;
    for (const double x :
         {lower, std::nextafter(lower, 100.0), 31.0, std::nextafter(upper, 0.0), upper}) {
        table.horizontal.push_back(x);
        table.vertical.push_back(x);
        table.Res.push_back(1);
        table.Latitude.push_back(0);
        table.Longitude.push_back(0);
    }
    // Of the five points, the two exactly on the bounds must drop out while their nearest inner
    // neighbours stay. A comparison with <= in place of < would let the bounds through.
    const MiddleSelection selection = middleSelection(table, 61, 1, 10);
    EXPECT_EQ(distinct(selection.depths), (std::vector<double>{std::nextafter(lower, 100.0), 31.0,
                                                               std::nextafter(upper, 0.0)}));
}

} // namespace
} // namespace ds
