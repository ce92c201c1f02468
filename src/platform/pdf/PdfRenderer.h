// Turns laid-out pages into PDF bytes with libharu: texts in the standard fonts in
// WinAnsiEncoding, not embedded; a text with characters beyond that code page in subsets of
// installed TrueType faces of the same style; a text those faces cannot print character by
// character shaped, as glyph outlines under an invisible copy of the text; and PNG images scaled
// into their rectangles, each keeping its own compressed data.
#pragma once

#include "platform/pdf/PdfDisplayList.h"
#include "platform/pdf/TextShaper.h"
#include "platform/pdf/TrueTypeFaces.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ds {

// Gap between a left-aligned cell's edge and its text, in millimetres.
inline constexpr double kCellTextMargin = 1.0;

// Where a text's baseline lies below its cell's top edge: the middle of the cell plus 0.3 of
// the font size, which centres capitals and lower case visually.
double baselineOffset(const PdfTextItem& item);

// `images` holds the PNG bytes of every image the pages place: 8-bit grey or RGB, opaque, not
// interlaced, as the figures' encoder makes them. Their chunks and checksums are checked, their
// image data is taken as it stands. Throws CommandFailure naming an image that is not such a PNG,
// or a libharu failure. Faces come from `faces` (which may be null: standard fonts only). Texts
// the faces cannot print go to `shaper`; without one their unprintable characters become "?".
// The characters no installed face has are added to `missing` when it is given. A text's link
// becomes a borderless link annotation over the part of the line that prints it, and `info` the
// document information.
std::string renderPdf(const std::vector<PdfPage>& pages, const PdfImages& images,
                      FaceCatalogue* faces, TextShaper* shaper = nullptr,
                      std::set<char32_t>* missing = nullptr, const PdfDocumentInfo& info = {});

// A URI as a link annotation may hold it: ASCII without controls or spaces, every other byte
// percent-encoded.
std::string asciiUri(std::string_view uri);

} // namespace ds
