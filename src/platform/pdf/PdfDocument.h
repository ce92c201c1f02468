// A page-flow PDF document: A4 portrait in millimetres, text cells, indents, line breaks,
// flowing images, automatic page breaks with header/footer hooks and a page-count placeholder.
// Pages are laid out into a display list first and rendered to PDF once the page count is known.
#pragma once

#include "platform/pdf/PdfDisplayList.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ds {

class PdfDocument {
public:
    static constexpr double kPageWidth = 210.0;
    static constexpr double kPageHeight = 297.0;
    static constexpr double kLeftMargin = 10.0;
    static constexpr double kTopMargin = 10.0;
    static constexpr double kRightMargin = 10.0;
    // Content that would end below this line goes to a new page.
    static constexpr double kPageBreakTrigger = kPageHeight - 20.0;

    PdfDocument() = default;
    virtual ~PdfDocument() = default;
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Every occurrence of `alias` in any text is replaced by the page count when the document
    // closes.
    void aliasNbPages(std::string alias = "{nb}");

    // Ends the current page (footer) if there is one, then begins a page at the top-left margin
    // and runs header(); the font current before is selected again afterwards.
    void addPage();
    void setFont(FontFamily family, FontStyle style, double sizePt);

    // A one-line cell from the current x; width 0 reaches the right margin. The text is neither
    // wrapped nor clipped. With newLine, x returns to the left margin and y grows by the height;
    // otherwise x moves past the cell.
    void cell(double width, double height, std::string_view text, bool newLine,
              CellAlign align = CellAlign::Left);
    // A cell as cell() lays it out, whose text from byte `linkBegin` to its end is a link to
    // `uri`: clickable where it is printed, with nothing drawn for it.
    void linkedCell(double width, double height, std::string_view text, std::size_t linkBegin,
                    std::string uri, bool newLine);
    void indent(double width);     // x += width; never breaks a page
    void lineBreak(double height); // x to the left margin, y += height; never breaks a page
    // Draws the PNG `png` at the current position scaled to exactly width x height; y then grows
    // by the height and x stays. `name` names the image in messages, and an image placed again
    // under the same name is embedded once; placing other bytes under a name already used is a
    // programming error (std::logic_error).
    void image(std::string name, std::string png, double width, double height);
    // y from the top, or from the bottom when negative; x returns to the left margin.
    void setY(double y);

    double x() const { return x_; }
    double y() const { return y_; }
    int pageNo() const { return static_cast<int>(pages_.size()); }

    // The document information written with the pages.
    void setInfo(PdfDocumentInfo info) { info_ = std::move(info); }
    const PdfDocumentInfo& info() const { return info_; }

    // Runs the last page's footer and resolves the page-count placeholder. Idempotent.
    void close();
    bool isClosed() const { return closed_; }
    const std::vector<PdfPage>& pages() const { return pages_; }
    const PdfImages& images() const { return images_; }

    // Closes the document, renders it and replaces `file` whole through a temporary file in the
    // same folder, so a failure leaves any earlier file untouched. Throws CommandFailure, naming
    // an image that cannot be embedded (see renderPdf).
    void output(const std::filesystem::path& file);
    // The characters of the texts that no installed face has, found by the last output; each
    // was printed as one replacement glyph.
    const std::set<char32_t>& missingCharacters() const { return missing_; }

protected:
    virtual void header() {}
    virtual void footer() {}

private:
    bool breakNeeded(double height) const;
    void breakPage();
    void requireOpenPage(const char* operation) const;

    std::vector<PdfPage> pages_;
    PdfImages images_;
    std::set<char32_t> missing_;
    PdfDocumentInfo info_;
    std::optional<PdfFont> font_;
    std::string alias_;
    double x_ = kLeftMargin;
    double y_ = kTopMargin;
    bool inHeader_ = false;
    bool inFooter_ = false;
    bool closed_ = false;
};

} // namespace ds
