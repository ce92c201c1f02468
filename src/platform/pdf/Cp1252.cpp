/*
 * Maps characters to single bytes: ASCII and 0xA0..0xFF keep their value, and the rest are sought
 * in a table.
 */
#include "platform/pdf/Cp1252.h"

#include "platform/pdf/Utf8Text.h"

#include <array>

namespace ds {
namespace {

// Unicode code points of bytes 0x80..0x9F; 0 marks the five bytes the code page leaves unused.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

std::optional<char> cp1252Byte(char32_t c) {
    if (c >= 0x20 && c < 0x7F)
        return static_cast<char>(c);
    if (c >= 0xA0 && c <= 0xFF)
        return static_cast<char>(static_cast<unsigned char>(c));
    // The index is the offset from 0x80: 0x2122 sits at index 25 and gives 0x99. Without the zero
    // test, U+0000 would match the first unused slot and become 0x81.
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] != 0 && kHighControls[i] == c)
            return static_cast<char>(0x80 + i);
    return std::nullopt;
}

std::string toCp1252(std::string_view utf8) {
    std::string bytes;
    // Each decoded character adds one byte, so the input's size is enough.
    bytes.reserve(utf8.size());
    for (const char32_t c : decodeUtf8(utf8))
        bytes += cp1252Byte(c).value_or('?');
    return bytes;
}

} // namespace ds
