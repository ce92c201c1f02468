/*
 * Checks the numeric steps behind a filled contour figure: triangulating scattered points, masking
 * flat triangles at the border, cutting triangles into bands between levels, and choosing colours
 * and axis ticks. A Triangulation is the shared data: point coordinates, triangles as index
 * triples, and a mask with one flag per triangle where a test sets it. Meshes come from
 * delaunayTriangulation, or are written out by hand where a test needs a particular arrangement of
 * neighbours. Areas are the main check on geometry, since pieces without overlap or gap must add
 * up to the area they were cut from.
 */
#include "platform/plot/ColourMap.h"
#include "platform/plot/FilledContour.h"
#include "platform/plot/FlatTriangleMask.h"
#include "platform/plot/NiceTicks.h"
#include "platform/plot/Triangulation.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

namespace ds::plot {
namespace {

// Points go in row by row, so point (i, j) has index j * nx + i: with nx = 10, point (3, 2) is
// number 23.
Triangulation grid(int nx, int ny, double sx = 1.0, double sy = 1.0) {
    std::vector<double> x;
    std::vector<double> y;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            x.push_back(i * sx);
            y.push_back(j * sy);
        }
    return delaunayTriangulation(x, y);
}

// Half the cross product of the two edges leaving the first corner, so the sign carries the turn:
// (0,0), (1,0), (0,1) gives +0.5, and swapping the last two gives -0.5. Taking the absolute value
// would make the counter-clockwise check below meaningless.
double triangleArea(const Triangulation& t, std::size_t k) {
    const auto& v = t.triangles[k];
    return 0.5 * ((t.x[v[1]] - t.x[v[0]]) * (t.y[v[2]] - t.y[v[0]]) -
                  (t.x[v[2]] - t.x[v[0]]) * (t.y[v[1]] - t.y[v[0]]));
}

TEST(Triangulation, RegularGridIsCoveredOnceByCounterClockwiseTriangles) {
    struct Case {
        int nx, ny;
        double sx, sy;
    };
    for (const Case c : {Case{10, 10, 1.0, 1.0}, Case{10, 10, 5.9, 30.0}, Case{4, 7, 0.2, 0.01}}) {
        const Triangulation t = grid(c.nx, c.ny, c.sx, c.sy);
        // Two triangles per cell: 10 by 10 points make 9 * 9 cells, hence 162 triangles.
        EXPECT_EQ(t.triangles.size(), static_cast<std::size_t>(2 * (c.nx - 1) * (c.ny - 1)));
        double total = 0.0;
        for (std::size_t k = 0; k < t.triangles.size(); ++k) {
            EXPECT_GT(triangleArea(t, k), 0.0);
            total += triangleArea(t, k);
        }
        // With all areas positive, an overlap would push the sum above the rectangle's area and a
        // gap would pull it below.
        EXPECT_NEAR(total, (c.nx - 1) * c.sx * (c.ny - 1) * c.sy, 1e-9 * total);
        // Every inner edge is shared by exactly two triangles.
        const auto neighbours = t.neighbours();
        // A negative neighbour index marks an edge with no triangle beyond it. A 10 by 10 grid has
        // 9 such edges on each side, 36 in all.
        int border = 0;
        for (const auto& n : neighbours)
            for (const int k : n)
                border += k < 0;
        EXPECT_EQ(border, 2 * (c.nx - 1) + 2 * (c.ny - 1));
    }
}

// Point sets that span no area give a runtime_error; coordinate lists of different lengths give an
// invalid_argument.
TEST(Triangulation, DegeneratePointSetsAreRefused) {
    const std::vector<std::pair<std::vector<double>, std::vector<double>>> cases{
        {{}, {}},
        {{1, 2}, {1, 2}},
        {{0, 1, 2, 3, 4}, {0, 2, 4, 6, 8}}, // one line
        {{3, 3, 3, 3}, {1, 2, 3, 4}},       // one vertical line
        {{1, 1, 1}, {2, 2, 2}},             // one point
    };
    for (const auto& [x, y] : cases)
        EXPECT_THROW(delaunayTriangulation(x, y), std::runtime_error) << x.size() << " points";
    EXPECT_THROW(delaunayTriangulation({0, 1, 0}, {0, 0}), std::invalid_argument);
}

// Two slivers stacked on the bottom edge of a square: the outer one is on the border from the
// start, the inner one only once the outer one is gone.
Triangulation stackedSlivers() {
    Triangulation t;
    //        A    B    C    D    E (below AB)  F (just above AB)
    t.x = {0.0, 1.0, 1.0, 0.0, 0.5, 0.5};
    t.y = {0.0, 0.0, 1.0, 1.0, -0.02, 0.03};
    // The first two triangles share edge A-B, so masking the first puts the second on the border.
    // Scaled to unit extent, their ratios are about 0.0015 and 0.0035, and the test's thresholds
    // 0.1, 0.0025 and 0.001 fall above, between and below them.
    t.triangles = {{0, 4, 1}, {0, 1, 5}, {0, 5, 3}, {5, 1, 2}, {5, 2, 3}};
    return t;
}

// Flat triangles in the middle (the centre one and two of its ring), fat ones on the border.
Triangulation innerSliver() {
    Triangulation t;
    //        P    Q    R    S    T    U
    t.x = {0.0, 2.0, 1.0, 0.8, 1.2, 1.0};
    t.y = {0.0, 0.0, 1.8, 0.55, 0.55, 0.57};
    // The outer edges P-Q, Q-R and R-P belong to the first, third and fifth triangles. Peeling can
    // start only there, so the flat centre stays while those three are fat enough.
    t.triangles = {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}, {2, 0, 3}, {2, 3, 5}, {3, 4, 5}};
    return t;
}

TEST(FlatTriangleMask, PeelsFromTheBorderInwardsAndNeverMakesAHole) {
    struct Case {
        const char* name;
        Triangulation mesh;
        double ratio;
        std::vector<bool> expected;
    };
    // The ratio of inscribed to circumscribed radius is at most 0.5, so at 0.9 each triangle
    // counts as flat and the border moves inwards until none is left.
    const std::vector<Case> cases{
        {"stacked slivers", stackedSlivers(), 0.1, {true, true, false, false, false}},
        {"stacked slivers, only the outer below",
         stackedSlivers(),
         0.0025,
         {true, false, false, false, false}},
        {"stacked slivers, lenient ratio",
         stackedSlivers(),
         0.001,
         {false, false, false, false, false}},
        {"inner sliver", innerSliver(), 0.1, {false, false, false, false, false, false, false}},
        {"inner sliver, strict ratio",
         innerSliver(),
         0.9,
         {true, true, true, true, true, true, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(flatTriangleMask(c.mesh, c.ratio), c.expected) << c.name;
}

TEST(FlatTriangleMask, RatiosAreMeasuredOnPointsScaledToUnitExtent) {
    // In raw units every triangle of this grid is a sliver (ratio about 0.02); scaled to unit
    // extent they are right isosceles triangles with a ratio of sqrt(2) - 1.
    const Triangulation t = grid(10, 10, 50.0, 1.0);
    for (const double r : circleRatios(t))
        EXPECT_NEAR(r, std::sqrt(2.0) - 1.0, 1e-9);
    // The threshold lies between the raw ratio of about 0.02 and the scaled one of about 0.414, so
    // measuring in raw units would mask triangles here.
    const auto mask = flatTriangleMask(t, 0.1);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), true), 0);
}

TEST(ContourBands, SplitsOneTriangleAtTheLevels) {
    Triangulation t;
    t.x = {0, 1, 0};
    t.y = {0, 0, 1};
    t.triangles = {{0, 1, 2}};
    // The value at each corner equals its x, so level 0.5 cuts along x = 0.5. The corner beyond
    // has legs of 0.5 and area 0.125, which leaves 0.375 of the triangle's 0.5.
    const auto bands = contourBands(t, {0.0, 1.0, 0.0}, {0.0, 0.5, 1.0});
    std::map<int, double> area;
    for (const auto& b : bands)
        area[b.band] += polygonArea(b.points);
    EXPECT_NEAR(area[0], 0.375, 1e-12);
    EXPECT_NEAR(area[1], 0.125, 1e-12);
}

TEST(ContourBands, EveryTriangleIsSharedOutExactlyAmongTheBands) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> coordinate(0.0, 100.0);
    // Log-uniform, partly outside the levels at both ends.
    std::uniform_real_distribution<double> exponent(-0.3, 3.2);
    std::vector<double> x, y, v;
    for (int i = 0; i < 80; ++i) {
        x.push_back(coordinate(random));
        y.push_back(coordinate(random));
        // Values run from about 0.5 to about 1585, while the levels below span 1 to 1000.
        v.push_back(std::pow(10.0, exponent(random)));
    }
    Triangulation t = delaunayTriangulation(x, y);
    t.mask.assign(t.triangles.size(), false);
    t.mask[0] = t.mask[5] = true;
    std::vector<double> levels;
    for (int k = 0; k < 12; ++k)
        levels.push_back(std::pow(10.0, 3.0 * k / 11.0));

    const auto bands = contourBands(t, v, levels);
    double unmasked = 0.0;
    for (std::size_t k = 0; k < t.triangles.size(); ++k)
        if (!t.mask[k])
            unmasked += triangleArea(t, k);
    double banded = 0.0;
    std::set<int> seen;
    for (const auto& b : bands) {
        banded += polygonArea(b.points);
        seen.insert(b.band);
        EXPECT_GE(b.band, 0);
        EXPECT_LT(b.band, 11);
    }
    // Equality also means that parts below the first level or above the last are kept, in bands 0
    // to 10, and that masked triangles add nothing.
    EXPECT_NEAR(banded, unmasked, 1e-9 * unmasked);
    EXPECT_EQ(seen.size(), 11u);
    // Levels must rise strictly, and there must be one value per point.
    EXPECT_THROW(contourBands(t, v, {5.0, 5.0, 6.0}), std::invalid_argument);
    EXPECT_THROW(contourBands(t, {1.0, 2.0}, levels), std::invalid_argument);
}

TEST(ColourMaps, KnownColoursAndLogNormalisation) {
    struct Case {
        const char* map;
        double t;
        Rgb expected;
    };
    const std::vector<Case> cases{
        {"jet", 0.0, {0, 0, 128}},    {"jet", 0.125, {0, 0, 255}}, {"jet", 0.35, {0, 230, 247}},
        {"jet", 0.64, {239, 255, 8}}, {"jet", 0.89, {255, 19, 0}}, {"jet", 1.0, {128, 0, 0}},
        {"jet", -3.0, {0, 0, 128}},   {"jet", 7.0, {128, 0, 0}},   {"prism", 0.0, {255, 0, 0}},
    };
    for (const Case& c : cases) {
        // Positions outside 0 to 1 take the end colours: -3 gives the colour of 0, and 7 that of
        // 1.
        const Rgb got = ColourMap::named(c.map).at(c.t);
        EXPECT_NEAR(got.r, c.expected.r, 1) << c.map << " at " << c.t;
        EXPECT_NEAR(got.g, c.expected.g, 1) << c.map << " at " << c.t;
        EXPECT_NEAR(got.b, c.expected.b, 1) << c.map << " at " << c.t;
    }
    // prism repeats: the same colour comes back every 2 / 20.9 of the range.
    EXPECT_EQ(ColourMap::named("prism").at(0.1), ColourMap::named("prism").at(0.1 + 2.0 / 20.9));
    EXPECT_THROW(ColourMap::named("viridis"), std::invalid_argument);

    // The midpoint is a matter of ratios: 40 is 20 times 2, and 800 is 20 times 40.
    const LogNorm norm(2.0, 800.0);
    EXPECT_DOUBLE_EQ(norm(2.0), 0.0);
    EXPECT_DOUBLE_EQ(norm(800.0), 1.0);
    EXPECT_DOUBLE_EQ(norm(40.0), 0.5);
    EXPECT_THROW(LogNorm(0.0, 10.0), std::invalid_argument);
    EXPECT_THROW(LogNorm(5.0, 5.0), std::invalid_argument);
}

TEST(NiceTicks, AsManyRoundTicksAsFitTheTarget) {
    struct Case {
        double low, high;
        std::vector<double> expected;
    };
    // Ticks are multiples of a round step, ends included: 1 to 54.1 takes step 10 and gets five.
    // An empty or reversed range gets none.
    const std::vector<Case> cases{
        // The axes of the default profile's three-dimensional view.
        {1.0, 54.1, {10, 20, 30, 40, 50}},
        {1.0, 271.0, {50, 100, 150, 200, 250}},
        {4.0, 957.0, {200, 400, 600, 800}},
        {0.1, 1.0, {0.2, 0.4, 0.6, 0.8, 1.0}},
        {-1.0, 1.0, {-1.0, -0.5, 0.0, 0.5, 1.0}},
        {100000, 183300, {100000, 120000, 140000, 160000, 180000}},
        {0.0, 2.5, {0.0, 0.5, 1.0, 1.5, 2.0, 2.5}},
        {3.0, 3.0, {}},
        {5.0, 1.0, {}},
    };
    for (const Case& c : cases) {
        const std::vector<double> ticks = niceTicks(c.low, c.high);
        ASSERT_EQ(ticks.size(), c.expected.size()) << c.low << " .. " << c.high;
        for (std::size_t i = 0; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i], c.expected[i], 1e-9 * (c.high - c.low))
                << c.low << " .. " << c.high << ", tick " << i;
    }
    // Far from zero a step of one tick can vanish in rounding; the list still ends.
    const std::vector<double> far = niceTicks(1e20, 1e20 + 16384.0);
    EXPECT_GE(far.size(), 1u);
    EXPECT_LE(far.size(), 6u);
}

} // namespace
} // namespace ds::plot
