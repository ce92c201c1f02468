// A three-dimensional plot area as a layout element: flat contour bands lifted to their band
// heights inside an orthographic box with three labelled axes, painted back to front.
#pragma once

#include "platform/plot/Figure.h"

#include <qcustomplot.h>

namespace ds::plot {

class Axes3DElement : public QCPLayoutElement {
    Q_OBJECT
public:
    Axes3DElement(QCustomPlot* plot, Axes3D axes);

protected:
    void draw(QCPPainter* painter) override;
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;

private:
    Axes3D axes_;
};

} // namespace ds::plot
