/*
 * Each decoder checks the length first, then turns the raw bytes into a number or text; all but
 * the UUID one reinterpret the unsigned result of bigEndian. A wrong length yields 0 or an empty
 * string and no error, so a caller cannot tell a malformed number from a real zero.
 */
#include "platform/postgres/PgBinary.h"

#include <bit>
#include <chrono>

namespace ds::pg {
namespace {

// The cast to unsigned char matters: 0xff in a signed char would widen to -1 and set all the
// higher bits.
std::uint64_t bigEndian(std::string_view value) {
    std::uint64_t number = 0;
    for (const char c : value)
        number = (number << 8) | static_cast<unsigned char>(c);
    return number;
}

} // namespace

std::int64_t binaryInteger(std::string_view value) {
    switch (value.size()) {
    case 2:
        // Narrowing before widening restores the sign: ff fe is 65534 unsigned, but -2 as int16.
        return static_cast<std::int16_t>(bigEndian(value));
    case 4:
        return static_cast<std::int32_t>(bigEndian(value));
    case 8:
        return static_cast<std::int64_t>(bigEndian(value));
    default:
        return 0;
    }
}

double binaryDouble(std::string_view value) {
    return value.size() == 8 ? std::bit_cast<double>(bigEndian(value)) : 0.0;
}

std::string binaryUuid(std::string_view value) {
    if (value.size() != 16)
        return {};
    static constexpr char kHex[] = "0123456789abcdef";
    // Written in place: a listing makes one per survey.
    std::string text(36, '-');
    std::size_t at = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        // Steps over a hyphen already in the text: after byte 3, `at` goes from 8 to 9.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            ++at;
        const auto byte = static_cast<unsigned char>(value[i]);
        text[at++] = kHex[byte >> 4];
        text[at++] = kHex[byte & 0xf];
    }
    return text;
}

std::string binaryTimestampUtc(std::string_view value) {
    if (value.size() != 8)
        return {};
    using namespace std::chrono;
    constexpr sys_days kEpoch = year(2000) / January / 1;
    // floor rounds down before 2000 too, where a truncating cast would not: -1 microsecond gives
    // 1999-12-31T23:59:59Z.
    const sys_seconds when =
        kEpoch + floor<seconds>(microseconds(static_cast<std::int64_t>(bigEndian(value))));
    const sys_days day = floor<days>(when);
    const year_month_day date(day);
    const hh_mm_ss<seconds> time(when - day);
    // Digits by hand: a listing formats one per survey, and printf's format parsing costs more
    // than the rest of the row.
    std::string text = "0000-00-00T00:00:00Z";
    const auto put = [&text](std::size_t at, std::size_t width, long long number) {
        // Fills from the last digit back, so short numbers keep their leading zeros: 7 in width 2
        // gives 07.
        for (std::size_t i = at + width; i-- > at; number /= 10)
            text[i] = static_cast<char>('0' + number % 10);
    };
    put(0, 4, int(date.year()));
    put(5, 2, unsigned(date.month()));
    put(8, 2, unsigned(date.day()));
    put(11, 2, time.hours().count());
    put(14, 2, time.minutes().count());
    put(17, 2, time.seconds().count());
    return text;
}

} // namespace ds::pg
