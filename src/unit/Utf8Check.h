// Strict UTF-8 validation of an answer body: shortest forms only, no surrogates, nothing above
// U+10FFFF.
#pragma once

#include <string_view>

namespace ds {

bool isValidUtf8(std::string_view bytes);

} // namespace ds
