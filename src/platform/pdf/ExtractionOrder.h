// The order in which a shaped line's invisible text layer holds its characters so that a reader
// that joins text by position and then turns each right-to-left stretch around gives the line
// back as it was typed.
#pragma once

#include <string>
#include <string_view>

namespace ds {

// Marks the end of a right-to-left stretch where neutral characters follow it.
inline constexpr char32_t kLeftToRightMark = 0x200E;

// `logical` with every right-to-left stretch reversed: a stretch begins at a right-to-left
// letter and ends at the last right-to-left letter or mark before the next left-to-right letter,
// digit or number punctuation ("+-,.:/%" and the like). Where spaces or other neutral characters
// follow such a stretch, a left-to-right mark comes between, so a reader ends the stretch there and
// leaves them after it. Without a right-to-left letter the text is returned unchanged.
std::u32string extractionOrder(std::u32string_view logical);

} // namespace ds
