#include "platform/plot/PolygonPlottable.h"

namespace ds::plot {

PolygonPlottable::PolygonPlottable(QCPAxis* keyAxis, QCPAxis* valueAxis, std::vector<Piece> pieces)
    : QCPAbstractPlottable(keyAxis, valueAxis), pieces_(std::move(pieces)) {
    setSelectable(QCP::stNone);
}

double PolygonPlottable::selectTest(const QPointF&, bool, QVariant*) const {
    return -1.0;
}

QCPRange PolygonPlottable::getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain) const {
    QCPRange range;
    foundRange = false;
    for (const Piece& piece : pieces_) {
        for (const QPointF& p : piece.polygon) {
            if ((inSignDomain == QCP::sdPositive && p.x() <= 0) ||
                (inSignDomain == QCP::sdNegative && p.x() >= 0))
                continue;
            range = foundRange ? QCPRange(qMin(range.lower, p.x()), qMax(range.upper, p.x()))
                               : QCPRange(p.x(), p.x());
            foundRange = true;
        }
    }
    return range;
}

QCPRange PolygonPlottable::getValueRange(bool& foundRange, QCP::SignDomain inSignDomain,
                                         const QCPRange&) const {
    QCPRange range;
    foundRange = false;
    for (const Piece& piece : pieces_) {
        for (const QPointF& p : piece.polygon) {
            if ((inSignDomain == QCP::sdPositive && p.y() <= 0) ||
                (inSignDomain == QCP::sdNegative && p.y() >= 0))
                continue;
            range = foundRange ? QCPRange(qMin(range.lower, p.y()), qMax(range.upper, p.y()))
                               : QCPRange(p.y(), p.y());
            foundRange = true;
        }
    }
    return range;
}

void PolygonPlottable::draw(QCPPainter* painter) {
    // Without anti-aliasing, pieces that share an edge tile the plane exactly (each pixel goes
    // to the piece that holds its centre), so no seam lets the background through, and a
    // sliver thinner than a pixel covers next to nothing. An outline would close the seams
    // too, but it turns every sliver into a solid line.
    painter->setAntialiasing(false);
    painter->setPen(Qt::NoPen);
    QPolygonF pixels;
    for (const Piece& piece : pieces_) {
        pixels.resize(piece.polygon.size());
        for (qsizetype i = 0; i < piece.polygon.size(); ++i)
            pixels[i] = coordsToPixels(piece.polygon[i].x(), piece.polygon[i].y());
        painter->setBrush(piece.colour);
        painter->drawPolygon(pixels);
    }
}

void PolygonPlottable::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
    if (pieces_.empty())
        return;
    painter->setPen(Qt::NoPen);
    painter->setBrush(pieces_.front().colour);
    painter->drawRect(rect);
}

} // namespace ds::plot
