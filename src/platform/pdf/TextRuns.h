// Splits a report text into runs of embedded TrueType faces, for texts that the standard fonts
// cannot print. A text that fits Windows-1252, or whose extra characters no face has, gets no
// runs and keeps its standard font.
#pragma once

#include "platform/pdf/TrueTypeFaces.h"

#include <string>
#include <string_view>
#include <vector>

namespace ds {

struct TextRun {
    std::size_t face = 0; // index into the faces given
    std::u32string text;
};

// True when some character lies beyond Windows-1252 and could be drawn without shaping: only
// then is it worth asking for faces.
bool mayNeedTrueType(std::u32string_view text);

// The whole text in the first face that has each character, the best one first; a character
// that needs shaping or that no face has becomes "?". Empty when no face adds a character
// that the standard font lacks.
std::vector<TextRun> planTextRuns(std::u32string_view text, const std::vector<TrueTypeFace>& faces);

} // namespace ds
