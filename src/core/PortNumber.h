// The one reading of a TCP port number, wherever a setting or an address holds one.
#pragma once

#include <optional>
#include <string_view>

namespace ds {

// ASCII digits only (no sign, no spaces), 1 to 65535; leading zeros are allowed ("0080").
// nullopt for anything else.
std::optional<int> parsePortNumber(std::string_view text);

} // namespace ds
