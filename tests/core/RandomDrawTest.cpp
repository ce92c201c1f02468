/*
 * Checks the seeded random source for its bounds, repeatability and agreement with the published
 * generator, then the fraction computed from a draw. Fixed seeds make the results the same on each
 * run, so even the spread test cannot fail by chance.
 */
#include "core/RandomDraw.h"

#include "support/Fakes.h"

#include <gtest/gtest.h>
#include <map>

namespace {

TEST(SeededRandomDraw, BothBoundsIncludedAndNothingOutside) {
    ds::SeededRandomDraw random(7);
    std::map<std::int64_t, int> seen;
    for (int i = 0; i < 20000; ++i)
        ++seen[random.between(90, 98)];
    ASSERT_EQ(seen.size(), 9u);
    EXPECT_EQ(seen.begin()->first, 90);
    EXPECT_EQ(seen.rbegin()->first, 98);
    // Nine values share 20000 draws, about 2222 each; the limit is half of that, 1111.
    for (const auto& [value, count] : seen)
        EXPECT_GT(count, 20000 / 9 / 2) << value; // roughly uniform
}

TEST(SeededRandomDraw, SameSeedSameSequenceOtherSeedOtherSequence) {
    ds::SeededRandomDraw a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const auto x = a.between(1, 1000);
        EXPECT_EQ(x, b.between(1, 1000));
        // Equal draws can happen by chance in a range of 1000, so one difference in the hundred
        // rounds is enough.
        differs |= x != c.between(1, 1000);
    }
    EXPECT_TRUE(differs);
}

TEST(SeededRandomDraw, MatchesTheReferenceMersenneTwister) {
    // First output of MT19937-64 seeded with 5489, as published with the algorithm; a range of
    // the full 64 bits returns the raw output.
    ds::SeededRandomDraw random(5489);
    // The expected output is above INT64_MAX, so it comes back as a negative number and the cast
    // restores its unsigned value.
    EXPECT_EQ(static_cast<std::uint64_t>(random.between(INT64_MIN, INT64_MAX)),
              14514284786278117030ULL);
}

TEST(DrawFraction, DividesFirstThenMultiplies) {
    // The order shows in the last digits: 300 * (57 / 100.0) gives 170.99999999999997, whereas 57
    // * 300 / 100.0 would give 171.
    const std::tuple<std::int64_t, std::int64_t, double> cases[] = {
        {57, 300, 170.99999999999997},
        {77, 300, 231.0},
        {90, 300, 270.0},
        {55, 100, 55.00000000000001},
        {57, 100, 56.99999999999999},
        {57, 200, 113.99999999999999},
    };
    for (const auto& [k, range, expected] : cases) {
        auto random = ds::test::ScriptedDraw::always(k);
        EXPECT_EQ(ds::drawFraction(random, 50, 98, range), expected) << k << " of " << range;
    }
}

} // namespace
