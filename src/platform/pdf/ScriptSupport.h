// Which characters the report can draw one glyph after another. The PDF writer does no shaping
// and no bidirectional reordering, so scripts that need either (Arabic, Hebrew, the Indic and
// South-East Asian scripts) would come out as broken or reversed glyphs.
#pragma once

namespace ds {

// A printable character of the Basic Multilingual Plane whose glyph stands on its own.
bool drawableWithoutShaping(char32_t c);

} // namespace ds
