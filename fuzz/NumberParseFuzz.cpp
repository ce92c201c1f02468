// The whole- and decimal-number readers of the form's entries. Whatever they accept must be what
// a reader of the same text would take, and the table's number text must read back unchanged.
#include "FuzzCheck.h"
#include "core/CommandFailure.h"
#include "core/NumberParse.h"
#include "core/NumberText.h"
#include "core/SurveyRecord.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The form's entry readers take what the number readers take, and refuse the rest with a line
// naming the entry.
template <typename T, typename Read>
void checkEntry(const ds::Parsed<T>& parsed, Read read, const char* caption) {
    try {
        const T value = read();
        FUZZ_CHECK(std::holds_alternative<T>(parsed));
        FUZZ_CHECK(std::memcmp(&value, &std::get<T>(parsed), sizeof value) == 0);
    } catch (const ds::CommandFailure& failure) {
        FUZZ_CHECK(std::holds_alternative<ds::ParseError>(parsed));
        FUZZ_CHECK(std::string_view(failure.what()).starts_with(caption));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const auto whole = ds::parseWholeNumber(text);
    if (const auto* value = std::get_if<std::int64_t>(&whole)) {
        // Its own text reads back to the same value, and so does the decimal reader.
        const auto again = ds::parseWholeNumber(ds::numberText(*value));
        FUZZ_CHECK(std::holds_alternative<std::int64_t>(again) &&
                   std::get<std::int64_t>(again) == *value);
        const auto asDecimal = ds::parseDecimalNumber(text);
        FUZZ_CHECK(std::holds_alternative<double>(asDecimal) &&
                   std::get<double>(asDecimal) == static_cast<double>(*value));
    }

    const auto decimal = ds::parseDecimalNumber(text);
    if (const auto* value = std::get_if<double>(&decimal)) {
        FUZZ_CHECK(std::isfinite(*value));
        // The number text written to the table reads back to the very same double (the sign of
        // a zero included).
        const std::string written = ds::numberText(*value);
        const auto again = ds::parseDecimalNumber(written);
        FUZZ_CHECK(std::holds_alternative<double>(again));
        const double back = std::get<double>(again);
        FUZZ_CHECK(std::memcmp(&back, value, sizeof back) == 0);
        // Rounding for the listing keeps finite values finite.
        FUZZ_CHECK(std::isfinite(ds::roundToThreeDecimals(*value)));
    }

    checkEntry(
        whole, [&] { return ds::readWholeEntry(text, "Depth Range"); }, "Depth Range");
    checkEntry(
        decimal, [&] { return ds::readDecimalEntry(text, "Latitude"); }, "Latitude");
    return 0;
}
