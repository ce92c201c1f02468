/*
 * Decoding walks the bytes with one shared position, which decode moves forward on success and
 * failure alike; that is what ends the loop in decodeUtf8. A failed sequence gives up only its
 * first byte, so decoding resumes at the very next one.
 */
#include "platform/pdf/Utf8Text.h"

namespace ds {
namespace {

// Decodes one character at `pos`; returns false (and consumes one byte) on malformed input.
bool decode(std::string_view s, std::size_t& pos, char32_t& out) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    int extra = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        out = lead;
        ++pos;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, c = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return false;
    }
    // The last continuation byte would stand at pos + extra, so a character cut off by the end
    // fails before it is read.
    if (pos + extra >= s.size()) {
        ++pos;
        return false;
    }
    for (int i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(s[pos + i]);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return false;
        }
        // E2 82 AC builds up as 0x2, 0x82, 0x20AC.
        c = (c << 6) | (next & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 yields 0, below 0x80, and ends as two replacement
    // characters.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return false;
    }
    pos += extra + 1;
    out = c;
    return true;
}

} // namespace

std::u32string decodeUtf8(std::string_view utf8) {
    std::u32string text;
    // A character takes at least one byte, so the byte count is room enough.
    text.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t c = 0;
        text += decode(utf8, pos, c) ? c : kReplacementCharacter;
    }
    return text;
}

// Expects a code point up to 0x10FFFF. The lead byte takes the top bits and each further byte six
// more: 0x20AC gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace ds
