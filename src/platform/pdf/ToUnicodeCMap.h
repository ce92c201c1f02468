// The ToUnicode CMap of an embedded TrueType font whose two-byte codes are the characters' own
// UTF-16 values, so text extraction gives back what was typed.
#pragma once

#include <map>
#include <set>
#include <string>

namespace ds {

// A CMap that maps each of `codes` (characters of the Basic Multilingual Plane) to itself.
std::string identityToUnicodeCMap(const std::set<char32_t>& codes);

// A CMap that maps each two-byte code to its text (a character beyond the Basic Multilingual
// Plane is written as its surrogate pair).
std::string toUnicodeCMap(const std::map<char32_t, std::u32string>& codes);

} // namespace ds
