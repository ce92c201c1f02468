#include "platform/pdf/PdfRenderer.h"

#include "core/CommandFailure.h"
#include "platform/pdf/Cp1252.h"
#include "platform/pdf/HpdfDocument.h"
#include "platform/pdf/PngFlateData.h"
#include "platform/pdf/TextRuns.h"
#include "platform/pdf/TrueTypeFaces.h"
#include "platform/pdf/Utf8Text.h"

#include <map>
#include <set>
#include <stdexcept>
#include <utility>

namespace ds {
namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kPageWidthMm = 210.0;
constexpr double kPageHeightMm = 297.0;

class Renderer {
public:
    Renderer(const PdfImages& images, FaceCatalogue* catalogue)
        : pngs_(images), catalogue_(catalogue) {}

    std::string render(const std::vector<PdfPage>& pages) {
        HPDF_SetCompressionMode(pdf_.get(), HPDF_COMP_ALL);
        HPDF_SetInfoAttr(pdf_.get(), HPDF_INFO_CREATOR, "Depth Survey");
        pdf_.check("PDF could not be set up");
        for (const auto& page : pages)
            renderPage(page);
        for (const auto& [file, embedded] : embedded_)
            if (embedded.font)
                pdf_.setToUnicode(embedded.font, embedded.codes);
        return pdf_.save();
    }

private:
    void renderPage(const PdfPage& content) {
        HPDF_Page page = HPDF_AddPage(pdf_.get());
        HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(kPageWidthMm * kPointsPerMm));
        HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(kPageHeightMm * kPointsPerMm));
        pdf_.check("PDF page could not be added");
        for (const auto& item : content.images)
            drawImage(page, item);
        for (const auto& item : content.texts)
            drawText(page, item);
    }

    void drawImage(HPDF_Page page, const PdfImageItem& item) {
        HPDF_Image image = loadImage(item.name);
        HPDF_Page_DrawImage(
            page, image, static_cast<HPDF_REAL>(item.x * kPointsPerMm),
            static_cast<HPDF_REAL>((kPageHeightMm - item.y - item.height) * kPointsPerMm),
            static_cast<HPDF_REAL>(item.width * kPointsPerMm),
            static_cast<HPDF_REAL>(item.height * kPointsPerMm));
        pdf_.check("image " + item.name + " could not be placed");
    }

    // An image used twice is embedded once. Its compressed data goes in as it is, which spares
    // decoding and deflating every pixel again; it is not inflated to check it, since the images
    // are the program's own figures, handed over as their encoder made them.
    HPDF_Image loadImage(const std::string& name) {
        if (const auto found = images_.find(name); found != images_.end())
            return found->second;
        const auto png = pngs_.find(name);
        if (png == pngs_.end())
            throw std::logic_error("no image named " + name);
        const PngFlateData data = PngFlateData::read(png->second);
        if (data.verdict == PngFlateData::Verdict::Damaged)
            throw CommandFailure(name + " is not a readable PNG image");
        if (data.verdict == PngFlateData::Verdict::OtherKind)
            throw CommandFailure(name + " is not an 8-bit opaque grey or RGB PNG image");
        HPDF_Image image =
            pdf_.addPngFilteredImage(data.zlibData, data.width, data.height, data.channels);
        const std::string failure = "image " + name + " could not be embedded";
        pdf_.check(failure);
        if (!image)
            throw CommandFailure(failure);
        images_.emplace(name, image);
        return image;
    }

    HPDF_Font font(const PdfFont& face) {
        const std::string name = standardFontName(face.family, face.style);
        if (const auto found = fonts_.find(name); found != fonts_.end())
            return found->second;
        HPDF_Font loaded = HPDF_GetFont(pdf_.get(), name.c_str(), "WinAnsiEncoding");
        pdf_.check("font " + name + " is not available");
        fonts_.emplace(name, loaded);
        return loaded;
    }

    void drawText(HPDF_Page page, const PdfTextItem& item) {
        const std::u32string text = decodeUtf8(item.text);
        if (mayNeedTrueType(text)) {
            if (const auto [runs, fonts] = trueTypeRuns(text, item.font); !runs.empty()) {
                drawRuns(page, item, runs, fonts);
                return;
            }
        }
        drawInStandardFont(page, item);
    }

    // The way every text fitting Windows-1252 is drawn: one string in a standard font.
    void drawInStandardFont(HPDF_Page page, const PdfTextItem& item) {
        const std::string bytes = toCp1252(item.text);
        if (bytes.empty())
            return;
        HPDF_Page_BeginText(page);
        HPDF_Page_SetFontAndSize(page, font(item.font), static_cast<HPDF_REAL>(item.font.sizePt));
        double left = (item.x + kCellTextMargin) * kPointsPerMm;
        if (item.align == CellAlign::Centre) {
            const double textWidth = HPDF_Page_TextWidth(page, bytes.c_str());
            left = item.x * kPointsPerMm + (item.width * kPointsPerMm - textWidth) / 2.0;
        }
        const double baseline = (kPageHeightMm - item.y - baselineOffset(item)) * kPointsPerMm;
        HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(left), static_cast<HPDF_REAL>(baseline),
                          bytes.c_str());
        HPDF_Page_EndText(page);
        pdf_.check("text could not be drawn");
    }

    struct EmbeddedFont {
        HPDF_Font font = nullptr; // nullptr: libharu could not read the file
        std::set<char32_t> codes;
    };

    // Runs over faces that libharu has read, with the embedded font of each run; no runs when
    // no readable face adds a character. A face that fails to load is dropped and the text
    // planned again without it.
    std::pair<std::vector<TextRun>, std::vector<EmbeddedFont*>>
    trueTypeRuns(std::u32string_view text, const PdfFont& face) {
        std::vector<TrueTypeFace>& faces = facesFor(face);
        while (true) {
            std::vector<TextRun> runs = planTextRuns(text, faces);
            std::vector<EmbeddedFont*> fonts;
            bool allLoaded = true;
            for (const TextRun& run : runs) {
                EmbeddedFont& embedded = embed(faces[run.face].file);
                if (!embedded.font) {
                    faces.erase(faces.begin() + static_cast<std::ptrdiff_t>(run.face));
                    allLoaded = false;
                    break;
                }
                fonts.push_back(&embedded);
            }
            if (allLoaded)
                return {std::move(runs), std::move(fonts)};
        }
    }

    std::vector<TrueTypeFace>& facesFor(const PdfFont& face) {
        const auto key = std::make_pair(face.family, face.style);
        if (const auto found = faces_.find(key); found != faces_.end())
            return found->second;
        return faces_[key] = catalogue_ ? catalogue_->faces(face.family, face.style)
                                        : std::vector<TrueTypeFace>{};
    }

    EmbeddedFont& embed(const std::filesystem::path& file) {
        if (const auto found = embedded_.find(file); found != embedded_.end())
            return found->second;
        return embedded_[file] = EmbeddedFont{pdf_.loadTrueTypeFont(file), {}};
    }

    // The same cell, start and baseline as a standard-font text; the runs follow each other
    // on one line.
    void drawRuns(HPDF_Page page, const PdfTextItem& item, const std::vector<TextRun>& runs,
                  const std::vector<EmbeddedFont*>& fonts) {
        const auto size = static_cast<HPDF_REAL>(item.font.sizePt);
        std::vector<std::string> utf8(runs.size());
        double textWidth = 0.0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            for (const char32_t c : runs[i].text) {
                appendUtf8(utf8[i], c);
                fonts[i]->codes.insert(c);
            }
            const HPDF_TextWidth width = HPDF_Font_TextWidth(
                fonts[i]->font, reinterpret_cast<const HPDF_BYTE*>(utf8[i].data()),
                static_cast<HPDF_UINT>(utf8[i].size()));
            textWidth += width.width * item.font.sizePt / 1000.0;
        }
        double left = (item.x + kCellTextMargin) * kPointsPerMm;
        if (item.align == CellAlign::Centre)
            left = item.x * kPointsPerMm + (item.width * kPointsPerMm - textWidth) / 2.0;
        const double baseline = (kPageHeightMm - item.y - baselineOffset(item)) * kPointsPerMm;
        HPDF_Page_BeginText(page);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            HPDF_Page_SetFontAndSize(page, fonts[i]->font, size);
            if (i == 0)
                HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(left),
                                  static_cast<HPDF_REAL>(baseline), utf8[i].c_str());
            else
                HPDF_Page_ShowText(page, utf8[i].c_str());
        }
        HPDF_Page_EndText(page);
        pdf_.check("text could not be drawn");
    }

    HpdfDocument pdf_;
    const PdfImages& pngs_;
    std::map<std::string, HPDF_Image> images_;
    std::map<std::string, HPDF_Font> fonts_;
    FaceCatalogue* catalogue_;
    std::map<std::pair<FontFamily, FontStyle>, std::vector<TrueTypeFace>> faces_;
    std::map<std::filesystem::path, EmbeddedFont> embedded_;
};

} // namespace

double baselineOffset(const PdfTextItem& item) {
    return item.height / 2.0 + 0.3 * item.font.sizePt / kPointsPerMm;
}

std::string renderPdf(const std::vector<PdfPage>& pages, const PdfImages& images,
                      FaceCatalogue* faces) {
    return Renderer(images, faces).render(pages);
}

} // namespace ds
