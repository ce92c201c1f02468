// What the report's font lookups share: owners of fontconfig's objects, and the faces a cell's
// style prefers (Liberation matches the standard fonts' metrics; DejaVu covers more scripts).
#pragma once

#include "platform/pdf/PdfDisplayList.h"

#include <fontconfig/fontconfig.h>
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

} // namespace ds
