// The two-byte codes an embedded face's text is written in, and what each stands for in its
// ToUnicode map. A character of the Basic Multilingual Plane is its own code; one beyond it
// (libharu's codes have two bytes) or of the private use area (whose codes are borrowed for
// those) gets a private-use code of its own. Control characters stand as U+FFFD.
#pragma once

#include <map>
#include <string>

namespace ds {

class TextLayerCodes {
public:
    char32_t codeFor(char32_t c);
    const std::map<char32_t, std::u32string>& toUnicode() const { return toUnicode_; }

private:
    std::map<char32_t, std::u32string> toUnicode_;
    std::map<char32_t, char32_t> privateCodes_; // character -> its borrowed code
};

} // namespace ds
