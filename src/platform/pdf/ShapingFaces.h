// The font families a shaped text is set in, chosen through fontconfig: the face of the cell's
// style first, then for each character it lacks the face of the same style fontconfig ranks
// best among those that have it. Colour (bitmap) faces are passed over: their glyphs have no
// outlines to draw.
#pragma once

#include "platform/pdf/PdfDisplayList.h"

#include <QStringList>
#include <memory>
#include <set>
#include <string_view>

namespace ds {

struct FamilyChoice {
    QStringList families;       // in the order they are to be tried
    std::set<char32_t> missing; // characters no outline face has
};

class ShapingFaces {
public:
    ShapingFaces();
    ~ShapingFaces();
    ShapingFaces(const ShapingFaces&) = delete;
    ShapingFaces& operator=(const ShapingFaces&) = delete;

    FamilyChoice choose(std::u32string_view text, FontFamily family, FontStyle style);

private:
    struct Sorted;
    const Sorted& sorted(FontFamily family, FontStyle style);
    std::unique_ptr<Sorted> sorted_[2][3];
};

// A character that is never drawn on its own (format controls, variation selectors): a face
// need not have it.
bool ignorableInShaping(char32_t c);

} // namespace ds
