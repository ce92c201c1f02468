/*
 * Picks font families for a text by testing its characters against the charsets in fontconfig's
 * sorted list. The list for a family and style is built on first use and kept in the object, so
 * later calls of choose() reuse it. A choice starts with the first usable face and grows only when
 * a character is in none of the faces chosen so far.
 */
#include "platform/pdf/ShapingFaces.h"

#include "platform/pdf/FontconfigHandles.h"

#include <QChar>
#include <fontconfig/fontconfig.h>
#include <string>
#include <vector>

namespace ds {
namespace {

// Naskh is the serif style of Arabic type.
bool namesStyle(const std::string& name, FontFamily family) {
    const bool serif =
        name.find("Serif") != std::string::npos || name.find("Naskh") != std::string::npos;
    // "Noto Naskh Arabic" thus fits Times and no other family; a name with neither word fits the
    // others.
    return family == FontFamily::Times ? serif : !serif;
}

} // namespace

// The charsets in `faces` belong to `set`, so both are kept together for as long as the cache
// entry lives.
struct ShapingFaces::Sorted {
    struct Face {
        std::string family;
        FcCharSet* charset = nullptr; // owned by the font set
        bool ofStyle = false;
    };
    std::unique_ptr<FcFontSet, FontSetDeleter> set;
    std::vector<Face> faces;
};

// Defined here, where Sorted is complete: the unique_ptrs in sorted_ need its full type to destroy
// it.
ShapingFaces::ShapingFaces() = default;
ShapingFaces::~ShapingFaces() = default;

const ShapingFaces::Sorted& ShapingFaces::sorted(FontFamily family, FontStyle style) {
    auto& slot = sorted_[static_cast<int>(family)][static_cast<int>(style)];
    // The slot is filled even when fontconfig gives no set, so that failure is remembered as an
    // empty list and not tried again.
    if (slot)
        return *slot;
    slot = std::make_unique<Sorted>();
    // The cell's face first: the same metric-compatible faces the embedded subsets prefer.
    slot->set = sortedFaces(family, style);
    if (!slot->set)
        return *slot;
    for (int i = 0; i < slot->set->nfont; ++i) {
        FcPattern* font = slot->set->fonts[i];
        FcChar8* name = nullptr;
        FcCharSet* charset = nullptr;
        // These defaults hold for a pattern that lacks the property: it counts as an uncoloured
        // outline face.
        FcBool colour = FcFalse;
        FcBool outline = FcTrue;
        FcPatternGetBool(font, FC_COLOR, 0, &colour);
        FcPatternGetBool(font, FC_OUTLINE, 0, &outline);
        if (colour || !outline || FcPatternGetString(font, FC_FAMILY, 0, &name) != FcResultMatch ||
            FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch)
            continue;
        const std::string familyName = reinterpret_cast<const char*>(name);
        slot->faces.push_back({familyName, charset, namesStyle(familyName, family)});
    }
    return *slot;
}

FamilyChoice ShapingFaces::choose(std::u32string_view text, FontFamily family, FontStyle style) {
    const Sorted& list = sorted(family, style);
    FamilyChoice choice;
    std::vector<const Sorted::Face*> chosen;
    const auto take = [&](const Sorted::Face& face) {
        for (const auto* already : chosen)
            if (already->family == face.family)
                return;
        chosen.push_back(&face);
        choice.families << QString::fromStdString(face.family);
    };
    if (!list.faces.empty())
        take(list.faces.front());
    for (const char32_t c : text) {
        // Such characters neither call for a face nor count as missing.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || ignorableInShaping(c))
            continue;
        bool served = false;
        for (const auto* face : chosen)
            served = served || FcCharSetHasChar(face->charset, c);
        if (served)
            continue;
        // fontconfig's order decides, but a face whose name says the cell's style (a serif
        // face for Times) goes before one that does not.
        const Sorted::Face* best = nullptr;
        // The first face that has the character is held as a fallback, and the search stops at the
        // first one of the right style.
        for (const auto& face : list.faces) {
            if (!FcCharSetHasChar(face.charset, c))
                continue;
            if (!best)
                best = &face;
            if (face.ofStyle) {
                best = &face;
                break;
            }
        }
        if (best)
            take(*best);
        else
            choice.missing.insert(c);
    }
    return choice;
}

bool ignorableInShaping(char32_t c) {
    // Unicode classes variation selectors as marks, so the format category tested below would not
    // catch them.
    if ((c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
        (c >= 0x180B && c <= 0x180F))
        return true;
    return QChar::category(c) == QChar::Other_Format;
}

} // namespace ds
