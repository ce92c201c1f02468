// Texts the embedded TrueType faces cannot print one character after another (scripts that need
// shaping or right-to-left ordering, characters beyond the Basic Multilingual Plane, faces
// libharu cannot embed) are shaped by the toolkit's text layout (HarfBuzz, with bidirectional
// ordering and font fallback) and handed to the PDF as glyph outlines.
#pragma once

#include "platform/pdf/PdfDisplayList.h"

#include <QPainterPath>
#include <memory>
#include <set>
#include <string_view>

namespace ds {

struct ShapedText {
    // The glyphs in visual order, in points, the origin on the baseline where the text begins,
    // y growing downwards.
    QPainterPath outline;
    double advance = 0.0; // points
    // Characters no installed outline face has; each is drawn as one replacement glyph.
    std::set<char32_t> missing;
};

class TextShaper {
public:
    virtual ~TextShaper() = default;
    // The text shaped in the face of the cell's style, each script in a face of the same style
    // (serif or sans, weight, slant) that has it.
    virtual ShapedText shape(std::u32string_view text, const PdfFont& font) = 0;
};

// The toolkit's shaper over the faces fontconfig knows; null without a QGuiApplication, which
// the font database needs.
std::unique_ptr<TextShaper> systemTextShaper();

} // namespace ds
