#include "platform/pdf/ScriptSupport.h"

#include <array>
#include <utility>

namespace ds {
namespace {

// Blocks that need shaping or right-to-left ordering, and format characters that steer them.
constexpr std::array<std::pair<char32_t, char32_t>, 16> kNeedShaping = {{
    {0x0590, 0x08FF}, // Hebrew, Arabic, Syriac, Thaana, N'Ko, Samaritan, Mandaic
    {0x0900, 0x0DFF}, // Devanagari to Sinhala
    {0x0E00, 0x0FFF}, // Thai, Lao, Tibetan
    {0x1000, 0x109F}, // Myanmar
    {0x1100, 0x11FF}, // Hangul Jamo (conjoining)
    {0x1700, 0x18AF}, // Philippine scripts, Khmer, Mongolian
    {0x1900, 0x1CFF}, // Limbu to Vedic extensions
    {0x200B, 0x200F}, // zero-width and direction marks
    {0x202A, 0x202E}, // bidirectional embeddings
    {0x2060, 0x206F}, // invisible operators, isolates
    {0xA800, 0xA8FF}, // Syloti Nagri to Devanagari Extended
    {0xA900, 0xABFF}, // Kayah Li to Meetei Mayek
    {0xD800, 0xDFFF}, // surrogates
    {0xFB1D, 0xFDFF}, // Hebrew and Arabic presentation forms
    {0xFE70, 0xFEFF}, // Arabic presentation forms B, byte order mark
    {0xFFF0, 0xFFFF}, // specials, the replacement character included
}};

} // namespace

bool drawableWithoutShaping(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0xFFFF)
        return false;
    for (const auto& [first, last] : kNeedShaping)
        if (c >= first && c <= last)
            return false;
    return true;
}

} // namespace ds
