// A report text of any script, typed or pasted, on the path that shapes it: no crash, a PDF
// whose structure holds, and a text layer whose codes give back every character as typed, with
// its right-to-left stretches turned around for readers to turn back.
#include "FuzzCheck.h"
#include "platform/pdf/ExtractionOrder.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfRenderer.h"
#include "platform/pdf/TextLayerCodes.h"
#include "platform/pdf/TextShaper.h"
#include "platform/pdf/TrueTypeFaces.h"
#include "platform/pdf/Utf8Text.h"

#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

namespace {

// A one-page document holding the text in the details' font, as the report places it.
class OnePage final : public ds::PdfDocument {};

bool controlCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication application(*argc, *argv); // the font database needs it
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 512) // a form entry, not a book
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::u32string decoded = ds::decodeUtf8(text);

    // The layer's order is the same characters, rearranged, and a left-to-right mark after a
    // right-to-left stretch where a neutral character follows.
    const std::u32string layer = ds::extractionOrder(decoded);
    FUZZ_CHECK(layer.size() >= decoded.size());
    std::u32string sortedTyped =
        decoded + std::u32string(layer.size() - decoded.size(), ds::kLeftToRightMark);
    std::u32string sortedLayer = layer;
    std::sort(sortedTyped.begin(), sortedTyped.end());
    std::sort(sortedLayer.begin(), sortedLayer.end());
    FUZZ_CHECK(sortedTyped == sortedLayer);

    // Every character's code is two bytes and maps back to the character (a control character
    // to U+FFFD), and two characters never share a code.
    ds::TextLayerCodes codes;
    for (const char32_t c : layer) {
        const char32_t code = codes.codeFor(c);
        FUZZ_CHECK(code <= 0xFFFF && (code < 0xD800 || code > 0xDFFF));
        const auto found = codes.toUnicode().find(code);
        FUZZ_CHECK(found != codes.toUnicode().end());
        FUZZ_CHECK(found->second ==
                   std::u32string(1, controlCharacter(c) ? ds::kReplacementCharacter : c));
    }

    // Shaped: finite outlines and advance; a character said to be missing is one of the text's.
    static const std::unique_ptr<ds::TextShaper> shaper = ds::systemTextShaper();
    FUZZ_CHECK(shaper != nullptr);
    const ds::ShapedText shaped =
        shaper->shape(decoded, {ds::FontFamily::Times, ds::FontStyle::Bold, 12});
    FUZZ_CHECK(std::isfinite(shaped.advance) && shaped.advance >= 0);
    const QRectF box = shaped.outline.boundingRect();
    FUZZ_CHECK(std::isfinite(box.width()) && std::isfinite(box.height()));
    for (const char32_t c : shaped.missing)
        FUZZ_CHECK(decoded.find(c) != std::u32string::npos);

    // The whole path into a PDF: its structure closes.
    OnePage page;
    page.addPage();
    page.setFont(ds::FontFamily::Times, ds::FontStyle::Bold, 12);
    page.cell(0, 10, text, true);
    page.close();
    static const std::unique_ptr<ds::FaceCatalogue> faces = ds::systemFaceCatalogue();
    std::set<char32_t> missing;
    const std::string pdf =
        ds::renderPdf(page.pages(), page.images(), faces.get(), shaper.get(), &missing);
    FUZZ_CHECK(pdf.starts_with("%PDF-"));
    FUZZ_CHECK(pdf.find("%%EOF") != std::string::npos);
    FUZZ_CHECK(missing == shaped.missing);
    return 0;
}
