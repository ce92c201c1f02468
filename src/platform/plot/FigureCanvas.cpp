#include "platform/plot/FigureCanvas.h"

#include <cstddef>

namespace ds::plot {
namespace {

std::size_t rgb32Bytes(QSize size) {
    return static_cast<std::size_t>(size.width()) * 4 * static_cast<std::size_t>(size.height());
}

} // namespace

void FigureCanvas::reserve(QSize size) {
    memory_.reserve(rgb32Bytes(size));
}

QImage FigureCanvas::image(QSize size) {
    uchar* const bits = memory_.reserve(rgb32Bytes(size));
    return QImage(bits, size.width(), size.height(), static_cast<qsizetype>(size.width()) * 4,
                  QImage::Format_RGB32);
}

} // namespace ds::plot
