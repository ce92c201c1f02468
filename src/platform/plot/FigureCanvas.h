// Memory that figures are rendered into, kept from one figure to the next: a fresh image of
// figure size would cost a thousand page faults on first touch.
#pragma once

#include "core/ReusableMemory.h"

#include <QImage>
#include <QSize>

namespace ds::plot {

class FigureCanvas {
public:
    // An RGB32 image of `size` over the canvas's memory, which grows when it must. The image
    // does not own that memory: it is valid until the next call or the canvas's end, and its
    // pixels are whatever the last figure left there.
    QImage image(QSize size);

private:
    ReusableMemory memory_;
};

} // namespace ds::plot
