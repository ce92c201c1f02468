// Text for the standard PDF fonts, which read single bytes in WinAnsiEncoding (Windows-1252).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ds {

// The code page's byte for a printable character; nothing for a control character or one the
// code page cannot hold.
std::optional<char> cp1252Byte(char32_t c);

// UTF-8 to Windows-1252 bytes. A character the code page cannot hold, a control character and
// every byte of malformed UTF-8 each become one "?", so no input can break the PDF string.
std::string toCp1252(std::string_view utf8);

} // namespace ds
