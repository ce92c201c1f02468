#include "platform/pdf/ToUnicodeCMap.h"

#include <cstdio>
#include <vector>

namespace ds {
namespace {

// A CMap section holds at most 100 entries.
constexpr std::size_t kEntriesPerSection = 100;

std::string hex4(char32_t c) {
    char text[8];
    std::snprintf(text, sizeof text, "<%04X>", static_cast<unsigned>(c));
    return text;
}

} // namespace

std::string identityToUnicodeCMap(const std::set<char32_t>& codes) {
    std::string cmap = "/CIDInit /ProcSet findresource begin\n"
                       "12 dict begin\n"
                       "begincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Adobe-Identity-UCS def\n"
                       "/CMapType 2 def\n"
                       "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<char32_t> list;
    for (const char32_t c : codes)
        if (c <= 0xFFFF && (c < 0xD800 || c > 0xDFFF))
            list.push_back(c);
    for (std::size_t at = 0; at < list.size(); at += kEntriesPerSection) {
        const std::size_t count = std::min(kEntriesPerSection, list.size() - at);
        cmap += std::to_string(count) + " beginbfchar\n";
        for (std::size_t i = at; i < at + count; ++i)
            cmap += hex4(list[i]) + " " + hex4(list[i]) + "\n";
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\n"
            "CMapName currentdict /CMap defineresource pop\n"
            "end\n"
            "end\n";
    return cmap;
}

} // namespace ds
