// UTF-8 to code points and back, for the report's texts. Malformed input never throws: each
// byte that does not start a well-formed character becomes one U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace ds {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

std::u32string decodeUtf8(std::string_view utf8);
void appendUtf8(std::string& out, char32_t c);

} // namespace ds
