// A plottable of filled polygons in data coordinates, each in its own colour: contour bands in
// a plot area and the band boxes of a colour bar.
#pragma once

#include <QColor>
#include <QPolygonF>
#include <qcustomplot.h>
#include <vector>

namespace ds::plot {

class PolygonPlottable : public QCPAbstractPlottable {
    Q_OBJECT
public:
    struct Piece {
        QPolygonF polygon;
        QColor colour;
    };

    PolygonPlottable(QCPAxis* keyAxis, QCPAxis* valueAxis, std::vector<Piece> pieces);

    double selectTest(const QPointF& pos, bool onlySelectable,
                      QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange,
                         QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    std::vector<Piece> pieces_;
};

} // namespace ds::plot
