// Memory that figures are rendered into, kept from one figure to the next: a fresh image of
// figure size would cost a thousand page faults on first touch.
#pragma once

#include "core/ReusableMemory.h"

#include <QImage>
#include <QSize>

namespace ds::plot {

class FigureCanvas {
public:
    // Makes room for an image of `size` now, so that a later, smaller image reuses it and a
    // larger one need not replace memory already touched.
    void reserve(QSize size);

    // An RGB32 image of `size` over the canvas's memory, which grows when it must. The image
    // does not own that memory: it is valid until the next call or the canvas's end, and its
    // pixels are whatever the last figure left there.
    QImage image(QSize size);

    // Gives the memory back; an image still over it must not be used any more.
    void release() { memory_.release(); }

private:
    // Whole huge pages plus a small-page tail: a figure is a little over two huge pages, and
    // rounding it up to three would keep 1.9 MiB per canvas resident for nothing.
    ReusableMemory memory_{ReusableMemory::Rounding::TailInSmallPages};
};

} // namespace ds::plot
