/*
 * Gives each character a two-byte code and records what that code stands for; a character asked
 * for again gets the same code.
 */
#include "platform/pdf/TextLayerCodes.h"

#include "platform/pdf/Utf8Text.h"

namespace ds {
namespace {

bool control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

bool privateUse(char32_t c) {
    return c >= 0xE000 && c <= 0xF8FF;
}

} // namespace

char32_t TextLayerCodes::codeFor(char32_t c) {
    if (control(c) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = kReplacementCharacter;
    if (c <= 0xFFFF && !privateUse(c)) {
        toUnicode_[c] = std::u32string(1, c);
        return c;
    }
    if (const auto found = privateCodes_.find(c); found != privateCodes_.end())
        return found->second;
    // Codes are lent in order, 0xE000 first, then 0xE001; after 6400 the range is used up.
    const auto code = static_cast<char32_t>(0xE000 + privateCodes_.size());
    if (!privateUse(code))
        return codeFor(kReplacementCharacter); // more distinct characters than codes to lend
    privateCodes_.emplace(c, code);
    toUnicode_[code] = std::u32string(1, c);
    return code;
}

} // namespace ds
