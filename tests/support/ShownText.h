// What an operator reads in a label or a tooltip. Qt takes a text that looks like markup as
// markup unless the widget is told otherwise (a tooltip always decides by its text), and then
// shows only what the markup renders to.
#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>

namespace ds::test {

inline bool readAsMarkup(Qt::TextFormat format, const QString& text) {
    return format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
}

inline QString renderedMarkup(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

inline QString shownText(const QLabel& label) {
    return readAsMarkup(label.textFormat(), label.text()) ? renderedMarkup(label.text())
                                                          : label.text();
}

inline QString shownToolTip(const QString& toolTip) {
    return readAsMarkup(Qt::AutoText, toolTip) ? renderedMarkup(toolTip) : toolTip;
}

} // namespace ds::test
