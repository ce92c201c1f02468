/*
 * Walks the bytes once from front to back, one whole character per turn, and answers false at the
 * first sequence that breaks the rules. Empty input is valid.
 */
#include "unit/Utf8Check.h"

namespace ds {

bool isValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    auto continuation = [&](const unsigned char* at) { return at < end && (*at & 0xC0) == 0x80; };
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        // The second byte's range excludes overlong forms, surrogates and code points past
        // U+10FFFF, so the later bytes only need to be continuation bytes.
        unsigned char low = 0x80, high = 0xBF;
        int length = 0;
        // C0 and C1 could only start overlong two-byte forms, so they fall through to the refusal,
        // as do stray continuation bytes and F5 to FF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // The end is tested first, so a character cut short is refused without reading past the
        // input.
        if (p + 1 >= end || p[1] < low || p[1] > high)
            return false;
        for (int k = 2; k < length; ++k)
            if (!continuation(p + k))
                return false;
        p += length;
    }
    return true;
}

} // namespace ds
