/*
 * Builds the CMap as plain text: a fixed prologue, the entries in sections, a fixed epilogue. The
 * identity form pairs each code with itself and hands over to the general form, so filtering and
 * layout happen in one place. Codes are filtered before any entry is written, because each section
 * states its count ahead of its entries.
 */
#include "platform/pdf/ToUnicodeCMap.h"

#include <cstdio>
#include <vector>

namespace ds {
namespace {

// A CMap section holds at most 100 entries.
constexpr std::size_t kEntriesPerSection = 100;

// Needs a code up to 0xFFFF, as usableCode ensures: four digits, two brackets and the terminator
// then fit the buffer.
std::string hex4(char32_t c) {
    char text[8];
    std::snprintf(text, sizeof text, "<%04X>", static_cast<unsigned>(c));
    return text;
}

std::string utf16Hex(const std::u32string& text) {
    std::string out = "<";
    char unit[8];
    const auto put = [&](unsigned value) {
        std::snprintf(unit, sizeof unit, "%04X", value);
        out += unit;
    };
    for (const char32_t c : text) {
        if (c > 0xFFFF) {
            // U+1F600 less 0x10000 leaves 0xF600: its upper bits 0x3D give D83D, its lower ten
            // bits 0x200 give DE00.
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(static_cast<unsigned>(c));
        }
    }
    return out + ">";
}

bool usableCode(char32_t c) {
    return c <= 0xFFFF && (c < 0xD800 || c > 0xDFFF);
}

} // namespace

std::string identityToUnicodeCMap(const std::set<char32_t>& codes) {
    std::map<char32_t, std::u32string> identity;
    for (const char32_t c : codes)
        identity.emplace(c, std::u32string(1, c));
    return toUnicodeCMap(identity);
}

std::string toUnicodeCMap(const std::map<char32_t, std::u32string>& codes) {
    std::string cmap = "/CIDInit /ProcSet findresource begin\n"
                       "12 dict begin\n"
                       "begincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Adobe-Identity-UCS def\n"
                       "/CMapType 2 def\n"
                       "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<char32_t, std::u32string>> list;
    for (const auto& [code, text] : codes)
        if (usableCode(code) && !text.empty())
            list.emplace_back(code, text);
    // 250 entries give sections of 100, 100 and 50; an empty list gives none, leaving only the
    // frame.
    for (std::size_t at = 0; at < list.size(); at += kEntriesPerSection) {
        const std::size_t count = std::min(kEntriesPerSection, list.size() - at);
        cmap += std::to_string(count) + " beginbfchar\n";
        for (std::size_t i = at; i < at + count; ++i)
            cmap += hex4(list[i].first) + " " + utf16Hex(list[i].second) + "\n";
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\n"
            "CMapName currentdict /CMap defineresource pop\n"
            "end\n"
            "end\n";
    return cmap;
}

} // namespace ds
