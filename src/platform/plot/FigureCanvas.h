// The image figures are drawn into, kept from one figure to the next: a fresh image of figure
// size costs a page fault for every 4 KiB page on first touch, a thousand per figure.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <future>
#include <optional>
#include <utility>

namespace ds::plot {

class FigureCanvas {
public:
    // Makes the image at least `size` now, so that figures up to that size reuse it. Throws
    // std::runtime_error when the memory cannot be had.
    void reserve(QSize size);

    // The image, grown to at least `area` when it must and filled with `background`, for a
    // figure drawn into its top-left `area`: the area stays the canvas's until the next call.
    // What lies outside the area is no part of the figure. Waits first for another thread
    // filling the image (touchedBy). Throws like reserve().
    QImage& begin(QSize area, const QColor& background);

    // Fills the whole image, which touches every page of it; a begin() with the same background
    // then need not fill it again.
    void fill(const QColor& colour);

    // Another thread is filling the image (fill), to fault its pages in, and makes `touched`
    // ready when it is done; until then only that thread uses the canvas.
    void touchedBy(std::shared_future<void> touched) { touched_ = std::move(touched); }

    // The image and the area of the figure last drawn into it.
    QImage& image() { return image_; }
    QRect area() const { return QRect(QPoint(0, 0), area_); }

    // A copy of the figure last drawn, the size of its area.
    QImage copyOfFigure() const { return image_.copy(area()); }

    // Gives the memory back; the next begin() makes a new image.
    void release() {
        image_ = QImage();
        area_ = QSize();
        filledWith_.reset();
    }

private:
    QImage image_;
    QSize area_;
    std::optional<QRgb> filledWith_; // the image holds only this colour
    std::shared_future<void> touched_;
};

} // namespace ds::plot
