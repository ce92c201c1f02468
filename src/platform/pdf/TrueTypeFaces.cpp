/*
 * Turns fontconfig's sorted matches into faces, dropping those that cannot be embedded, repeat a
 * file or have no character set, and keeping the order of the rest. Each face carries a coverage
 * test with its own hold on the character set, so the test does not depend on the match list. The
 * result is empty without a match list or a fitting face.
 */
#include "platform/pdf/TrueTypeFaces.h"

#include "platform/pdf/FontconfigHandles.h"

#include <algorithm>
#include <cctype>
#include <fontconfig/fontconfig.h>
#include <set>
#include <string>

namespace ds {
namespace {

// libharu reads single-face TrueType files with glyf outlines: no collections, no CFF.
bool embeddable(FcPattern* font, std::string& file) {
    FcChar8* path = nullptr;
    FcChar8* format = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch ||
        FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch)
        return false;
    // A pattern that states no index counts as face 0.
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch && index != 0)
        return false;
    if (std::string(reinterpret_cast<const char*>(format)) != "TrueType")
        return false;
    // Copied, since the pattern owns the string. It is set even when the extension then fails, so
    // it counts only on true.
    file = reinterpret_cast<const char*>(path);
    std::string extension = std::filesystem::path(file).extension().string();
    // Lowered so that .TTF passes too; unsigned char because tolower is undefined for most
    // negative values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".ttf";
}

class FontconfigCatalogue final : public FaceCatalogue {
public:
    std::vector<TrueTypeFace> faces(FontFamily family, FontStyle style) override {
        std::vector<TrueTypeFace> found;
        const auto sorted = sortedFaces(family, style);
        if (!sorted)
            return found;
        std::set<std::string> seen;
        for (int i = 0; i < sorted->nfont; ++i) {
            FcPattern* font = sorted->fonts[i];
            std::string file;
            FcCharSet* charset = nullptr;
            // The order matters: embeddable fills `file` before the lookup, and a file's first,
            // best-ranked entry wins.
            if (!embeddable(font, file) || !seen.insert(file).second ||
                FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch)
                continue;
            // Shared, because std::function copies its captures.
            const std::shared_ptr<FcCharSet> coverage(FcCharSetCopy(charset), CharSetDeleter{});
            found.push_back({file, [coverage](char32_t c) {
                                 return FcCharSetHasChar(coverage.get(), c) == FcTrue;
                             }});
        }
        return found;
    }
};

} // namespace

std::unique_ptr<FaceCatalogue> systemFaceCatalogue() {
    return std::make_unique<FontconfigCatalogue>();
}

} // namespace ds
