// What a laid-out page holds before it becomes PDF: texts and images placed in millimetres from
// the page's top-left corner, so a layout can be checked without parsing a PDF.
#pragma once

#include <functional>
#include <map>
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

// One text cell: the cell's rectangle, how its single line sits in it, and the UTF-8 text.
struct PdfTextItem {
    PdfFont font;
    double x = 0, y = 0, width = 0, height = 0;
    CellAlign align = CellAlign::Left;
    std::string text;
};

// A PNG image, known by its name, stretched to exactly this rectangle.
struct PdfImageItem {
    std::string name;
    double x = 0, y = 0, width = 0, height = 0;
};

// The PNG bytes of every image the pages place, by name.
using PdfImages = std::map<std::string, std::string, std::less<>>;

struct PdfPage {
    std::vector<PdfTextItem> texts;
    std::vector<PdfImageItem> images;
};

} // namespace ds
