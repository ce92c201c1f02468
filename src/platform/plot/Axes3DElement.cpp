#include "platform/plot/Axes3DElement.h"

#include "platform/plot/BandOutline.h"
#include "platform/plot/NiceTicks.h"
#include "platform/plot/TickLabels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>

namespace ds::plot {
namespace {

// The box spans [-0.5, 0.5] in x and y and is a little lower than wide.
constexpr double kBoxHalfHeight = 0.375;
constexpr double kTickLength = 5.0;
constexpr double kGap = 4.0;
// Room left free around everything drawn, in pixels.
constexpr double kPadding = 4.0;
// Fitting passes: the texts' overhang barely changes once the box has its final size.
constexpr int kFitPasses = 3;

const QColor kPaneColour(242, 242, 242);
const QColor kPaneEdge(200, 200, 200);
const QColor kGridColour(210, 210, 210);

QPointF screenDirection(const BoxView& view, const Vec3& base, const Vec3& towards) {
    const QPointF d = view.toPixel(towards) - view.toPixel(base);
    const double length = std::hypot(d.x(), d.y());
    return length > 0 ? d / length : QPointF(0, 1);
}

// Half the extent of a rectangle of `size` along the unit direction `d`.
double extentAlong(const QPointF& d, const QSizeF& size) {
    return 0.5 * (std::abs(d.x()) * size.width() + std::abs(d.y()) * size.height());
}

} // namespace

QRectF Axes3DElement::PlacedText::bounds() const {
    const QSizeF shown = turned ? size.transposed() : size;
    return QRectF(centre.x() - shown.width() / 2, centre.y() - shown.height() / 2, shown.width(),
                  shown.height());
}

Axes3DElement::Axes3DElement(QCustomPlot* plot, Axes3D axes)
    : QCPLayoutElement(plot), axes_(std::move(axes)) {}

void Axes3DElement::applyDefaultAntialiasingHint(QCPPainter* painter) const {
    painter->setAntialiasing(true);
}

void Axes3DElement::draw(QCPPainter* painter) {
    const QFontMetricsF metrics(mParentPlot->font());
    const Scene s = scene();
    const BoxView view = fitBox(s, metrics);
    drawPanes(painter, s, view);
    drawGrid(painter, s, view);
    drawBands(painter, s, view);
    drawAxes(painter, layOutAxes(s, view, metrics));
}

Axes3DElement::Scene Axes3DElement::scene() const {
    const FilledContour& contour = axes_.contour;
    Scene s;
    s.xs = {contour.xMin, contour.xMax};
    s.ys = {contour.yMin, contour.yMax};
    s.zs = {contour.levels.empty() ? 0.0 : contour.levels.front(),
            contour.levels.empty() ? 1.0 : contour.levels.back()};
    s.xTicks = niceTicks(s.xs.low, s.xs.high);
    s.yTicks = niceTicks(s.ys.low, s.ys.high);
    s.zTicks = niceTicks(s.zs.low, s.zs.high);
    const Vec3 eye = Projection(axes_.elevationDeg, axes_.azimuthDeg).towardsEye();
    s.backX = eye.x > 0 ? -0.5 : 0.5;
    s.backY = eye.y > 0 ? -0.5 : 0.5;
    s.floorZ = eye.z > 0 ? -kBoxHalfHeight : kBoxHalfHeight;
    return s;
}

// The box's outline first fills the element; what the axes draw beyond it (ticks, their labels,
// the axis labels) is measured and the box given the room that is left, until it all fits.
BoxView Axes3DElement::fitBox(const Scene& scene, const QFontMetricsF& metrics) const {
    const Projection projection(axes_.elevationDeg, axes_.azimuthDeg);
    const QRectF area = QRectF(mRect).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    BoxView view(projection, kBoxHalfHeight, area);
    for (int pass = 0; pass < kFitPasses; ++pass) {
        const QRectF box = view.boxBounds();
        QRectF content = box;
        for (const AxisDrawing& axis : layOutAxes(scene, view, metrics)) {
            for (const QLineF& tick : axis.ticks)
                content |= QRectF(tick.p1(), tick.p2()).normalized();
            for (const PlacedText& text : axis.texts)
                content |= text.bounds();
        }
        QRectF inner =
            area.adjusted(box.left() - content.left(), box.top() - content.top(),
                          box.right() - content.right(), box.bottom() - content.bottom());
        // A tiny window still gets a box, if a crowded one.
        inner.setWidth(std::max(inner.width(), 0.25 * area.width()));
        inner.setHeight(std::max(inner.height(), 0.25 * area.height()));
        view = BoxView(projection, kBoxHalfHeight, inner);
    }
    return view;
}

// Axes on the near edges of the floor and on the leftmost upright edge, each with its tick
// labels and then its label outside the box.
std::vector<Axes3DElement::AxisDrawing>
Axes3DElement::layOutAxes(const Scene& scene, const BoxView& view,
                          const QFontMetricsF& metrics) const {
    const double h = view.halfHeight();
    const double frontX = -scene.backX;
    const double frontY = -scene.backY;
    const double floorZ = scene.floorZ;
    double zAxisX = -0.5, zAxisY = -0.5;
    double leftmost = 1e300;
    for (const double cx : {-0.5, 0.5})
        for (const double cy : {-0.5, 0.5}) {
            const double sx = view.toPixel({cx, cy, 0.0}).x();
            if (sx < leftmost) {
                leftmost = sx;
                zAxisX = cx;
                zAxisY = cy;
            }
        }

    struct AxisSpec {
        Vec3 from;
        Vec3 to;
        QPointF outward; // unit direction on screen
        const std::vector<double>* ticks;
        std::function<Vec3(double)> at;
        const std::string* label;
        bool turnLabel;
    };
    const std::array<AxisSpec, 3> specs = {{
        {{-0.5, frontY, floorZ},
         {0.5, frontY, floorZ},
         screenDirection(view, {0.0, 0.0, floorZ}, {0.0, frontY, floorZ}),
         &scene.xTicks,
         [&](double t) {
             return Vec3{scene.xs.box(t, 0.5), frontY, floorZ};
         },
         &axes_.axisLabels[0],
         false},
        {{frontX, -0.5, floorZ},
         {frontX, 0.5, floorZ},
         screenDirection(view, {0.0, 0.0, floorZ}, {frontX, 0.0, floorZ}),
         &scene.yTicks,
         [&](double t) {
             return Vec3{frontX, scene.ys.box(t, 0.5), floorZ};
         },
         &axes_.axisLabels[1],
         false},
        {{zAxisX, zAxisY, -h},
         {zAxisX, zAxisY, h},
         QPointF(-1.0, 0.0),
         &scene.zTicks,
         [&](double t) {
             return Vec3{zAxisX, zAxisY, scene.zs.box(t, h)};
         },
         &axes_.axisLabels[2],
         true},
    }};

    std::vector<AxisDrawing> drawings;
    for (const AxisSpec& spec : specs) {
        AxisDrawing axis;
        axis.line = QLineF(view.toPixel(spec.from), view.toPixel(spec.to));
        double widest = 0.0;
        for (const double t : *spec.ticks) {
            const QPointF p = view.toPixel(spec.at(t));
            axis.ticks.emplace_back(p, p + spec.outward * kTickLength);
            const QString text = tickLabel(t);
            const QSizeF size = metrics.size(Qt::TextSingleLine, text);
            const double extent = extentAlong(spec.outward, size);
            widest = std::max(widest, 2.0 * extent);
            axis.texts.push_back(
                {text, p + spec.outward * (kTickLength + kGap + extent), size, false});
        }
        const QString label = QString::fromStdString(*spec.label);
        const QSizeF size = metrics.size(Qt::TextSingleLine, label);
        const double extent = extentAlong(spec.outward, spec.turnLabel ? size.transposed() : size);
        const QPointF middle = axis.line.center();
        axis.texts.push_back({label,
                              middle + spec.outward * (kTickLength + 2 * kGap + widest + extent),
                              size, spec.turnLabel});
        drawings.push_back(std::move(axis));
    }
    return drawings;
}

// The three panes on the far side of the box.
void Axes3DElement::drawPanes(QCPPainter* painter, const Scene& scene, const BoxView& view) const {
    const double h = view.halfHeight();
    const double backX = scene.backX;
    const double backY = scene.backY;
    const double floorZ = scene.floorZ;
    const auto pane = [&](std::array<Vec3, 4> corners) {
        QPolygonF polygon;
        for (const Vec3& c : corners)
            polygon << view.toPixel(c);
        painter->setPen(QPen(kPaneEdge, 0));
        painter->setBrush(kPaneColour);
        painter->drawPolygon(polygon);
    };
    pane({Vec3{backX, -0.5, -h}, {backX, 0.5, -h}, {backX, 0.5, h}, {backX, -0.5, h}});
    pane({Vec3{-0.5, backY, -h}, {0.5, backY, -h}, {0.5, backY, h}, {-0.5, backY, h}});
    pane({Vec3{-0.5, -0.5, floorZ}, {0.5, -0.5, floorZ}, {0.5, 0.5, floorZ}, {-0.5, 0.5, floorZ}});
}

void Axes3DElement::drawGrid(QCPPainter* painter, const Scene& scene, const BoxView& view) const {
    const double h = view.halfHeight();
    const auto line = [&](const Vec3& a, const Vec3& b) {
        painter->drawLine(view.toPixel(a), view.toPixel(b));
    };
    painter->setPen(QPen(kGridColour, 0));
    for (const double t : scene.xTicks) {
        const double bx = scene.xs.box(t, 0.5);
        line({bx, -0.5, scene.floorZ}, {bx, 0.5, scene.floorZ});
        line({bx, scene.backY, -h}, {bx, scene.backY, h});
    }
    for (const double t : scene.yTicks) {
        const double by = scene.ys.box(t, 0.5);
        line({-0.5, by, scene.floorZ}, {0.5, by, scene.floorZ});
        line({scene.backX, by, -h}, {scene.backX, by, h});
    }
    for (const double t : scene.zTicks) {
        const double bz = scene.zs.box(t, h);
        line({scene.backX, -0.5, bz}, {scene.backX, 0.5, bz});
        line({-0.5, scene.backY, bz}, {0.5, scene.backY, bz});
    }
}

// Flat bands seen from above: a lower band lies behind every higher one, so they are drawn
// bottom up (top down when seen from below). All pieces of one band lie in one plane and never
// overlap, so each band is filled as one path: anti-aliased edges then fall only on the band's
// outline, the pieces inside it leave no seams, and a sliver thinner than a pixel comes out as
// faint as its area, not as a line.
void Axes3DElement::drawBands(QCPPainter* painter, const Scene& scene, const BoxView& view) const {
    const FilledContour& contour = axes_.contour;
    std::map<int, std::vector<QPolygonF>> pieces;
    for (const BandPolygon& band : contour.polygons) {
        const double value = band.band < static_cast<int>(contour.bandValues.size())
                                 ? contour.bandValues[band.band]
                                 : scene.zs.low;
        const double bz = scene.zs.box(value, view.halfHeight());
        QPolygonF polygon;
        for (const Point2& p : band.points)
            polygon << view.toPixel({scene.xs.box(p.x, 0.5), scene.ys.box(p.y, 0.5), bz});
        pieces[band.band].push_back(std::move(polygon));
    }
    // Half the pieces' edges are shared inside a band; without them the same pixels come out in
    // less time.
    std::map<int, QPainterPath> bands;
    for (const auto& [band, polygons] : pieces)
        bands.emplace(band, bandOutline(polygons));
    const auto height = [&](int band) {
        return band < static_cast<int>(contour.bandValues.size()) ? contour.bandValues[band]
                                                                  : scene.zs.low;
    };
    std::vector<int> order;
    for (const auto& entry : bands)
        order.push_back(entry.first);
    const bool fromBelow = view.projection().towardsEye().z < 0;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return fromBelow ? height(a) > height(b) : height(a) < height(b);
    });
    for (const int band : order) {
        const Rgb c =
            band < static_cast<int>(contour.bandColours.size()) ? contour.bandColours[band] : Rgb{};
        painter->fillPath(bands[band], QColor(c.r, c.g, c.b));
    }
}

void Axes3DElement::drawAxes(QCPPainter* painter, const std::vector<AxisDrawing>& axes) const {
    painter->setFont(mParentPlot->font());
    painter->setPen(QPen(Qt::black, 1.0));
    painter->setBrush(Qt::NoBrush);
    for (const AxisDrawing& axis : axes) {
        painter->drawLine(axis.line);
        for (const QLineF& tick : axis.ticks)
            painter->drawLine(tick);
        for (const PlacedText& text : axis.texts) {
            painter->save();
            painter->translate(text.centre);
            if (text.turned)
                painter->rotate(-90.0);
            painter->drawText(QRectF(-text.size.width() / 2, -text.size.height() / 2,
                                     text.size.width(), text.size.height()),
                              Qt::AlignCenter, text.text);
            painter->restore();
        }
    }
}

} // namespace ds::plot
