// The ToUnicode CMap of an embedded TrueType font whose two-byte codes are the characters' own
// UTF-16 values, so text extraction gives back what was typed.
#pragma once

#include <set>
#include <string>

namespace ds {

// A CMap that maps each of `codes` (characters of the Basic Multilingual Plane) to itself.
std::string identityToUnicodeCMap(const std::set<char32_t>& codes);

} // namespace ds
