/*
 * Checks the text written for numbers against Python's repr(), first over a fixture of bit
 * patterns and then over chosen forms. Doubles must come out in the shortest text that reads back
 * as the same value, while 64-bit integers have no decimal point. The rounding test passes its
 * result through the same text function, so it checks both steps together.
 */
#include "core/NumberText.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Copies the bits instead of converting the number, so 3ff0000000000000 becomes 1.0. A fixture
// line can thus name an exact double without a decimal parser in between.
double fromBits(std::uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Every line of the fixture was written by Python's repr(); our text must match it exactly.
TEST(NumberText, MatchesPythonReprOnFixture) {
    std::ifstream in(DS_SOURCE_DIR "/tests/core/fixtures/number_text.txt");
    ASSERT_TRUE(in);
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string hex, expected;
        fields >> hex >> expected;
        const double value = fromBits(std::stoull(hex, nullptr, 16));
        EXPECT_EQ(ds::numberText(value), expected) << "bits " << hex;
        ++checked;
    }
    // Without a minimum count, an empty or cut-off fixture would pass with nothing compared.
    EXPECT_GT(checked, 2000);
}

TEST(NumberText, KnownForms) {
    // These rows hold both switches to exponent form: 0.0001 stays plain but 1e-5 does not, and
    // 9999999999999998.0 stays plain but 1e16 does not.
    const std::pair<double, const char*> cases[] = {
        {165.0, "165.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e16, "1e+16"},
        {1e-5, "1e-05"},
        {0.0001, "0.0001"},
        {-0.0, "-0.0"},
        {1.5e300, "1.5e+300"},
        {9999999999999998.0, "9999999999999998.0"},
        {200 * (57 / 100.0), "113.99999999999999"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(ds::numberText(value), text);
}

TEST(NumberText, WholeNumbers) {
    EXPECT_EQ(ds::numberText(std::int64_t{157}), "157");
    EXPECT_EQ(ds::numberText(std::int64_t{-42}), "-42");
    EXPECT_EQ(ds::numberText(INT64_MIN), "-9223372036854775808");
}

TEST(NumberText, RoundToThreeDecimalsTiesToEvenOnExactValue) {
    const std::pair<double, const char*> cases[] = {
        {18.700000000000003, "18.7"},
        {12.518248999999997, "12.518"},
        {79.194524, "79.195"},
        {0.0625, "0.062"},   // exact tie goes to even
        {0.1875, "0.188"},   // exact tie goes to even
        {1.0005, "1.0"},     // stored just below the tie
        {-2.0005, "-2.001"}, // stored just beyond the tie
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(ds::numberText(ds::roundToThreeDecimals(value)), text) << value;
}

} // namespace
