// What a laid-out page holds before it becomes PDF: texts and images placed in millimetres from
// the page's top-left corner, so a layout can be checked without parsing a PDF.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ds {

enum class FontFamily { Times, Arial };
enum class FontStyle { Regular, Bold, Italic };
enum class CellAlign { Left, Centre };

struct PdfFont {
    FontFamily family = FontFamily::Times;
    FontStyle style = FontStyle::Regular;
    double sizePt = 12.0;
    bool operator==(const PdfFont&) const = default;
};

// The standard (never embedded) PDF font serving a family and style: "Arial" is Helvetica.
std::string standardFontName(FontFamily family, FontStyle style);

// A part of a cell's text that is a link: bytes [begin, end) of the text, clickable where they
// are printed, leading to `uri`.
struct PdfLink {
    std::size_t begin = 0, end = 0;
    std::string uri;
    bool operator==(const PdfLink&) const = default;
};

// One text cell: the cell's rectangle, how its single line sits in it, and the UTF-8 text.
struct PdfTextItem {
    PdfFont font;
    double x = 0, y = 0, width = 0, height = 0;
    CellAlign align = CellAlign::Left;
    std::string text;
    std::optional<PdfLink> link;
};

// A PNG image, known by its name, stretched to exactly this rectangle.
struct PdfImageItem {
    std::string name;
    double x = 0, y = 0, width = 0, height = 0;
};

// The PNG bytes of every image the pages place, by name.
using PdfImages = std::map<std::string, std::string, std::less<>>;

// A local date and time to the second, and how far the local time is ahead of UTC when that
// is known.
struct PdfDate {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    std::optional<int> utcOffsetMinutes;
};

// The document information a reader shows as the file's properties. Texts are UTF-8; an empty
// one, or no date, is left out.
struct PdfDocumentInfo {
    std::string title;
    std::string author;
    std::string creator;
    std::optional<PdfDate> created;
};

struct PdfPage {
    std::vector<PdfTextItem> texts;
    std::vector<PdfImageItem> images;
};

} // namespace ds
