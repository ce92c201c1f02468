// A line of text in the order its characters stand from left to right once the bidirectional
// algorithm has placed them (ICU's), the paragraph direction taken from the first strong
// character as the toolkit's layout takes it. A PDF's text carries this order: readers put a
// right-to-left run back into the order it was typed when they extract it.
#pragma once

#include <string>
#include <string_view>

namespace ds {

// `text` unchanged when ICU cannot reorder it.
std::u32string visualOrder(std::u32string_view text);

} // namespace ds
