#include "ui/X11Colours.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace ds {
namespace {

struct NamedColour {
    const char* name; // as X11's rgb.txt spells it
    const char* rgb;
};

// Values from X11's rgb.txt. The names the program shows come first; the rest are there so that
// a new message can use a plain name without meeting a web colour by surprise.
constexpr std::array<NamedColour, 18> kColours{{
    {"light green", "#90ee90"},
    {"dark green", "#006400"},
    {"purple", "#a020f0"},
    {"red", "#ff0000"},
    {"black", "#000000"},
    {"white", "#ffffff"},
    {"gray", "#bebebe"},
    {"grey", "#bebebe"},
    {"light gray", "#d3d3d3"},
    {"light grey", "#d3d3d3"},
    {"green", "#00ff00"},
    {"blue", "#0000ff"},
    {"dark blue", "#00008b"},
    {"dark red", "#8b0000"},
    {"yellow", "#ffff00"},
    {"orange", "#ffa500"},
    {"dark orange", "#ff8c00"},
    {"maroon", "#b03060"},
}};

std::string compact(std::string_view name) {
    std::string out;
    for (const char c : name)
        if (c != ' ')
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

} // namespace

std::optional<std::string> x11Colour(std::string_view name) {
    const std::string key = compact(name);
    const auto found = std::find_if(kColours.begin(), kColours.end(),
                                    [&](const NamedColour& c) { return compact(c.name) == key; });
    if (found == kColours.end())
        return std::nullopt;
    return std::string(found->rgb);
}

std::vector<std::string> x11ColourNames() {
    std::vector<std::string> names;
    for (const NamedColour& c : kColours)
        names.emplace_back(c.name);
    return names;
}

} // namespace ds
