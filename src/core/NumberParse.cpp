/*
 * Turns text into a whole or a decimal number, or tells by a ParseError whether it is no number or
 * one out of range. Both parsers trim surrounding blanks and match all that remains against their
 * own syntax, so a number followed by anything else is refused. Neither result depends on the
 * user's locale.
 */
#include "core/NumberParse.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace ds {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Number of leading digits of text.
size_t digitRun(std::string_view text, size_t from) {
    size_t i = from;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i - from;
}

} // namespace

// One sign directly before the digits is allowed; "", "-", "+ 5" and "1.0" are NotANumber.
Parsed<std::int64_t> parseWholeNumber(std::string_view text) {
    auto body = trimmed(text);
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body.empty() || digitRun(body, 0) != body.size())
        return ParseError::NotANumber;

    // Accumulate as a negative value so that INT64_MIN is reachable.
    std::int64_t value = 0;
    for (char c : body) {
        const int digit = c - '0';
        // Tested before the multiplication, since signed overflow is undefined. The division
        // rounds toward zero, which makes the limit exact: after -922337203685477580 a digit 8
        // still fits and gives INT64_MIN, a 9 does not.
        if (value < (INT64_MIN + digit) / 10)
            return ParseError::OutOfRange;
        value = value * 10 - digit;
    }
    if (!negative) {
        // 9223372036854775808 without a minus ends here, as INT64_MIN has no positive counterpart.
        if (value == INT64_MIN)
            return ParseError::OutOfRange;
        value = -value;
    }
    return value;
}

// "5." and ".5" pass, "." and "1e" do not. The inf, nan and hexadecimal forms that strtod would
// take fail the syntax check.
Parsed<double> parseDecimalNumber(std::string_view text) {
    const auto body = trimmed(text);
    size_t i = 0;
    if (i < body.size() && (body[i] == '+' || body[i] == '-'))
        ++i;
    const size_t intDigits = digitRun(body, i);
    i += intDigits;
    size_t fracDigits = 0;
    if (i < body.size() && body[i] == '.') {
        ++i;
        fracDigits = digitRun(body, i);
        i += fracDigits;
    }
    if (intDigits + fracDigits == 0)
        return ParseError::NotANumber;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-'))
            ++i;
        const size_t expDigits = digitRun(body, i);
        if (expDigits == 0)
            return ParseError::NotANumber;
        i += expDigits;
    }
    if (i != body.size())
        return ParseError::NotANumber;

    // The syntax is checked above; strtod does the correctly rounded conversion. The C locale
    // is pinned because the toolkit adopts the user's locale, whose decimal point may be ",".
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    // strtod_l needs a terminating zero, which a view does not promise.
    const std::string copy(body);
    errno = 0;
    const double value = strtod_l(copy.c_str(), nullptr, cLocale);
    // ERANGE may also mean underflow: "1e-999" passes as a value at or near zero, while "1e999" is
    // OutOfRange.
    if (errno == ERANGE && std::isinf(value))
        return ParseError::OutOfRange;
    return value;
}

} // namespace ds
