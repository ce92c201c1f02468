// Installed TrueType faces that stand in for a standard PDF font when a text holds characters
// beyond Windows-1252. The system catalogue asks fontconfig, preferring the metric-compatible
// Liberation faces, then DejaVu, in the family's style.
#pragma once

#include "platform/pdf/PdfDisplayList.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace ds {

struct TrueTypeFace {
    std::filesystem::path file;
    std::function<bool(char32_t)> covers;
};

class FaceCatalogue {
public:
    virtual ~FaceCatalogue() = default;
    // Faces that libharu can embed, the best match for the family and style first; the later
    // ones serve characters that the first lacks.
    virtual std::vector<TrueTypeFace> faces(FontFamily family, FontStyle style) = 0;
};

std::unique_ptr<FaceCatalogue> systemFaceCatalogue();

} // namespace ds
