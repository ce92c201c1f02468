/*
 * The header prints no text and only moves the content down; the footer writes {nb} literally
 * beside the current page number.
 */
#include "report/ReportDocument.h"

#include <string>

namespace ds {

void PDF::header() {
    setFont(FontFamily::Arial, FontStyle::Bold, 15);
    indent(10);
    lineBreak(20);
}

void PDF::footer() {
    setY(-15);
    setFont(FontFamily::Arial, FontStyle::Italic, 8);
    cell(0, 10, "Page " + std::to_string(pageNo()) + "/{nb}", false, CellAlign::Centre);
}

} // namespace ds
