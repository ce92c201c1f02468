// Colour names as the form means them: X11 colour names ("light green", "LightGreen" and
// "lightgreen" are one colour), not the web's names, which differ for several of them
// ("purple", "green", "gray", "maroon").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ds {

// "#rrggbb" (lower-case hex) for an X11 colour name the program knows, compared without case
// and spaces as X11 does; nullopt for any other name.
std::optional<std::string> x11Colour(std::string_view name);

// Every name in the table, in its X11 spelling; for checking the table against rgb.txt.
std::vector<std::string> x11ColourNames();

} // namespace ds
