/*
 * Checks where PdfDocument places text and images, and how text is converted to code page 1252.
 * The layout tests drive a small subclass with a header and a footer, then read the recorded page
 * items, so no PDF file has to be parsed. A page's footer runs when the next page is added or the
 * document is closed, and the page count is filled in at the close, so tests that look at either
 * close the document first. The expected positions rest on the probe's header, which makes content
 * start at y 30.
 */
#include "platform/pdf/Cp1252.h"
#include "platform/pdf/PdfDocument.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ds::CellAlign;
using ds::FontFamily;
using ds::FontStyle;
using ds::PdfFont;

// A document with a header that picks its own font and a footer in the bottom margin, logging
// every hook so that their order can be checked.
class ProbeDocument : public ds::PdfDocument {
public:
    std::vector<std::string> log;

protected:
    // Starts at the top margin of 10, so the line break of 20 puts content at y 30; it also takes
    // x back to the left margin, undoing the indent. No text is drawn, so a page without content
    // holds just the footer's item. The bold Arial is there to show up if it leaks into the
    // content.
    void header() override {
        log.push_back("header " + std::to_string(pageNo()));
        setFont(FontFamily::Arial, FontStyle::Bold, 15);
        indent(10);
        lineBreak(20);
    }
    void footer() override {
        log.push_back("footer " + std::to_string(pageNo()));
        // A negative y counts from the bottom edge: 297 - 15 = 282. The cell then ends at 292,
        // below the break line at 277, which must not start another page from within the footer.
        setY(-15);
        setFont(FontFamily::Arial, FontStyle::Italic, 8);
        cell(0, 10, "Page " + std::to_string(pageNo()) + "/{nb}", false, CellAlign::Centre);
    }
};

// Content items only: footers are recognised by their font.
std::vector<ds::PdfTextItem> contentTexts(const ds::PdfPage& page) {
    // The items are copies. Test content must not be set in italics, or it would be dropped here
    // as a footer.
    std::vector<ds::PdfTextItem> items;
    for (const auto& item : page.texts)
        if (item.font.style != FontStyle::Italic)
            items.push_back(item);
    return items;
}

TEST(PdfLayoutFlow, ElementsMoveToTheNextPageOnlyWhenTheyWouldEndBelowTheBreakLine) {
    struct Case {
        const char* name;
        double startY; // reached by a line break from the top of the content area
        bool image;
        double height;
        int expectedPage;
        double expectedY;
    };
    // The break line is at 277. Text at 267 with height 10 ends on it and stays, while 267.5 + 10
    // = 277.5 moves to page 2 and starts at 30 under the new header. Images follow the same rule:
    // 170 + 107 = 277 stays. The last row fills the content area, 30 + 247 = 277.
    const std::vector<Case> cases = {
        {"text ending exactly on the break line stays", 267, false, 10, 1, 267},
        {"text ending just below the break line moves", 267.5, false, 10, 2, 30},
        {"image ending exactly on the break line stays", 170, true, 107, 1, 170},
        {"image ending just below the break line moves", 170, true, 107.5, 2, 30},
        {"tall text at the top of a page stays", 30, false, 247, 1, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeDocument doc;
        doc.addPage();
        // The header has left y at 30, so a start of 267 takes a break of 237.
        doc.lineBreak(c.startY - doc.y());
        doc.setFont(FontFamily::Times, FontStyle::Regular, 12);
        if (c.image)
            doc.image("figure.png", "not read during layout", 50, c.height);
        else
            doc.cell(0, c.height, "line", true);
        doc.close();
        ASSERT_EQ(doc.pages().size(), static_cast<std::size_t>(c.expectedPage));
        // The element is the last thing placed, so it is on the last page whether or not it moved.
        const auto& page = doc.pages().back();
        const double y = c.image ? page.images.at(0).y : contentTexts(page).at(0).y;
        EXPECT_DOUBLE_EQ(y, c.expectedY);
        EXPECT_DOUBLE_EQ(doc.y(), 282.0) << "the last footer leaves the position in its band";
    }
}

TEST(PdfLayoutFlow, BreakKeepsTheIndentAndRestoresTheFontAfterTheHeader) {
    ProbeDocument doc;
    doc.addPage();
    // At 270 a cell of height 10 would end at 280, past 277, so "moved" goes to page 2.
    doc.lineBreak(240); // y 270, as after a page of figures
    doc.setFont(FontFamily::Times, FontStyle::Bold, 20);
    doc.indent(30);
    doc.cell(0, 10, "moved", true);
    doc.cell(0, 10, "next", true);
    doc.close();

    ASSERT_EQ(doc.pages().size(), 2u);
    // Page 1 still has its footer, but nothing of the cell that moved.
    EXPECT_TRUE(contentTexts(doc.pages()[0]).empty());
    const auto texts = contentTexts(doc.pages()[1]);
    ASSERT_EQ(texts.size(), 2u);
    const PdfFont times20{FontFamily::Times, FontStyle::Bold, 20};
    EXPECT_EQ(texts[0].text, "moved");
    // The margin of 10 plus the indent of 30, kept although the header of page 2 reset x on its
    // way. The width is what remains up to the right margin at 200.
    EXPECT_DOUBLE_EQ(texts[0].x, 40.0);
    EXPECT_DOUBLE_EQ(texts[0].y, 30.0);
    EXPECT_DOUBLE_EQ(texts[0].width, 160.0) << "width 0 reaches the right margin from x";
    EXPECT_EQ(texts[0].font, times20) << "the header's font must not leak into the content";
    // The line end after "moved" returned x to the margin, so the indent holds for one line only.
    EXPECT_DOUBLE_EQ(texts[1].x, 10.0);
    EXPECT_DOUBLE_EQ(texts[1].y, 40.0);
    EXPECT_EQ(texts[1].font, times20);
    // The footer of the page being left comes before the header of the new one, also when a cell
    // caused the break.
    EXPECT_EQ(doc.log, (std::vector<std::string>{"header 1", "footer 1", "header 2", "footer 2"}));
}

TEST(PdfLayoutFlow, FooterBelowTheBreakLineNeverStartsAPage) {
    ProbeDocument doc;
    doc.aliasNbPages("{nb}");
    doc.addPage();
    // Adding the second page finishes the first, which runs its footer.
    doc.addPage();
    doc.close();
    doc.close(); // a second close adds nothing
    ASSERT_EQ(doc.pages().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& texts = doc.pages()[i].texts;
        // One text means that the second close did not run the footer again.
        ASSERT_EQ(texts.size(), 1u) << "page " << i + 1;
        // Both pages show the final count, although page 1 was finished before page 2 existed.
        EXPECT_EQ(texts[0].text, "Page " + std::to_string(i + 1) + "/2");
        EXPECT_DOUBLE_EQ(texts[0].x, 10.0);
        EXPECT_DOUBLE_EQ(texts[0].y, 282.0);
        EXPECT_DOUBLE_EQ(texts[0].width, 190.0);
        EXPECT_EQ(texts[0].align, CellAlign::Centre);
    }
    EXPECT_EQ(doc.log, (std::vector<std::string>{"header 1", "footer 1", "header 2", "footer 2"}));
}

TEST(PdfLayoutFlow, IndentsLineBreaksAndCellsMoveThePosition) {
    ProbeDocument doc;
    doc.addPage();
    EXPECT_DOUBLE_EQ(doc.x(), 10.0);
    EXPECT_DOUBLE_EQ(doc.y(), 30.0) << "the header's line break starts content at 30";
    doc.setFont(FontFamily::Times, FontStyle::Regular, 12);
    doc.indent(15);
    doc.cell(40, 10, "a", false);
    // The margin 10, the indent 15 and the cell width 40 add up to 65.
    EXPECT_DOUBLE_EQ(doc.x(), 65.0);
    EXPECT_DOUBLE_EQ(doc.y(), 30.0);
    doc.cell(0, 10, "", true); // nothing drawn, still a line
    EXPECT_DOUBLE_EQ(doc.x(), 10.0);
    EXPECT_DOUBLE_EQ(doc.y(), 40.0);
    doc.indent(25);
    doc.image("figure.png", "not read during layout", 100, 50);
    EXPECT_DOUBLE_EQ(doc.x(), 35.0) << "an image leaves x where it was";
    // The image started at 40 and is 50 high. Unlike x, y moves past it.
    EXPECT_DOUBLE_EQ(doc.y(), 90.0);
    doc.lineBreak(400); // far past the page: line breaks never break pages
    EXPECT_EQ(doc.pageNo(), 1);
    doc.close();

    const auto texts = contentTexts(doc.pages()[0]);
    // The empty cell moved the position but left no item.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_DOUBLE_EQ(texts[0].x, 25.0);
    EXPECT_DOUBLE_EQ(texts[0].width, 40.0);
    const auto& image = doc.pages()[0].images.at(0);
    EXPECT_DOUBLE_EQ(image.x, 35.0);
    EXPECT_DOUBLE_EQ(image.y, 40.0);
    EXPECT_DOUBLE_EQ(image.width, 100.0);
    EXPECT_DOUBLE_EQ(image.height, 50.0);
}

TEST(PdfLayoutFlow, PageCountPlaceholderIsReplacedEverywhere) {
    ProbeDocument doc;
    doc.aliasNbPages("{nb}");
    doc.addPage();
    doc.setFont(FontFamily::Times, FontStyle::Regular, 12);
    doc.cell(0, 10, "{nb} of {nb}{nb}", true);
    // Twelve pages give a count of two digits, so each replacement changes the length of the text,
    // from four characters to two.
    for (int i = 0; i < 11; ++i)
        doc.addPage();
    doc.close();
    ASSERT_EQ(doc.pages().size(), 12u);
    EXPECT_EQ(contentTexts(doc.pages()[0]).at(0).text, "12 of 1212");
    EXPECT_EQ(doc.pages()[11].texts.at(0).text, "Page 12/12");
}

// The link marks the same printed characters after the placeholder took the page count.
TEST(PdfLayoutFlow, ALinkKeepsItsPrintedTextWhenThePlaceholderIsReplaced) {
    struct Case {
        const char* text;
        std::size_t linkBegin;
        const char* linked; // the text the link covers once the document is closed
    };
    // linkBegin counts characters in the text as passed in, placeholders included. In the second
    // row "{nb} pages: " has 12 characters and becomes "12 pages: " with 10, so the link has to
    // move from 12 to 10. In the last row the link starts at 2, within the placeholder, and is
    // drawn back to 1 so that it covers the whole number.
    const std::vector<Case> cases = {
        {"see http://a.example", 4, "http://a.example"},
        {"{nb} pages: http://a.example", 12, "http://a.example"},
        {"{nb}{nb} at http://a.example/{nb}", 12, "http://a.example/12"},
        {"at http://a.example/{nb}/x {nb}", 3, "http://a.example/12/x 12"},
        {"x{nb}", 1, "12"},
        {"x{nb}", 2, "12"}, // a link that began inside the placeholder
    };
    for (const Case& c : cases) {
        ProbeDocument doc;
        doc.aliasNbPages("{nb}");
        doc.addPage();
        doc.setFont(FontFamily::Times, FontStyle::Regular, 12);
        doc.linkedCell(0, 10, c.text, c.linkBegin, "http://a.example", true);
        for (int i = 0; i < 11; ++i)
            doc.addPage();
        doc.close();
        const ds::PdfTextItem item = contentTexts(doc.pages()[0]).at(0);
        ASSERT_TRUE(item.link) << c.text;
        EXPECT_EQ(item.text.substr(item.link->begin, item.link->end - item.link->begin), c.linked)
            << c.text;
        // A link runs to the end of the text, so its end must follow the new length too.
        EXPECT_EQ(item.link->end, item.text.size()) << c.text;
        EXPECT_EQ(item.link->uri, "http://a.example");
    }
    ProbeDocument doc;
    doc.addPage();
    doc.setFont(FontFamily::Times, FontStyle::Regular, 12);
    // The text has 14 characters, so the link begins at its very end. That is allowed and gives an
    // item without a link, whereas a start beyond the end, as 2 for "x" below, throws.
    doc.linkedCell(0, 10, "nothing linked", 14, "http://a.example", true);
    EXPECT_FALSE(contentTexts(doc.pages()[0]).at(0).link) << "an empty link covers nothing";
    EXPECT_THROW(doc.linkedCell(0, 10, "x", 2, "http://a.example", true), std::logic_error);
}

TEST(PdfLayoutFlow, WithoutAnAliasTheTextStaysAsWritten) {
    ProbeDocument doc;
    // The footer runs on the page that close() adds by itself. Without an alias, "{nb}" is
    // ordinary text.
    doc.close();
    ASSERT_EQ(doc.pages().size(), 1u) << "closing an empty document still gives one page";
    EXPECT_EQ(doc.pages()[0].texts.at(0).text, "Page 1/{nb}");
}

// An image placed twice under its name is embedded once; other bytes under the same name would
// make one of the two vanish from the document.
TEST(PdfLayoutFlow, AnImageIsKeptOnceByItsName) {
    ProbeDocument doc;
    doc.addPage();
    doc.image("a.png", "bytes of a", 10, 10);
    doc.image("a.png", "bytes of a", 10, 10);
    doc.image("b.png", "bytes of b", 10, 10);
    EXPECT_EQ(doc.pages()[0].images.size(), 3u);
    // Three placements but two stored images: repeating a name is fine as long as the bytes are
    // the same.
    EXPECT_EQ(doc.images(), (ds::PdfImages{{"a.png", "bytes of a"}, {"b.png", "bytes of b"}}));
    EXPECT_THROW(doc.image("a.png", "other bytes", 10, 10), std::logic_error);
    // The refused image must not leave a placement behind on the page.
    EXPECT_EQ(doc.pages()[0].images.size(), 3u);
}

TEST(PdfLayoutFlow, MisuseIsAProgrammingError) {
    ProbeDocument doc;
    EXPECT_THROW(doc.cell(0, 10, "x", true), std::logic_error) << "before the first page";
    // A plain document is used because the probe's header selects a font.
    ds::PdfDocument bare;
    bare.addPage();
    EXPECT_THROW(bare.cell(0, 10, "x", true), std::logic_error) << "no font selected";
    bare.close();
    // Adding a page after the close throws, while closing twice is accepted.
    EXPECT_THROW(bare.addPage(), std::logic_error);
}

TEST(Cp1252, ConvertsWhatTheCodePageHoldsAndMarksTheRest) {
    struct Case {
        const char* utf8;
        std::string bytes;
    };
    // A well-formed character that the page lacks gives one mark, however many bytes it has;
    // malformed input gives one for each byte that cannot be used, so the three surrogate bytes
    // give three. The literal before "d" is split because a hex escape takes in all hex digits
    // that follow, and "d" is one.
    const std::vector<Case> cases = {
        {"Mr.Vardeli ", "Mr.Vardeli "},
        {"Zo\xC3\xAB M\xC3\xBCller \xC3\x9F\xC3\xBF", "Zo\xEB M\xFCller \xDF\xFF"},
        {"\xC2\xA0\xC2\xA9", "\xA0\xA9"},
        {"\xE2\x82\xAC 5 \xE2\x80\xA6 \xE2\x80\x99", "\x80 5 \x85 \x92"},
        {"\xC5\xA0\xC5\xBD\xC5\x92\xC5\xB8", "\x8A\x8E\x8C\x9F"},
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "?\xF3"
         "d?"},                             // Ł and ź are not in the page
        {"\xE4\xB8\xAD\xE6\x96\x87", "??"}, // one mark per character
        {"\xF0\x9F\x98\x80!", "?!"},        // four-byte character
        {"\xC2\x81\xC2\x9D", "??"},         // unused bytes of the page
        {"\xFF\xFE", "??"},                 // not UTF-8
        {"ab\xC3", "ab?"},                  // truncated sequence
        {"\xC0\xAF", "??"},                 // overlong "/"
        {"\xED\xA0\x80", "???"},            // surrogate
        {"\xE2\x82", "??"},                 // truncated three-byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(ds::toCp1252(c.utf8), c.bytes) << c.utf8;
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // All six characters must come out, the three control characters as marks.
    EXPECT_EQ(ds::toCp1252(std::string_view("a\0b\tc\x7F", 6)), "a?b?c?")
        << "control characters have no glyph";
}

} // namespace
