#include "platform/plot/FigureCanvas.h"

#include <stdexcept>
#include <string>

namespace ds::plot {

void FigureCanvas::reserve(QSize size) {
    if (image_.width() >= size.width() && image_.height() >= size.height())
        return;
    const QSize grown = size.expandedTo(image_.size());
    // The old pixels need not survive (what is drawn next fills its area first), and letting
    // them go first keeps the two images from being held at once.
    image_ = QImage();
    filledWith_.reset();
    image_ = QImage(grown, QImage::Format_RGB32);
    if (image_.isNull())
        throw std::runtime_error("no memory for a figure of " + std::to_string(size.width()) +
                                 " x " + std::to_string(size.height()) + " pixels");
}

QImage& FigureCanvas::begin(QSize area, const QColor& background) {
    if (touched_.valid()) {
        touched_.get();
        touched_ = {};
    }
    reserve(area);
    if (filledWith_ != background.rgb())
        image_.fill(background);
    // What is drawn next changes it.
    filledWith_.reset();
    area_ = area;
    return image_;
}

void FigureCanvas::fill(const QColor& colour) {
    image_.fill(colour);
    filledWith_ = colour.rgb();
}

} // namespace ds::plot
