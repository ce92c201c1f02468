#include "platform/plot/FigureCanvas.h"

#include <cstddef>

namespace ds::plot {

QImage FigureCanvas::image(QSize size) {
    const auto stride = static_cast<std::size_t>(size.width()) * 4;
    uchar* const bits = memory_.reserve(stride * static_cast<std::size_t>(size.height()));
    return QImage(bits, size.width(), size.height(), static_cast<qsizetype>(stride),
                  QImage::Format_RGB32);
}

} // namespace ds::plot
