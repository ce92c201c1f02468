// What the report's font lookups share: owners of fontconfig's objects, and the faces a cell's
// style prefers (Liberation matches the standard fonts' metrics; DejaVu covers more scripts).
#pragma once

#include "platform/pdf/PdfDisplayList.h"

#include <fontconfig/fontconfig.h>
#include <memory>
#include <vector>

namespace ds {

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct CharSetDeleter {
    void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};

inline std::vector<const char*> preferredFamilies(FontFamily family) {
    if (family == FontFamily::Times)
        return {"Liberation Serif", "DejaVu Serif", "serif"};
    return {"Liberation Sans", "DejaVu Sans", "sans-serif"};
}

// Every scalable face in fontconfig's order for a cell's family and style, its preferred faces
// first; null when fontconfig cannot answer.
inline std::unique_ptr<FcFontSet, FontSetDeleter> sortedFaces(FontFamily family, FontStyle style) {
    if (!FcInit())
        return nullptr;
    const std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    if (!pattern)
        return nullptr;
    for (const char* name : preferredFamilies(family))
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT,
                        style == FontStyle::Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT,
                        style == FontStyle::Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    return std::unique_ptr<FcFontSet, FontSetDeleter>(
        FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
}

} // namespace ds
