#include "ui/TextAreaListing.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace ds {

void TextAreaListing::clear() {
    area_.clear();
}

void TextAreaListing::append(std::string_view text) {
    // Insert at the very end without the paragraph break appendPlainText() would add.
    QTextCursor cursor(area_.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

} // namespace ds
