// Text for the standard PDF fonts, which read single bytes in WinAnsiEncoding (Windows-1252).
#pragma once

#include <string>
#include <string_view>

namespace ds {

// UTF-8 to Windows-1252 bytes. A character the code page cannot hold, a control character and
// every byte of malformed UTF-8 each become one "?", so no input can break the PDF string.
std::string toCp1252(std::string_view utf8);

} // namespace ds
