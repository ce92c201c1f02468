// How every number becomes text in tables, listings, reports and diagnostics: the shortest text
// that reads back to the same double, in the form a Python float's repr() takes.
#pragma once

#include <cstdint>
#include <string>

namespace ds {

// Shortest round-trip text, always with a decimal point or an exponent: "165.0",
// "0.30000000000000004", "1e+16", "1e-05". Fixed notation for decimal exponents -4..15.
std::string numberText(double value);

// Whole numbers in plain decimal digits, "-" when negative.
std::string numberText(std::int64_t value);
inline std::string numberText(int value) {
    return numberText(static_cast<std::int64_t>(value));
}

// The value rounded to three decimals: formatted with exactly three fraction digits (correctly
// rounded from the exact binary value, ties to even) and read back as a double.
double roundToThreeDecimals(double value);

} // namespace ds
