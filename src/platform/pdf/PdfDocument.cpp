/*
 * Records cell, image and cursor calls as a display list of pages, then has that list rendered and
 * written to disk. The placing methods share one cursor, x_ and y_ in millimetres, which addPage()
 * puts back at the top-left margin. cell() and image() first ask breakNeeded() and may go through
 * breakPage() to addPage(), which runs the footer and header hooks; those hooks place their
 * content with the same methods. close() runs the last footer and fills in the page count, which
 * is final only then, and output() closes, renders and replaces the file.
 */
#include "platform/pdf/PdfDocument.h"

#include "core/CommandFailure.h"
#include "core/ReplaceFile.h"
#include "platform/pdf/PdfRenderer.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

namespace ds {

std::string standardFontName(FontFamily family, FontStyle style) {
    if (family == FontFamily::Times) {
        switch (style) {
        case FontStyle::Regular:
            return "Times-Roman";
        case FontStyle::Bold:
            return "Times-Bold";
        case FontStyle::Italic:
            return "Times-Italic";
        }
    }
    switch (style) {
    case FontStyle::Regular:
        return "Helvetica";
    case FontStyle::Bold:
        return "Helvetica-Bold";
    case FontStyle::Italic:
        return "Helvetica-Oblique";
    }
    return "Helvetica";
}

void PdfDocument::aliasNbPages(std::string alias) {
    alias_ = std::move(alias);
}

// Placing calls write to pages_.back(), so they need a page to exist; after close() the page count
// is already printed and must not change.
void PdfDocument::requireOpenPage(const char* operation) const {
    if (closed_)
        throw std::logic_error(std::string(operation) + " after the document was closed");
    if (pages_.empty())
        throw std::logic_error(std::string(operation) + " before the first page");
}

void PdfDocument::addPage() {
    if (closed_)
        throw std::logic_error("addPage after the document was closed");
    // Taken before footer() runs, so a font chosen by either hook does not leak into the content.
    // With no font selected yet, the hooks' choice stays.
    const std::optional<PdfFont> previousFont = font_;
    if (!pages_.empty()) {
        // The flag keeps breakNeeded() false, because a footer sits below the break line and would
        // otherwise start another page from inside addPage().
        inFooter_ = true;
        footer();
        inFooter_ = false;
    }
    pages_.emplace_back();
    x_ = kLeftMargin;
    y_ = kTopMargin;
    inHeader_ = true;
    header();
    inHeader_ = false;
    // The header may have chosen its own font; content continues in the one it had.
    if (previousFont)
        font_ = previousFont;
}

void PdfDocument::setFont(FontFamily family, FontStyle style, double sizePt) {
    font_ = PdfFont{family, style, sizePt};
}

// Ending exactly on the line still fits: at y 270 a height of 7 reaches 277 and stays, while 8
// breaks.
bool PdfDocument::breakNeeded(double height) const {
    return y_ + height > kPageBreakTrigger && !inHeader_ && !inFooter_;
}

// Keeps x across the break, so a cell in the middle of a row continues in its own column at the
// top of the new page.
void PdfDocument::breakPage() {
    const double keptX = x_;
    addPage();
    x_ = keptX;
}

void PdfDocument::cell(double width, double height, std::string_view text, bool newLine,
                       CellAlign align) {
    requireOpenPage("cell");
    if (breakNeeded(height))
        breakPage();
    // Worked out from the current x: at x 50 the cell becomes 210 - 10 - 50 = 150 wide.
    if (width == 0)
        width = kPageWidth - kRightMargin - x_;
    if (!text.empty()) {
        if (!font_)
            throw std::logic_error("cell text before any font was selected");
        pages_.back().texts.push_back(
            {*font_, x_, y_, width, height, align, std::string(text), std::nullopt});
    }
    if (newLine) {
        x_ = kLeftMargin;
        y_ += height;
    } else {
        x_ += width;
    }
}

void PdfDocument::linkedCell(double width, double height, std::string_view text,
                             std::size_t linkBegin, std::string uri, bool newLine) {
    // Checked before cell() runs, so a bad offset leaves the page and the cursor as they were.
    if (linkBegin > text.size())
        throw std::logic_error("a link beginning past the end of its cell's text");
    cell(width, height, text, newLine);
    // cell() placed a text that is not empty as the last of its page; an empty link has
    // nothing printed to click on.
    if (linkBegin < text.size())
        pages_.back().texts.back().link = PdfLink{linkBegin, text.size(), std::move(uri)};
}

void PdfDocument::indent(double width) {
    requireOpenPage("indent");
    x_ += width;
}

void PdfDocument::lineBreak(double height) {
    requireOpenPage("lineBreak");
    x_ = kLeftMargin;
    y_ += height;
}

void PdfDocument::image(std::string name, std::string png, double width, double height) {
    requireOpenPage("image");
    if (const auto known = images_.find(name); known == images_.end())
        images_.emplace(name, std::move(png));
    else if (known->second != png)
        throw std::logic_error("two different images named " + name);
    if (breakNeeded(height))
        breakPage();
    pages_.back().images.push_back({std::move(name), x_, y_, width, height});
    y_ += height;
}

void PdfDocument::setY(double y) {
    requireOpenPage("setY");
    x_ = kLeftMargin;
    // A negative y counts from the bottom edge: -15 gives 297 - 15 = 282.
    y_ = y >= 0 ? y : kPageHeight + y;
}

void PdfDocument::close() {
    if (closed_)
        return;
    if (pages_.empty())
        addPage();
    // closed_ is set only after the footer, whose own cells would otherwise be refused by
    // requireOpenPage().
    inFooter_ = true;
    footer();
    inFooter_ = false;
    closed_ = true;
    if (alias_.empty())
        return;
    const std::string count = std::to_string(pages_.size());
    // The search resumes behind the inserted count, never inside it; with alias "1" and count "11"
    // it would otherwise match its own output for ever.
    for (auto& page : pages_)
        for (auto& item : page.texts)
            for (auto at = item.text.find(alias_); at != std::string::npos;
                 at = item.text.find(alias_, at + count.size())) {
                item.text.replace(at, alias_.size(), count);
                // A link keeps covering the same printed text, and all of a count it
                // covered part of.
                if (item.link) {
                    // With "{nb}" at byte 7 and count "12", an offset of 11 becomes 9. An offset
                    // inside the alias snaps outwards: a begin to 7, an end to 9.
                    const auto moved = [&](std::size_t offset, std::size_t inside) {
                        if (offset <= at)
                            return offset;
                        if (offset >= at + alias_.size())
                            return offset - alias_.size() + count.size();
                        return inside;
                    };
                    item.link->begin = moved(item.link->begin, at);
                    item.link->end = moved(item.link->end, at + count.size());
                }
            }
}

void PdfDocument::output(const std::filesystem::path& file) {
    close();
    // Fonts are looked up only for a text that needs one.
    const std::unique_ptr<FaceCatalogue> faces = systemFaceCatalogue();
    const std::unique_ptr<TextShaper> shaper = systemTextShaper();
    missing_.clear();
    // Rendered completely before the file is touched. A CommandFailure from here passes on
    // unchanged, since only the write below is wrapped.
    const std::string bytes =
        renderPdf(pages_, images_, faces.get(), shaper.get(), &missing_, info_);
    try {
        replaceFile(file, bytes);
    } catch (const std::runtime_error& failure) {
        throw CommandFailure("cannot write " + file.filename().string() + ": " + failure.what());
    }
}

} // namespace ds
