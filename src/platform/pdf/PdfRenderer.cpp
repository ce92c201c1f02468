/*
 * Draws the display list into a libharu document and returns the PDF bytes. render() writes the
 * document information, then each page's images and texts, then the ToUnicode maps of the embedded
 * fonts, and saves last. pathFor() decides for each text whether it goes out in a standard font,
 * in runs of embedded TrueType fonts, or as shaped outlines with invisible text over them; a link
 * is then measured along the same path. Images, standard fonts, face lists and embedded files are
 * cached in the renderer, so each is loaded once per document. Millimetres from the top become
 * points from the bottom at the moment of drawing.
 */
#include "platform/pdf/PdfRenderer.h"

#include "core/CommandFailure.h"
#include "platform/pdf/Cp1252.h"
#include "platform/pdf/ExtractionOrder.h"
#include "platform/pdf/HpdfDocument.h"
#include "platform/pdf/PngFlateData.h"
#include "platform/pdf/ScriptSupport.h"
#include "platform/pdf/TextLayerCodes.h"
#include "platform/pdf/TextRuns.h"
#include "platform/pdf/TrueTypeFaces.h"
#include "platform/pdf/Utf8Text.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

namespace ds {
namespace {

// A point is 1/72 inch and an inch 25.4 mm, so 1 mm is about 2.835 points and the 210 x 297 mm
// page about 595.3 x 841.9 points.
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kPageWidthMm = 210.0;
constexpr double kPageHeightMm = 297.0;

// Serves a single document: the cached handles belong to pdf_ and mean nothing in another one.
class Renderer {
public:
    Renderer(const PdfImages& images, FaceCatalogue* catalogue, TextShaper* shaper,
             std::set<char32_t>* missing)
        : pngs_(images), catalogue_(catalogue), shaper_(shaper), missing_(missing) {}

    std::string render(const std::vector<PdfPage>& pages, const PdfDocumentInfo& info) {
        // Set before the first page and font are created, because libharu chooses a stream's
        // filter when it creates the stream.
        HPDF_SetCompressionMode(pdf_.get(), HPDF_COMP_ALL);
        pdf_.check("PDF could not be set up");
        writeInfo(info);
        for (const auto& page : pages)
            renderPage(page);
        // Has to follow the last page, since drawing is what fills each font's codes, and precede
        // save(). Entries without a font are files libharu could not read.
        for (const auto& [file, embedded] : embedded_)
            if (embedded.font)
                pdf_.setToUnicode(embedded.font, embedded.codes.toUnicode());
        return pdf_.save();
    }

private:
    void writeInfo(const PdfDocumentInfo& info) {
        for (const auto& [type, text] :
             {std::pair{HPDF_INFO_TITLE, &info.title}, std::pair{HPDF_INFO_AUTHOR, &info.author},
              std::pair{HPDF_INFO_CREATOR, &info.creator}})
            if (!text->empty())
                pdf_.setInfoText(type, *text);
        if (info.created) {
            const PdfDate& d = *info.created;
            HPDF_Date date{};
            date.year = d.year;
            date.month = d.month;
            date.day = d.day;
            date.hour = d.hour;
            date.minutes = d.minute;
            date.seconds = std::min(d.second, 59); // a leap second has no place in a PDF date
            date.ind = ' ';                        // local time, zone unknown
            // The sign goes into ind and the amounts stay positive: -330 minutes is written as
            // '-', 5 hours, 30 minutes.
            if (const std::optional<int> offset = d.utcOffsetMinutes) {
                date.ind = *offset == 0 ? 'Z' : *offset > 0 ? '+' : '-';
                date.off_hour = std::abs(*offset) / 60;
                date.off_minutes = std::abs(*offset) % 60;
            }
            HPDF_SetInfoDateAttr(pdf_.get(), HPDF_INFO_CREATION_DATE, date);
            pdf_.check("PDF creation date could not be set");
        }
    }

    void renderPage(const PdfPage& content) {
        HPDF_Page page = HPDF_AddPage(pdf_.get());
        HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(kPageWidthMm * kPointsPerMm));
        HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(kPageHeightMm * kPointsPerMm));
        pdf_.check("PDF page could not be added");
        // PDF paints in order, so images go first and texts lie on top of them.
        for (const auto& item : content.images)
            drawImage(page, item);
        for (const auto& item : content.texts)
            drawText(page, item);
    }

    void drawImage(HPDF_Page page, const PdfImageItem& item) {
        HPDF_Image image = loadImage(item.name);
        // libharu places an image by its lower-left corner with y growing upwards: an image at y
        // 10 with height 20 has its bottom edge at 297 - 10 - 20 = 267 mm.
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
        // An error libharu recorded is raised here with its details; the test below catches a null
        // image that came without one. Only an image that passed both is cached.
        pdf_.check(failure);
        if (!image)
            throw CommandFailure(failure);
        images_.emplace(name, image);
        return image;
    }

    // Cached by PDF font name, without the size, which is set at each use. WinAnsiEncoding matches
    // the Windows-1252 bytes that toCp1252() produces.
    HPDF_Font font(const PdfFont& face) {
        const std::string name = standardFontName(face.family, face.style);
        if (const auto found = fonts_.find(name); found != fonts_.end())
            return found->second;
        HPDF_Font loaded = HPDF_GetFont(pdf_.get(), name.c_str(), "WinAnsiEncoding");
        pdf_.check("font " + name + " is not available");
        fonts_.emplace(name, loaded);
        return loaded;
    }

    // The three ways a text is drawn, from the plainest that prints it.
    enum class TextPath { Standard, Runs, Shaped };

    // Needs the whole text, because one character can change the path for all of it. Text within
    // the code page, such as "é", never reaches the shaper. When no shaper is given, or the runs
    // suffice, the text goes out in runs, and if the plan comes back empty it falls to the
    // standard font. Planning the runs may already embed fonts and drop unreadable faces.
    TextPath pathFor(const std::u32string& text, const PdfFont& face) {
        if (shaper_ && !fitsCodePage(text) && !printableInRuns(text, face))
            return TextPath::Shaped;
        if (mayNeedTrueType(text) && !trueTypeRuns(text, face).first.empty())
            return TextPath::Runs;
        return TextPath::Standard;
    }

    void drawText(HPDF_Page page, const PdfTextItem& item) {
        const std::u32string text = decodeUtf8(item.text);
        const TextPath path = pathFor(text, item.font);
        double left = 0;
        switch (path) {
        case TextPath::Shaped:
            left = drawShaped(page, item, text);
            break;
        case TextPath::Runs: {
            // Planned a second time from the cached face list. pathFor() has already removed the
            // faces that failed for this text, so the runs are the same ones it saw.
            const auto [runs, fonts] = trueTypeRuns(text, item.font);
            left = drawRuns(page, item, runs, fonts);
            break;
        }
        case TextPath::Standard:
            left = drawInStandardFont(page, item);
            break;
        }
        if (item.link)
            addLink(page, item, path, left);
    }

    // Width in points of the first `count` characters of `text` drawn the way `path` draws the
    // whole text.
    double textWidth(const PdfFont& face, const std::u32string& text, std::size_t count,
                     TextPath path) {
        count = std::min(count, text.size());
        if (count == 0)
            return 0.0;
        if (path == TextPath::Shaped)
            return shaper_->shape(text.substr(0, count), face).advance;
        if (path == TextPath::Runs) {
            const auto [runs, fonts] = trueTypeRuns(text, face);
            double width = 0.0;
            // Spends count run by run: with runs of 2 and 3 characters and a count of 4, it
            // measures both characters of the first and two of the second.
            for (std::size_t i = 0; i < runs.size() && count > 0; ++i) {
                const std::size_t taken = std::min(count, runs[i].text.size());
                width += runWidth(*fonts[i], std::u32string_view(runs[i].text).substr(0, taken),
                                  face.sizePt);
                count -= taken;
            }
            return width;
        }
        std::string utf8;
        // Turned back into UTF-8 because toCp1252() takes that; the bytes measured are then
        // encoded as drawInStandardFont() encodes them.
        for (const char32_t c : text.substr(0, count))
            appendUtf8(utf8, c);
        const std::string bytes = toCp1252(utf8);
        const HPDF_TextWidth width =
            HPDF_Font_TextWidth(font(face), reinterpret_cast<const HPDF_BYTE*>(bytes.data()),
                                static_cast<HPDF_UINT>(bytes.size()));
        // Font widths are in thousandths of the font size: 500 units at 12 points make 6 points.
        return width.width * face.sizePt / 1000.0;
    }

    // Over the linked part of the line, from the face's descent to its ascent: the widths of
    // the text before the link and through it, measured the way the line was drawn.
    void addLink(HPDF_Page page, const PdfTextItem& item, TextPath path, double left) {
        const PdfLink& link = *item.link;
        const std::string_view all = item.text;
        const std::u32string text = decodeUtf8(all);
        // Link offsets are bytes and textWidth() counts characters, so the prefixes are decoded
        // and counted. In "Prüfung x" a link beginning at byte 9 begins after 8 characters, as "ü"
        // takes two bytes.
        const std::size_t before = decodeUtf8(all.substr(0, link.begin)).size();
        const std::size_t through = decodeUtf8(all.substr(0, link.end)).size();
        const double start = left + textWidth(item.font, text, before, path);
        const double end = left + textWidth(item.font, text, through, path);
        // The same baseline formula as in the drawing methods; a change to one has to be made in
        // all of them, or links and text drift apart.
        const double baseline = (kPageHeightMm - item.y - baselineOffset(item)) * kPointsPerMm;
        HPDF_Font metrics = font(item.font);
        // For runs, the first run's font sets the height of the whole link. The other paths keep
        // the standard font's metrics, shaped text included.
        if (path == TextPath::Runs)
            if (const auto [runs, fonts] = trueTypeRuns(text, item.font); !fonts.empty())
                metrics = fonts.front()->font;
        const double scale = item.font.sizePt / 1000.0;
        HPDF_Rect rect{};
        rect.left = static_cast<HPDF_REAL>(start);
        rect.right = static_cast<HPDF_REAL>(end);
        // The descent is a negative number for parts below the baseline, so adding it moves the
        // bottom edge down.
        rect.bottom = static_cast<HPDF_REAL>(baseline + HPDF_Font_GetDescent(metrics) * scale);
        rect.top = static_cast<HPDF_REAL>(baseline + HPDF_Font_GetAscent(metrics) * scale);
        const std::string uri = asciiUri(link.uri);
        HPDF_Annotation annotation = HPDF_Page_CreateURILinkAnnot(page, rect, uri.c_str());
        // Nothing is drawn for it: the page looks as it would without the link.
        if (annotation)
            HPDF_LinkAnnot_SetBorderStyle(annotation, 0, 0, 0);
        pdf_.check("link could not be added");
    }

    // The way every text fitting Windows-1252 is drawn: one string in a standard font. Gives
    // where the text starts, in points.
    double drawInStandardFont(HPDF_Page page, const PdfTextItem& item) {
        const std::string bytes = toCp1252(item.text);
        double left = (item.x + kCellTextMargin) * kPointsPerMm;
        // Nothing to print, so no text object is opened; the start is still returned for the
        // caller.
        if (bytes.empty())
            return left;
        HPDF_Page_BeginText(page);
        // Must come before the measuring below, because HPDF_Page_TextWidth uses the page's
        // current font and size and gives points directly.
        HPDF_Page_SetFontAndSize(page, font(item.font), static_cast<HPDF_REAL>(item.font.sizePt));
        if (item.align == CellAlign::Centre) {
            const double textWidth = HPDF_Page_TextWidth(page, bytes.c_str());
            // Centring splits the spare width of the cell evenly and ignores the text margin,
            // which applies to left-aligned text only.
            left = item.x * kPointsPerMm + (item.width * kPointsPerMm - textWidth) / 2.0;
        }
        const double baseline = (kPageHeightMm - item.y - baselineOffset(item)) * kPointsPerMm;
        HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(left), static_cast<HPDF_REAL>(baseline),
                          bytes.c_str());
        HPDF_Page_EndText(page);
        pdf_.check("text could not be drawn");
        return left;
    }

    // Cached even when loading failed, so an unreadable file is tried once and not again for every
    // text.
    struct EmbeddedFont {
        HPDF_Font font = nullptr; // nullptr: libharu could not read the file
        TextLayerCodes codes;
    };

    // Covers the C0 range, DEL and the C1 range 0x80 to 0x9F. These are code points, not
    // Windows-1252 bytes: the euro sign is U+20AC and is not caught here.
    static bool control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }
    // The private use area of the Basic Multilingual Plane. printableInRuns() turns these
    // characters down even when a face covers them.
    static bool privateUse(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

    // Control characters print as "?" in the standard fonts, as always.
    static bool fitsCodePage(std::u32string_view text) {
        for (const char32_t c : text)
            if (!control(c) && !cp1252Byte(c))
                return false;
        return true;
    }

    // Every character either in the code page or, standing on its own, in an embeddable face.
    bool printableInRuns(std::u32string_view text, const PdfFont& face) {
        const std::vector<TrueTypeFace>& faces = facesFor(face);
        for (const char32_t c : text) {
            if (control(c) || cp1252Byte(c))
                continue;
            if (!drawableWithoutShaping(c) || privateUse(c))
                return false;
            if (std::none_of(faces.begin(), faces.end(),
                             [c](const TrueTypeFace& f) { return f.covers(c); }))
                return false;
        }
        return true;
    }

    // The shaped glyphs are filled outlines; the text itself goes over them invisibly, in an
    // embedded face of the cell's style, stretched to the shaped width, so that it is found,
    // selected and copied where it is seen. Its right-to-left stretches stand turned around
    // (extractionOrder), which readers turn back into the order it was typed.
    double drawShaped(HPDF_Page page, const PdfTextItem& item, const std::u32string& text) {
        const ShapedText shaped = shaper_->shape(text, item.font);
        // Gathered over all texts of the document into the caller's set; a null pointer means the
        // caller does not want them.
        if (missing_)
            missing_->insert(shaped.missing.begin(), shaped.missing.end());
        double left = (item.x + kCellTextMargin) * kPointsPerMm;
        // shaped.advance is already in points, so only the cell's own measures are converted.
        if (item.align == CellAlign::Centre)
            left = item.x * kPointsPerMm + (item.width * kPointsPerMm - shaped.advance) / 2.0;
        const double baseline = (kPageHeightMm - item.y - baselineOffset(item)) * kPointsPerMm;
        fillOutline(page, shaped.outline, left, baseline);
        drawInvisibleText(page, item, text, left, baseline, shaped.advance);
        return left;
    }

    void fillOutline(HPDF_Page page, const QPainterPath& outline, double left, double baseline) {
        // Text such as spaces may have no outline. Filling without a path begun is an error in
        // libharu, which check() would raise.
        if (outline.elementCount() == 0)
            return;
        const auto px = [left](double x) { return static_cast<HPDF_REAL>(left + x); };
        // The outline's y grows downwards and the page's upwards, so y is subtracted: a point at
        // -8 lands 8 points above the baseline.
        const auto py = [baseline](double y) { return static_cast<HPDF_REAL>(baseline - y); };
        for (int i = 0; i < outline.elementCount(); ++i) {
            const QPainterPath::Element e = outline.elementAt(i);
            if (e.type == QPainterPath::MoveToElement) {
                HPDF_Page_MoveTo(page, px(e.x), py(e.y));
            } else if (e.type == QPainterPath::LineToElement) {
                // Qt stores a cubic curve as three elements: the curve element holds the first
                // control point, and the two after it hold the second control point and the end.
                // The bounds test keeps the lookahead inside the path, and i skips the two already
                // used.
                HPDF_Page_LineTo(page, px(e.x), py(e.y));
            } else if (e.type == QPainterPath::CurveToElement && i + 2 < outline.elementCount()) {
                const QPainterPath::Element c2 = outline.elementAt(i + 1);
                const QPainterPath::Element end = outline.elementAt(i + 2);
                HPDF_Page_CurveTo(page, px(e.x), py(e.y), px(c2.x), py(c2.y), px(end.x), py(end.y));
                i += 2;
            }
        }
        HPDF_Page_Fill(page);
        pdf_.check("text outlines could not be drawn");
    }

    void drawInvisibleText(HPDF_Page page, const PdfTextItem& item, const std::u32string& text,
                           double left, double baseline, double width) {
        // Without a readable face the text is still visible as outlines; only the layer for
        // searching and copying is left out.
        EmbeddedFont* font = textLayerFont(item.font);
        if (!font)
            return;
        std::string utf8;
        // What is written is the code codeFor() hands out, not the character itself; the ToUnicode
        // map set at the end of render() leads readers from the code back to the text.
        for (const char32_t c : extractionOrder(text))
            appendUtf8(utf8, font->codes.codeFor(c));
        if (utf8.empty())
            return;
        const auto size = static_cast<HPDF_REAL>(item.font.sizePt);
        const HPDF_TextWidth natural =
            HPDF_Font_TextWidth(font->font, reinterpret_cast<const HPDF_BYTE*>(utf8.data()),
                                static_cast<HPDF_UINT>(utf8.size()));
        const double naturalWidth = natural.width * item.font.sizePt / 1000.0;
        // Stretches horizontally only: 48 points of natural width under 60 points of outlines
        // gives 1.25. A zero width on either side keeps 1, which avoids dividing by zero or
        // flattening the text.
        const double stretch = naturalWidth > 0 && width > 0 ? width / naturalWidth : 1.0;
        // The rendering mode belongs to the graphics state and outlasts the text object, so
        // without the save and restore the page's later texts would be invisible too. The pair
        // stands outside BeginText and EndText, as PDF does not allow it within a text object.
        HPDF_Page_GSave(page);
        HPDF_Page_BeginText(page);
        HPDF_Page_SetFontAndSize(page, font->font, size);
        HPDF_Page_SetTextRenderingMode(page, HPDF_INVISIBLE);
        HPDF_Page_SetTextMatrix(page, static_cast<HPDF_REAL>(stretch), 0, 0, 1,
                                static_cast<HPDF_REAL>(left), static_cast<HPDF_REAL>(baseline));
        HPDF_Page_ShowText(page, utf8.c_str());
        HPDF_Page_EndText(page);
        HPDF_Page_GRestore(page);
        pdf_.check("text could not be drawn");
    }

    // The first face of the style libharu can load carries the invisible text.
    EmbeddedFont* textLayerFont(const PdfFont& face) {
        for (const TrueTypeFace& candidate : facesFor(face)) {
            EmbeddedFont& embedded = embed(candidate.file);
            if (embedded.font)
                return &embedded;
        }
        return nullptr;
    }

    // Runs over faces that libharu has read, with the embedded font of each run; no runs when
    // no readable face adds a character. A face that fails to load is dropped and the text
    // planned again without it.
    std::pair<std::vector<TextRun>, std::vector<EmbeddedFont*>>
    trueTypeRuns(std::u32string_view text, const PdfFont& face) {
        // A reference to the cached list, so a face erased below stays gone for every later text
        // of this family and style.
        std::vector<TrueTypeFace>& faces = facesFor(face);
        while (true) {
            std::vector<TextRun> runs = planTextRuns(text, faces);
            std::vector<EmbeddedFont*> fonts;
            bool allLoaded = true;
            for (const TextRun& run : runs) {
                EmbeddedFont& embedded = embed(faces[run.face].file);
                if (!embedded.font) {
                    // Erasing shifts the indices held by the other runs, so the plan is thrown
                    // away and made afresh. Each retry has one face fewer, which bounds the loop.
                    faces.erase(faces.begin() + static_cast<std::ptrdiff_t>(run.face));
                    allLoaded = false;
                    break;
                }
                // fonts[i] belongs to runs[i]. The pointers stay valid while more files are
                // embedded, because std::map does not move its elements.
                fonts.push_back(&embedded);
            }
            if (allLoaded)
                return {std::move(runs), std::move(fonts)};
        }
    }

    // The catalogue is asked once per family and style. Without a catalogue the list is empty, so
    // callers need no null test of their own.
    std::vector<TrueTypeFace>& facesFor(const PdfFont& face) {
        const auto key = std::make_pair(face.family, face.style);
        if (const auto found = faces_.find(key); found != faces_.end())
            return found->second;
        return faces_[key] = catalogue_ ? catalogue_->faces(face.family, face.style)
                                        : std::vector<TrueTypeFace>{};
    }

    // Keyed by file, so styles that name the same file share one embedded font and one set of
    // codes.
    EmbeddedFont& embed(const std::filesystem::path& file) {
        if (const auto found = embedded_.find(file); found != embedded_.end())
            return found->second;
        return embedded_[file] = EmbeddedFont{pdf_.loadTrueTypeFont(file), {}};
    }

    // The same cell, start and baseline as a standard-font text; the runs follow each other
    // on one line.
    static double runWidth(const EmbeddedFont& font, std::u32string_view text, double sizePt) {
        std::string utf8;
        for (const char32_t c : text)
            appendUtf8(utf8, c);
        const HPDF_TextWidth width =
            HPDF_Font_TextWidth(font.font, reinterpret_cast<const HPDF_BYTE*>(utf8.data()),
                                static_cast<HPDF_UINT>(utf8.size()));
        return width.width * sizePt / 1000.0;
    }

    double drawRuns(HPDF_Page page, const PdfTextItem& item, const std::vector<TextRun>& runs,
                    const std::vector<EmbeddedFont*>& fonts) {
        // The runs are encoded and measured before anything is drawn, because a centred line needs
        // its full width to know where it starts.
        const auto size = static_cast<HPDF_REAL>(item.font.sizePt);
        std::vector<std::string> utf8(runs.size());
        double textWidth = 0.0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            for (const char32_t c : runs[i].text) {
                appendUtf8(utf8[i], c);
                // Called for its effect on codes, not its result: the character itself is what
                // gets written, and the ToUnicode map made from codes has to know it.
                fonts[i]->codes.codeFor(c);
            }
            textWidth += runWidth(*fonts[i], runs[i].text, item.font.sizePt);
        }
        double left = (item.x + kCellTextMargin) * kPointsPerMm;
        if (item.align == CellAlign::Centre)
            left = item.x * kPointsPerMm + (item.width * kPointsPerMm - textWidth) / 2.0;
        const double baseline = (kPageHeightMm - item.y - baselineOffset(item)) * kPointsPerMm;
        HPDF_Page_BeginText(page);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            HPDF_Page_SetFontAndSize(page, fonts[i]->font, size);
            // Only the first run is positioned. ShowText continues where the previous run ended,
            // so the fonts follow each other without a gap being worked out.
            if (i == 0)
                HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(left),
                                  static_cast<HPDF_REAL>(baseline), utf8[i].c_str());
            else
                HPDF_Page_ShowText(page, utf8[i].c_str());
        }
        HPDF_Page_EndText(page);
        pdf_.check("text could not be drawn");
        return left;
    }

    // Owns the libharu document that the image and font handles in the maps below belong to.
    HpdfDocument pdf_;
    // A reference, not a copy: the caller's images must outlive the renderer.
    const PdfImages& pngs_;
    std::map<std::string, HPDF_Image> images_;
    std::map<std::string, HPDF_Font> fonts_;
    FaceCatalogue* catalogue_;
    TextShaper* shaper_;
    std::set<char32_t>* missing_;
    // The size is no part of the key, as the faces do not depend on it. trueTypeRuns() shortens
    // these lists when a face cannot be read.
    std::map<std::pair<FontFamily, FontStyle>, std::vector<TrueTypeFace>> faces_;
    std::map<std::filesystem::path, EmbeddedFont> embedded_;
};

} // namespace

// In millimetres down from the top of the cell: half the height plus 0.3 of the font size. A 10 mm
// cell with 12 point text gives 5 + 3.6 / 2.835 = 6.27. Drawing and links both rely on it.
double baselineOffset(const PdfTextItem& item) {
    return item.height / 2.0 + 0.3 * item.font.sizePt / kPointsPerMm;
}

std::string renderPdf(const std::vector<PdfPage>& pages, const PdfImages& images,
                      FaceCatalogue* faces, TextShaper* shaper, std::set<char32_t>* missing,
                      const PdfDocumentInfo& info) {
    // A fresh renderer for each call, so no handle or cached font carries over from one document
    // to the next.
    return Renderer(images, faces, shaper, missing).render(pages, info);
}

// Keeps printable ASCII and writes each other byte as %XX: a space becomes %20 and the UTF-8 "é"
// becomes %C3%A9. A "%" already there stays, so an escaped address is not escaped twice.
std::string asciiUri(std::string_view uri) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : uri) {
        // char may be signed, and a byte such as 0xC3 would then be negative, failing the
        // comparisons and indexing outside kHex.
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

} // namespace ds
