// Reading the numbers an operator types into the form. Strict: text that is not a number of
// the asked kind is a failure, never a silent 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace ds {

enum class ParseError {
    NotANumber, // not of the required form at all
    OutOfRange, // well-formed but beyond what the type holds
};

template <typename T> using Parsed = std::variant<T, ParseError>;

// Optional white space, optional sign, decimal digits, optional white space: "300", "+300",
// " 0300 ". Must fit in a signed 64-bit integer.
Parsed<std::int64_t> parseWholeNumber(std::string_view text);

// Optional white space, optional sign, digits with an optional point (digits on at least one
// side), optional exponent, optional white space: "12.9", "13", "-7.25", ".5", "1e1".
// "inf", "nan", "12,5", "1_000" and values beyond the double range are refused.
Parsed<double> parseDecimalNumber(std::string_view text);

} // namespace ds
