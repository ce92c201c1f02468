// A three-dimensional plot area as a layout element: flat contour bands lifted to their band
// heights inside an orthographic box with three labelled axes, painted back to front. The box
// is stretched so that it and its axis texts fill the element, as a 2-D plot area fills its
// own.
#pragma once

#include "platform/plot/BoxView.h"
#include "platform/plot/Figure.h"

#include <qcustomplot.h>
#include <vector>

namespace ds::plot {

class Axes3DElement : public QCPLayoutElement {
    Q_OBJECT
public:
    Axes3DElement(QCustomPlot* plot, Axes3D axes);

protected:
    void draw(QCPPainter* painter) override;
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;

private:
    // Data ranges, ticks and which sides of the box face away from the eye.
    struct Scene {
        Span xs, ys, zs;
        std::vector<double> xTicks, yTicks, zTicks;
        double backX = 0.0, backY = 0.0, floorZ = 0.0;
    };
    struct PlacedText {
        QString text;
        QPointF centre;
        QSizeF size; // before turning
        bool turned = false;
        QRectF bounds() const;
    };
    // One axis as drawn: its line, tick marks, tick labels and label.
    struct AxisDrawing {
        QLineF line;
        std::vector<QLineF> ticks;
        std::vector<PlacedText> texts; // tick labels, then the axis label
    };

    Scene scene() const;
    BoxView fitBox(const Scene& scene, const QFontMetricsF& metrics) const;
    std::vector<AxisDrawing> layOutAxes(const Scene& scene, const BoxView& view,
                                        const QFontMetricsF& metrics) const;
    void drawPanes(QCPPainter* painter, const Scene& scene, const BoxView& view) const;
    void drawGrid(QCPPainter* painter, const Scene& scene, const BoxView& view) const;
    void drawBands(QCPPainter* painter, const Scene& scene, const BoxView& view) const;
    void drawAxes(QCPPainter* painter, const std::vector<AxisDrawing>& axes) const;

    Axes3D axes_;
};

} // namespace ds::plot
