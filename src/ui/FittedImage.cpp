/*
 * Draws a pixmap on an inner canvas that the scroll area holds as its widget. setActualSize()
 * switches both together: the canvas picks its drawing rectangle, the scroll area whether it
 * stretches the canvas to the viewport.
 */
#include "ui/FittedImage.h"

#include <QPainter>

namespace ds {

class FittedImage::Canvas final : public QWidget {
public:
    Canvas(QPixmap image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {}

    bool actual = false;

    QRect imageRect() const {
        if (actual || image_.isNull())
            return {QPoint(0, 0), image_.deviceIndependentSize().toSize()};
        QSize fitted = image_.deviceIndependentSize().toSize();
        // A 200x100 image in a 400x400 canvas becomes 400x200, drawn at (0, 100).
        fitted.scale(size(), Qt::KeepAspectRatio);
        return {QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted};
    }
    QSize sizeHint() const override { return image_.deviceIndependentSize().toSize(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !actual);
        painter.drawPixmap(imageRect(), image_);
    }

private:
    QPixmap image_;
};

FittedImage::FittedImage(QPixmap image, QWidget* parent)
    : QScrollArea(parent), canvas_(new Canvas(std::move(image), this)) {
    setAlignment(Qt::AlignCenter);
    setWidget(canvas_);
    setActualSize(false);
}

void FittedImage::setActualSize(bool actual) {
    actual_ = actual;
    canvas_->actual = actual;
    // Fitting: the canvas is the viewport, whatever its size. 1:1: the image's own size, scrolled.
    setWidgetResizable(!actual);
    // The scroll area no longer sizes the canvas, which would otherwise keep the size it had when
    // fitted.
    if (actual)
        canvas_->resize(canvas_->sizeHint());
    canvas_->update();
}

QRect FittedImage::shownRect() const {
    // A scrolled canvas has a negative position, which this adds.
    return canvas_->imageRect().translated(canvas_->pos());
}

} // namespace ds
