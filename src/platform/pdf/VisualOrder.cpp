/*
 * Converts the text to UTF-16, which ICU works on, lets ICU resolve and reorder it as one
 * paragraph, and converts the result back. Text that is wholly left-to-right, and text for which a
 * step fails, comes back as it was given.
 */
#include "platform/pdf/VisualOrder.h"

#include <memory>
#include <unicode/ubidi.h>
#include <unicode/ustring.h>
#include <vector>

namespace ds {
namespace {

struct BidiDeleter {
    void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};

std::u16string toUtf16(std::u32string_view text) {
    std::u16string out;
    for (const char32_t c : text) {
        if (c > 0xFFFF) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::u32string toUtf32(std::u16string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // Only a high surrogate followed by a low one is joined: D83D DE00 gives U+1F600. A lone
        // surrogate passes through as it is.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            out +=
                static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            out += unit;
        }
    }
    return out;
}

} // namespace

std::u32string visualOrder(std::u32string_view text) {
    const std::u16string logical = toUtf16(text);
    // ICU takes lengths as int32_t, hence the upper limit.
    if (logical.empty() || logical.size() > 0x7FFFFFFF)
        return std::u32string(text);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UBiDi, BidiDeleter> bidi(ubidi_open());
    if (!bidi)
        return std::u32string(text);
    const auto length = static_cast<int32_t>(logical.size());
    // ICU keeps a pointer to the text and does not copy it, so `logical` must outlive `bidi`;
    // declared earlier, it is destroyed later.
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(logical.data()), length,
                  UBIDI_DEFAULT_LTR, nullptr, &status);
    if (U_FAILURE(status) || ubidi_getDirection(bidi.get()) == UBIDI_LTR)
        return std::u32string(text);
    // Marks stay after their base and surrogate pairs whole; nothing is mirrored, since these are
    // the characters as typed, only in another order.
    std::u16string visual(logical.size(), u'\0');
    // The buffer has no room for a terminator; ICU reports that as a warning, which U_FAILURE does
    // not count.
    const int32_t written =
        ubidi_writeReordered(bidi.get(), reinterpret_cast<UChar*>(visual.data()), length,
                             UBIDI_KEEP_BASE_COMBINING, &status);
    // This option neither adds nor removes units, so any other length means the result cannot be
    // used.
    if (U_FAILURE(status) || written != length)
        return std::u32string(text);
    return toUtf32(visual);
}

} // namespace ds
