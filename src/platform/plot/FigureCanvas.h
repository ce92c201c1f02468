// The image figures are drawn into, kept from one figure to the next: a fresh image of figure
// size costs a page fault for every 4 KiB page on first touch, a thousand per figure.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <future>
#include <utility>

namespace ds::plot {

class FigureCanvas {
public:
    // Makes the image at least `size` now, so that figures up to that size reuse it. Throws
    // std::runtime_error when the memory cannot be had.
    void reserve(QSize size);

    // The image, grown to at least `area` when it must, for a figure drawn into its top-left
    // `area`: the area stays the canvas's until the next call. What lies outside the area is no
    // part of the figure. Waits first for another thread touching the image (touchedBy). Throws
    // like reserve().
    QImage& begin(QSize area);

    // Another thread is touching the image's pages (filling it) and makes `touched` ready when it
    // is done; until then only that thread uses the image.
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
    }

private:
    QImage image_;
    QSize area_;
    std::shared_future<void> touched_;
};

} // namespace ds::plot
