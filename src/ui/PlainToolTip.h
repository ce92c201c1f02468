// Tooltips that show a text as it is. A tooltip takes any text that looks like markup as markup
// (it has no plain-text setting), so a name or a path in it could turn into a heading or a link.
#pragma once

#include <QString>

namespace ds {

// The text escaped inside markup that keeps its spaces and line breaks: shown exactly as given.
inline QString plainToolTip(const QString& text) {
    if (text.isEmpty())
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace ds
