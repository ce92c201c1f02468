// Raw bytes shown as a byte-string literal (b'...'), the form in which the unit's answer is
// written to the diagnostics: readable ASCII as is, everything else escaped.
#pragma once

#include <string>
#include <string_view>

namespace ds {

// b'...' in single quotes, or in double quotes when the bytes hold a single quote and no double
// quote. Backslash and the quote in use are escaped; tab, line feed and carriage return as \t,
// \n, \r; other bytes below 0x20 or from 0x7f as \xNN in lower-case hex.
std::string bytesLiteral(std::string_view bytes);

} // namespace ds
