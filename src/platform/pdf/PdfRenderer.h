// Turns laid-out pages into PDF bytes with libharu: texts in the standard fonts in
// WinAnsiEncoding, not embedded; a text with characters beyond that code page in subsets of
// installed TrueType faces of the same style; and PNG images scaled into their rectangles:
// 8-bit grey and RGB ones keep their own compressed data, any other kind is decoded by Qt and
// embedded as RGB.
#pragma once

#include "core/OwnImages.h"
#include "platform/pdf/PdfDisplayList.h"
#include "platform/pdf/TrueTypeFaces.h"

#include <string>
#include <vector>

namespace ds {

// Gap between a left-aligned cell's edge and its text, in millimetres.
inline constexpr double kCellTextMargin = 1.0;

// Where a text's baseline lies below its cell's top edge: the middle of the cell plus 0.3 of
// the font size, which centres capitals and lower case visually.
double baselineOffset(const PdfTextItem& item);

// Throws CommandFailure naming an image that is not a readable PNG, or a libharu failure.
// Faces come from fontconfig, or from `faces` (which may be null: standard fonts only). Images
// found in `own` (which may be null) still holding what was written are not inflated again.
std::string renderPdf(const std::vector<PdfPage>& pages);
std::string renderPdf(const std::vector<PdfPage>& pages, FaceCatalogue* faces,
                      const OwnImages* own = nullptr);

} // namespace ds
