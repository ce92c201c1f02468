#include "platform/plot/Axes3DElement.h"

#include "platform/plot/NiceTicks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>

namespace ds::plot {
namespace {

struct Vec3 {
    double x, y, z;
};

double dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The box spans [-0.5, 0.5] in x and y and is a little lower than wide.
constexpr double kBoxHalfHeight = 0.375;

class Projection {
public:
    Projection(double elevationDeg, double azimuthDeg) {
        const double el = elevationDeg * std::numbers::pi / 180.0;
        const double az = azimuthDeg * std::numbers::pi / 180.0;
        right_ = {-std::sin(az), std::cos(az), 0.0};
        up_ = {-std::sin(el) * std::cos(az), -std::sin(el) * std::sin(az), std::cos(el)};
        towardsEye_ = {std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)};
    }
    // Screen coordinates with y growing upwards, before fitting into the element.
    QPointF screen(const Vec3& p) const { return {dot(p, right_), dot(p, up_)}; }
    double nearness(const Vec3& p) const { return dot(p, towardsEye_); }
    const Vec3& towardsEye() const { return towardsEye_; }

private:
    Vec3 right_{};
    Vec3 up_{};
    Vec3 towardsEye_{};
};

struct Span {
    double low;
    double high;
    // Data value to box coordinate.
    double box(double value, double half) const {
        return high > low ? -half + 2.0 * half * (value - low) / (high - low) : 0.0;
    }
};

QString tickText(double value) {
    return QString::number(value, 'g', 6);
}

} // namespace

Axes3DElement::Axes3DElement(QCustomPlot* plot, Axes3D axes)
    : QCPLayoutElement(plot), axes_(std::move(axes)) {}

void Axes3DElement::applyDefaultAntialiasingHint(QCPPainter* painter) const {
    painter->setAntialiasing(true);
}

void Axes3DElement::draw(QCPPainter* painter) {
    const FilledContour& contour = axes_.contour;
    const Span xs{contour.xMin, contour.xMax};
    const Span ys{contour.yMin, contour.yMax};
    const Span zs{contour.levels.empty() ? 0.0 : contour.levels.front(),
                  contour.levels.empty() ? 1.0 : contour.levels.back()};
    const Projection projection(axes_.elevationDeg, axes_.azimuthDeg);
    const Vec3& eye = projection.towardsEye();

    const double h = kBoxHalfHeight;
    // Fit the projected box into the element, leaving room for ticks and labels.
    double left = 1e300, rightEdge = -1e300, bottom = 1e300, top = -1e300;
    for (const double cx : {-0.5, 0.5})
        for (const double cy : {-0.5, 0.5})
            for (const double cz : {-h, h}) {
                const QPointF s = projection.screen({cx, cy, cz});
                left = std::min(left, s.x());
                rightEdge = std::max(rightEdge, s.x());
                bottom = std::min(bottom, s.y());
                top = std::max(top, s.y());
            }
    const QFontMetricsF metrics(mParentPlot->font());
    const double room = 3.2 * metrics.height() + 8.0;
    const QRectF area = QRectF(mRect).adjusted(room, room * 0.5, -room, -room);
    const double scale =
        std::min(area.width() / (rightEdge - left), area.height() / (top - bottom));
    const QPointF centre = area.center();
    const QPointF boxCentre((left + rightEdge) / 2.0, (bottom + top) / 2.0);
    const auto toPixel = [&](const Vec3& p) {
        const QPointF s = projection.screen(p);
        return QPointF(centre.x() + (s.x() - boxCentre.x()) * scale,
                       centre.y() - (s.y() - boxCentre.y()) * scale);
    };

    // The three panes on the far side of the box.
    const double backX = eye.x > 0 ? -0.5 : 0.5;
    const double backY = eye.y > 0 ? -0.5 : 0.5;
    const double floorZ = eye.z > 0 ? -h : h;
    const double frontX = -backX;
    const double frontY = -backY;
    const QColor paneColour(242, 242, 242);
    const QColor paneEdge(200, 200, 200);
    const QColor gridColour(210, 210, 210);
    const auto pane = [&](std::array<Vec3, 4> corners) {
        QPolygonF polygon;
        for (const Vec3& c : corners)
            polygon << toPixel(c);
        painter->setPen(QPen(paneEdge, 0));
        painter->setBrush(paneColour);
        painter->drawPolygon(polygon);
    };
    pane({Vec3{backX, -0.5, -h}, {backX, 0.5, -h}, {backX, 0.5, h}, {backX, -0.5, h}});
    pane({Vec3{-0.5, backY, -h}, {0.5, backY, -h}, {0.5, backY, h}, {-0.5, backY, h}});
    pane({Vec3{-0.5, -0.5, floorZ}, {0.5, -0.5, floorZ}, {0.5, 0.5, floorZ}, {-0.5, 0.5, floorZ}});

    const std::vector<double> xTicks = niceTicks(xs.low, xs.high);
    const std::vector<double> yTicks = niceTicks(ys.low, ys.high);
    const std::vector<double> zTicks = niceTicks(zs.low, zs.high);
    painter->setPen(QPen(gridColour, 0));
    for (const double t : xTicks) {
        const double bx = xs.box(t, 0.5);
        painter->drawLine(toPixel({bx, -0.5, floorZ}), toPixel({bx, 0.5, floorZ}));
        painter->drawLine(toPixel({bx, backY, -h}), toPixel({bx, backY, h}));
    }
    for (const double t : yTicks) {
        const double by = ys.box(t, 0.5);
        painter->drawLine(toPixel({-0.5, by, floorZ}), toPixel({0.5, by, floorZ}));
        painter->drawLine(toPixel({backX, by, -h}), toPixel({backX, by, h}));
    }
    for (const double t : zTicks) {
        const double bz = zs.box(t, h);
        painter->drawLine(toPixel({backX, -0.5, bz}), toPixel({backX, 0.5, bz}));
        painter->drawLine(toPixel({-0.5, backY, bz}), toPixel({0.5, backY, bz}));
    }

    // Flat bands seen from above: a lower band lies behind every higher one, so draw bottom up,
    // and far to near within one height.
    struct Projected {
        double z;
        double nearness;
        QPolygonF polygon;
        QColor colour;
    };
    std::vector<Projected> pieces;
    pieces.reserve(contour.polygons.size());
    for (const BandPolygon& band : contour.polygons) {
        const double value = band.band < static_cast<int>(contour.bandValues.size())
                                 ? contour.bandValues[band.band]
                                 : zs.low;
        const double bz = zs.box(value, h);
        Projected piece{bz, 0.0, {}, {}};
        for (const Point2& p : band.points) {
            const Vec3 v{xs.box(p.x, 0.5), ys.box(p.y, 0.5), bz};
            piece.nearness += projection.nearness(v) / static_cast<double>(band.points.size());
            piece.polygon << toPixel(v);
        }
        const Rgb c = band.band < static_cast<int>(contour.bandColours.size())
                          ? contour.bandColours[band.band]
                          : Rgb{};
        piece.colour = QColor(c.r, c.g, c.b);
        pieces.push_back(std::move(piece));
    }
    std::sort(pieces.begin(), pieces.end(), [flip = eye.z < 0](const auto& a, const auto& b) {
        if (a.z != b.z)
            return flip ? a.z > b.z : a.z < b.z;
        return a.nearness < b.nearness;
    });
    for (const Projected& piece : pieces) {
        painter->setPen(QPen(piece.colour, 0));
        painter->setBrush(piece.colour);
        painter->drawPolygon(piece.polygon);
    }

    // Axes on the near edges of the floor and on the leftmost upright edge.
    double zAxisX = -0.5, zAxisY = -0.5;
    double leftmost = 1e300;
    for (const double cx : {-0.5, 0.5})
        for (const double cy : {-0.5, 0.5}) {
            const double sx = projection.screen({cx, cy, 0.0}).x();
            if (sx < leftmost) {
                leftmost = sx;
                zAxisX = cx;
                zAxisY = cy;
            }
        }

    painter->setPen(QPen(Qt::black, 1.0));
    painter->setBrush(Qt::NoBrush);
    const double tickLength = 5.0;
    const double gap = 4.0;
    struct AxisSpec {
        Vec3 from;
        Vec3 to;
        QPointF outward; // unit direction on screen
        std::vector<double> ticks;
        std::function<Vec3(double)> at;
        QString label;
        bool turnLabel;
    };
    const auto screenDirection = [&](const Vec3& base, const Vec3& offset) {
        const QPointF a = toPixel(base);
        const QPointF b = toPixel({base.x + offset.x, base.y + offset.y, base.z + offset.z});
        const QPointF d = b - a;
        const double length = std::hypot(d.x(), d.y());
        return length > 0 ? d / length : QPointF(0, 1);
    };
    std::vector<AxisSpec> specs;
    specs.push_back({{-0.5, frontY, floorZ},
                     {0.5, frontY, floorZ},
                     screenDirection({0.0, frontY, floorZ}, {0.0, frontY, 0.0}),
                     xTicks,
                     [&](double t) {
                         return Vec3{xs.box(t, 0.5), frontY, floorZ};
                     },
                     QString::fromStdString(axes_.axisLabels[0]),
                     false});
    specs.push_back({{frontX, -0.5, floorZ},
                     {frontX, 0.5, floorZ},
                     screenDirection({frontX, 0.0, floorZ}, {frontX, 0.0, 0.0}),
                     yTicks,
                     [&](double t) {
                         return Vec3{frontX, ys.box(t, 0.5), floorZ};
                     },
                     QString::fromStdString(axes_.axisLabels[1]),
                     false});
    specs.push_back({{zAxisX, zAxisY, -h},
                     {zAxisX, zAxisY, h},
                     QPointF(-1.0, 0.0),
                     zTicks,
                     [&](double t) {
                         return Vec3{zAxisX, zAxisY, zs.box(t, h)};
                     },
                     QString::fromStdString(axes_.axisLabels[2]),
                     true});

    const QFont font = mParentPlot->font();
    painter->setFont(font);
    for (const AxisSpec& spec : specs) {
        painter->setPen(QPen(Qt::black, 1.0));
        painter->drawLine(toPixel(spec.from), toPixel(spec.to));
        double widest = 0.0;
        for (const double t : spec.ticks) {
            const QPointF p = toPixel(spec.at(t));
            painter->drawLine(p, p + spec.outward * tickLength);
            const QString text = tickText(t);
            const QSizeF size = metrics.size(Qt::TextSingleLine, text);
            const double extent = 0.5 * (std::abs(spec.outward.x()) * size.width() +
                                         std::abs(spec.outward.y()) * size.height());
            widest = std::max(widest, 2.0 * extent);
            const QPointF c = p + spec.outward * (tickLength + gap + extent);
            painter->drawText(QRectF(c.x() - size.width() / 2, c.y() - size.height() / 2,
                                     size.width(), size.height()),
                              Qt::AlignCenter, text);
        }
        const QPointF middle = (toPixel(spec.from) + toPixel(spec.to)) / 2.0;
        const QSizeF size = metrics.size(Qt::TextSingleLine, spec.label);
        const QSizeF turned = spec.turnLabel ? size.transposed() : size;
        const double extent = 0.5 * (std::abs(spec.outward.x()) * turned.width() +
                                     std::abs(spec.outward.y()) * turned.height());
        const QPointF c = middle + spec.outward * (tickLength + 2 * gap + widest + extent);
        painter->save();
        painter->translate(c);
        if (spec.turnLabel)
            painter->rotate(-90.0);
        painter->drawText(
            QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()),
            Qt::AlignCenter, spec.label);
        painter->restore();
    }
}

} // namespace ds::plot
