/*
 * Paints a message on a limited number of lines and keeps the tooltip in step with what is
 * visible. Painting and the elision test share one wrapping routine, so the tooltip repeats the
 * message just when the drawn text is cut. Nothing about the wrapping is cached: the tooltip is
 * worked out again whenever the message, cause, size, font or style changes.
 */
#include "ui/StatusLabel.h"

#include "ui/PlainToolTip.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>

namespace ds {

StatusLabel::StatusLabel(const QString& text, QString widthText, int lines, QWidget* parent)
    : QLabel(text, parent), widthText_(std::move(widthText)), lines_(lines) {
    // Messages carry what was typed (names, addresses, paths): never read as markup.
    setTextFormat(Qt::PlainText);
    // The label never widens its cells; it takes the width they have.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// Call this before setCause(): the old cause is dropped here, ahead of the tooltip update, so it
// is never shown with the new message.
void StatusLabel::setMessage(const QString& text) {
    setText(text);
    cause_.clear();
    updateToolTip();
    update();
}

void StatusLabel::setCause(const QString& cause) {
    cause_ = cause;
    updateToolTip();
}

// Depends on the sample text, font and line count but not on the message, so a long message cannot
// move the layout. With two lines, a line spacing of 16 and no margins or frame, the height is 32.
QSize StatusLabel::sizeHint() const {
    ensurePolished();
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    const int frame = 2 * frameWidth();
    return {metrics.horizontalAdvance(widthText_) + margins.left() + margins.right() + frame +
                2 * margin(),
            metrics.lineSpacing() * lines_ + margins.top() + margins.bottom() + frame +
                2 * margin()};
}

QSize StatusLabel::minimumSizeHint() const {
    return sizeHint();
}

QStringList StatusLabel::fittedLines(bool* elided) const {
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QFontMetrics metrics(font());
    // Margins can use up the whole contents rectangle; wrapping still needs a positive width.
    const int width = std::max(area.width(), 1);
    QStringList lines;
    bool cut = false;

    QTextLayout layout(text(), font());
    QTextOption option;
    // A long word (an address, a path) still breaks rather than running out of the label.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The line has no length until its width is set, so this comes before textLength() is
        // read.
        line.setLineWidth(width);
        // With lines_ at 2, the first pass stores a wrapped line and the second, finding one
        // stored, takes everything left. lines_ must be at least 1, or this never matches and the
        // count is unlimited.
        if (lines.size() == lines_ - 1) {
            // The last line that fits takes the rest of the message, elided if need be.
            const QString rest = text().mid(line.textStart());
            const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
            // elidedText() returns its input unchanged when it fits, so a difference means text
            // was lost.
            cut = shown != rest;
            lines.push_back(shown);
            break;
        }
        lines.push_back(text().mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (elided)
        *elided = cut;
    return lines;
}

bool StatusLabel::isElided() const {
    bool elided = false;
    fittedLines(&elided);
    return elided;
}

void StatusLabel::updateToolTip() {
    QStringList parts;
    if (isElided())
        parts << text();
    if (!cause_.isEmpty())
        parts << cause_;
    setToolTip(plainToolTip(parts.join(QLatin1Char('\n'))));
}

void StatusLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The frame and the style sheet's background, as QLabel draws them.
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QFontMetrics metrics(font());
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QStringList lines = fittedLines();
    const int height = metrics.lineSpacing() * static_cast<int>(lines.size());
    // Centres the block vertically: one line of 16 in an area 48 high starts 16 below its top.
    int y = area.top() + (area.height() - height) / 2;
    for (const QString& line : lines) {
        painter.drawText(QRect(area.left(), y, area.width(), metrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += metrics.lineSpacing();
    }
}

// A new width moves the line breaks, so a message that fitted may now be cut, or the reverse.
void StatusLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updateToolTip();
}

void StatusLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateToolTip();
}

} // namespace ds
