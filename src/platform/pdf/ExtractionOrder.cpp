#include "platform/pdf/ExtractionOrder.h"

#include <algorithm>
#include <unicode/uchar.h>

namespace ds {
namespace {

enum class Kind { RightToLeft, Strong, Neutral };

// Letters and marks of a right-to-left script; letters, digits and number punctuation of
// everything else, which end a right-to-left stretch; the rest (spaces, brackets, other
// punctuation and symbols) goes with its neighbours.
Kind kindOf(char32_t c, Kind previous) {
    switch (u_charDirection(static_cast<UChar32>(c))) {
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
        return Kind::RightToLeft;
    case U_DIR_NON_SPACING_MARK:
        // A mark belongs to the letter before it.
        return previous == Kind::RightToLeft ? Kind::RightToLeft : Kind::Neutral;
    case U_LEFT_TO_RIGHT:
    case U_EUROPEAN_NUMBER:
    case U_ARABIC_NUMBER:
    // Readers count the separators and signs of numbers with the digits.
    case U_EUROPEAN_NUMBER_SEPARATOR:
    case U_EUROPEAN_NUMBER_TERMINATOR:
    case U_COMMON_NUMBER_SEPARATOR:
        return Kind::Strong;
    default:
        return Kind::Neutral;
    }
}

} // namespace

std::u32string extractionOrder(std::u32string_view logical) {
    std::u32string out;
    out.reserve(logical.size() + 4);
    std::size_t i = 0;
    Kind previous = Kind::Neutral;
    while (i < logical.size()) {
        const Kind kind = kindOf(logical[i], previous);
        if (kind != Kind::RightToLeft) {
            out += logical[i];
            previous = kind;
            ++i;
            continue;
        }
        // The stretch: up to the next strong character, ending at its last right-to-left one.
        std::size_t end = i;
        std::size_t last = i;
        Kind inside = Kind::Neutral;
        while (end < logical.size()) {
            inside = kindOf(logical[end], inside);
            if (inside == Kind::Strong)
                break;
            if (inside == Kind::RightToLeft)
                last = end;
            ++end;
        }
        out.append(logical.rbegin() + static_cast<std::ptrdiff_t>(logical.size() - last - 1),
                   logical.rend() - static_cast<std::ptrdiff_t>(i));
        i = last + 1;
        if (i < logical.size() && kindOf(logical[i], Kind::RightToLeft) == Kind::Neutral)
            out += kLeftToRightMark;
        previous = Kind::Neutral;
    }
    return out;
}

} // namespace ds
