/*
 * Checks that text becomes a whole or decimal number, or else a ParseError that tells malformed
 * text from a value too large to hold. The parsers return a variant, so the table tests first
 * assert which alternative it holds and then compare the content. The last test switches the
 * process to a locale with a decimal comma and expects the same reading, then puts the old locale
 * back before it judges the results.
 */
#include "core/NumberParse.h"
#include "support/TempDir.h"

#include <clocale>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

using ds::ParseError;

TEST(ParseWholeNumber, AcceptsSignsZerosAndSurroundingSpace) {
    // The two long values are the exact ends of the 64-bit range. A leading zero does not mean
    // octal: "0300" is 300, not 192.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"300", 300},
        {"+300", 300},
        {"0300", 300},
        {"  300\t", 300},
        {"-10", -10},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"0", 0},
    };
    for (const auto& [text, value] : cases) {
        const auto parsed = ds::parseWholeNumber(text);
        // std::get throws when the variant holds the other alternative, so the type is asserted
        // first.
        ASSERT_TRUE(std::holds_alternative<std::int64_t>(parsed)) << text;
        EXPECT_EQ(std::get<std::int64_t>(parsed), value) << text;
    }
}

TEST(ParseWholeNumber, RefusesWhatIsNotAWholeNumber) {
    // OutOfRange is kept for well-formed digits that do not fit: 9223372036854775808 is one more
    // than INT64_MAX. Digits with anything foreign among or after them are NotANumber.
    const std::pair<const char*, ParseError> cases[] = {
        {"", ParseError::NotANumber},
        {"   ", ParseError::NotANumber},
        {"300m", ParseError::NotANumber},
        {"12,5", ParseError::NotANumber},
        {"1_000", ParseError::NotANumber},
        {"3 00", ParseError::NotANumber},
        {"12.0", ParseError::NotANumber},
        {"+", ParseError::NotANumber},
        {"--1", ParseError::NotANumber},
        {"inf", ParseError::NotANumber},
        {"9223372036854775808", ParseError::OutOfRange},
        {"-9223372036854775809", ParseError::OutOfRange},
        {"99999999999999999999999", ParseError::OutOfRange},
    };
    for (const auto& [text, error] : cases) {
        const auto parsed = ds::parseWholeNumber(text);
        ASSERT_TRUE(std::holds_alternative<ParseError>(parsed)) << text;
        EXPECT_EQ(std::get<ParseError>(parsed), error) << text;
    }
}

TEST(ParseDecimalNumber, AcceptsEveryDecimalForm) {
    // The results are compared exactly, so parsing must give the same double as the compiler does
    // for the literal. A value too small to represent, 1e-400, is accepted as zero.
    const std::pair<const char*, double> cases[] = {
        {"12.9", 12.9},   {"13", 13.0},    {"-7.25", -7.25},
        {".5", 0.5},      {"5.", 5.0},     {"1e1", 10.0},
        {" 12.5 ", 12.5}, {"+1E-2", 0.01}, {"12.9182490", 12.918249},
        {"1e-400", 0.0},
    };
    for (const auto& [text, value] : cases) {
        const auto parsed = ds::parseDecimalNumber(text);
        ASSERT_TRUE(std::holds_alternative<double>(parsed)) << text;
        EXPECT_EQ(std::get<double>(parsed), value) << text;
    }
}

TEST(ParseDecimalNumber, RefusesWhatIsNotADecimalNumber) {
    // The C function strtod would take inf, nan and 0x10, so these rows pin a narrower grammar.
    // Unlike 1e-400, the overflowing 1e400 is an error.
    const std::pair<const char*, ParseError> cases[] = {
        {"", ParseError::NotANumber},      {"inf", ParseError::NotANumber},
        {"nan", ParseError::NotANumber},   {"12,5", ParseError::NotANumber},
        {"1_000", ParseError::NotANumber}, {".", ParseError::NotANumber},
        {"1e", ParseError::NotANumber},    {"0x10", ParseError::NotANumber},
        {"12.5N", ParseError::NotANumber}, {"1e400", ParseError::OutOfRange},
    };
    for (const auto& [text, error] : cases) {
        const auto parsed = ds::parseDecimalNumber(text);
        ASSERT_TRUE(std::holds_alternative<ParseError>(parsed)) << text;
        EXPECT_EQ(std::get<ParseError>(parsed), error) << text;
    }
}

TEST(ParseDecimalNumber, IgnoresTheUsersLocale) {
    // The toolkit adopts the user's locale; a comma locale must not change how "12.5" reads.
    // The locale is compiled into a folder of the test's own, so no system setup is needed.
    ds::test::TempDir dir;
    const std::string compile = "localedef -i de_DE -f UTF-8 " + dir.path().string() +
                                "/de_DE.UTF-8 >/dev/null 2>&1";
    ASSERT_EQ(std::system(compile.c_str()), 0) << "localedef (package locales) is needed";
    // The C library looks for compiled locales under LOCPATH, so it must be set before setlocale
    // asks for this one.
    setenv("LOCPATH", dir.path().c_str(), 1);
    // The name is copied into a string because a later setlocale call may overwrite the buffer it
    // returns.
    const std::string saved = setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    ASSERT_EQ(std::string(localeconv()->decimal_point), ","); // the trap is really set
    const auto parsed = ds::parseDecimalNumber("12.5");
    const auto comma = ds::parseDecimalNumber("12,5");
    // The locale is process-wide and a failed ASSERT leaves the test at once, so it is restored
    // before the results are judged.
    setlocale(LC_NUMERIC, saved.c_str());
    unsetenv("LOCPATH");
    ASSERT_TRUE(std::holds_alternative<double>(parsed));
    EXPECT_EQ(std::get<double>(parsed), 12.5);
    EXPECT_TRUE(std::holds_alternative<ParseError>(comma));
}

} // namespace
