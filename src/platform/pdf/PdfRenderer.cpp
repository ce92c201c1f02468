#include "platform/pdf/PdfRenderer.h"

#include "core/CommandFailure.h"
#include "platform/pdf/Cp1252.h"
#include "platform/pdf/HpdfDocument.h"
#include "platform/pdf/PngFlateData.h"
#include "platform/pdf/TextRuns.h"
#include "platform/pdf/TrueTypeFaces.h"
#include "platform/pdf/Utf8Text.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <future>
#include <map>
#include <set>
#include <utility>

namespace ds {
namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kPageWidthMm = 210.0;
constexpr double kPageHeightMm = 297.0;

// Opaque 8-bit RGB; transparency is laid over white paper.
QImage decodePngAsRgb(const std::string& bytes, const std::filesystem::path& file) {
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                            static_cast<int>(bytes.size()), "PNG") ||
        image.isNull())
        throw CommandFailure(file.filename().string() + " is not a readable PNG image");
    if (image.hasAlphaChannel()) {
        QImage opaque(image.size(), QImage::Format_RGB888);
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
        return opaque;
    }
    return image.convertToFormat(QImage::Format_RGB888);
}

// An image file read and checked, or why it cannot be used.
struct CheckedImage {
    std::string bytes;
    PngFlateData png;
    std::string failure; // empty when the file could be read
};

CheckedImage checkImage(const std::filesystem::path& file, const OwnImages* own) {
    CheckedImage checked;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        checked.failure = file.filename().string() + " is missing";
        return checked;
    }
    const std::string unreadable = file.filename().string() + " is not a readable PNG image";
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly)) {
        checked.failure = unreadable;
        return checked;
    }
    const QByteArray read = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        checked.failure = unreadable;
        return checked;
    }
    checked.bytes.assign(read.constData(), static_cast<std::size_t>(read.size()));
    // A figure this run encoded itself, still exactly as written, was made sound.
    const bool ownMake = own && own->holdsWhatWasWritten(file, checked.bytes);
    checked.png = PngFlateData::read(checked.bytes, ownMake ? PngFlateData::Origin::OwnEncoder
                                                            : PngFlateData::Origin::Unknown);
    if (checked.png.verdict == PngFlateData::Verdict::Damaged)
        checked.failure = unreadable;
    return checked;
}

// Every image of the document, read and checked before the pages are laid out: checking means
// inflating every pixel row, and two cores do the figures in about half the time of one. Only
// file reading and plain data cross threads; the PDF itself is built on the calling thread.
// When every image is one the run wrote itself, nothing is inflated, and a second thread would
// only fault in fresh memory of its own for the files' bytes.
std::map<std::filesystem::path, CheckedImage> checkImages(const std::vector<PdfPage>& pages,
                                                          const OwnImages* own) {
    std::vector<std::filesystem::path> files;
    for (const auto& page : pages)
        for (const auto& item : page.images)
            if (std::find(files.begin(), files.end(), item.file) == files.end())
                files.push_back(item.file);
    const bool inflating = std::any_of(
        files.begin(), files.end(), [own](const auto& file) { return !own || !own->wrote(file); });
    const std::size_t step = inflating ? 2 : 1;
    const auto checkEvery = [&files, own, step](std::size_t first) {
        std::vector<std::pair<std::filesystem::path, CheckedImage>> checked;
        for (std::size_t i = first; i < files.size(); i += step)
            checked.emplace_back(files[i], checkImage(files[i], own));
        return checked;
    };
    std::map<std::filesystem::path, CheckedImage> checked;
    auto odd = step == 2 && files.size() > 1
                   ? std::async(std::launch::async, checkEvery, std::size_t{1})
                   : std::future<decltype(checkEvery(0))>();
    for (auto& [file, image] : checkEvery(0))
        checked.emplace(file, std::move(image));
    if (odd.valid())
        for (auto& [file, image] : odd.get())
            checked.emplace(file, std::move(image));
    return checked;
}

class Renderer {
public:
    Renderer(FaceCatalogue* catalogue, const OwnImages* own) : catalogue_(catalogue), own_(own) {}

    std::string render(const std::vector<PdfPage>& pages) {
        checked_ = checkImages(pages, own_);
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
        HPDF_Image image = loadImage(item.file);
        HPDF_Page_DrawImage(
            page, image, static_cast<HPDF_REAL>(item.x * kPointsPerMm),
            static_cast<HPDF_REAL>((kPageHeightMm - item.y - item.height) * kPointsPerMm),
            static_cast<HPDF_REAL>(item.width * kPointsPerMm),
            static_cast<HPDF_REAL>(item.height * kPointsPerMm));
        pdf_.check("image " + item.file.filename().string() + " could not be placed");
    }

    // An image used twice is embedded once. The common kinds of PNG keep their compressed
    // data, which spares decoding and deflating every pixel again; the rest are decoded by Qt,
    // because libharu's own PNG loader sets up no libpng error recovery: a damaged file there
    // would end the whole process.
    HPDF_Image loadImage(const std::filesystem::path& file) {
        if (const auto found = images_.find(file); found != images_.end())
            return found->second;
        // Every image of the pages was checked before they were laid out.
        const CheckedImage& checked = checked_.at(file);
        if (!checked.failure.empty())
            throw CommandFailure(checked.failure);
        const PngFlateData& png = checked.png;

        const std::string failure = "image " + file.filename().string() + " could not be embedded";
        // A damaged image is a failure above: what is left is embedded as it is, or decoded.
        HPDF_Image image =
            png.verdict == PngFlateData::Verdict::Embeddable
                ? pdf_.addPngFilteredImage(png.zlibData, png.width, png.height, png.channels)
                : embedDecoded(decodePngAsRgb(checked.bytes, file));
        pdf_.check(failure);
        if (!image)
            throw CommandFailure(failure);
        images_.emplace(file, image);
        return image;
    }

    HPDF_Image embedDecoded(const QImage& rgb) {
        const auto rowBytes = static_cast<std::size_t>(rgb.width()) * 3;
        std::string packed(rowBytes * static_cast<std::size_t>(rgb.height()), '\0');
        for (int row = 0; row < rgb.height(); ++row)
            std::memcpy(packed.data() + rowBytes * static_cast<std::size_t>(row),
                        rgb.constScanLine(row), rowBytes);
        return HPDF_LoadRawImageFromMem(
            pdf_.get(), reinterpret_cast<const HPDF_BYTE*>(packed.data()),
            static_cast<HPDF_UINT>(rgb.width()), static_cast<HPDF_UINT>(rgb.height()),
            HPDF_CS_DEVICE_RGB, 8);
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
    std::map<std::filesystem::path, CheckedImage> checked_;
    std::map<std::filesystem::path, HPDF_Image> images_;
    std::map<std::string, HPDF_Font> fonts_;
    FaceCatalogue* catalogue_;
    const OwnImages* own_;
    std::map<std::pair<FontFamily, FontStyle>, std::vector<TrueTypeFace>> faces_;
    std::map<std::filesystem::path, EmbeddedFont> embedded_;
};

} // namespace

double baselineOffset(const PdfTextItem& item) {
    return item.height / 2.0 + 0.3 * item.font.sizePt / kPointsPerMm;
}

std::string renderPdf(const std::vector<PdfPage>& pages, FaceCatalogue* faces,
                      const OwnImages* own) {
    return Renderer(faces, own).render(pages);
}

std::string renderPdf(const std::vector<PdfPage>& pages) {
    // Fonts are looked up only for a text that needs one.
    const std::unique_ptr<FaceCatalogue> faces = systemFaceCatalogue();
    return renderPdf(pages, faces.get());
}

} // namespace ds
