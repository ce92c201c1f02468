/*
 * Builds the QCustomPlot layout of a figure: a title above a row that holds either a 2-D plot
 * area, with an optional colour bar in the column beside it, or a single 3-D element. Contour
 * polygons become coloured pieces on a pair of axes, and the bar draws its boxes from the same
 * levels and band colours, so the two agree. The figure texts hang on the viewport and not in the
 * layout, which is why the row keeps margins free for them. Sizes here are layout pixels, before
 * any print scale.
 */
#include "platform/plot/FigurePlot.h"

#include "platform/plot/Axes3DElement.h"
#include "platform/plot/PolygonPlottable.h"
#include "platform/plot/TickLabels.h"

#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

namespace ds::plot {
namespace {

constexpr double kPixelsPerMm = 3.5;
constexpr int kTextPixels = 13;
constexpr int kTitlePixels = 16;

QFont figureFont(int pixels) {
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels, not points, keeps the text in proportion to the layout whatever the
    // resolution of the device.
    font.setPixelSize(pixels);
    return font;
}

QColor toColour(const Rgb& c) {
    return QColor(c.r, c.g, c.b);
}

// QCustomPlot's own numbers with a real minus sign.
class MinusSignTicker : public QCPAxisTicker {
protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                         int precision) override {
        return withMinusSign(QCPAxisTicker::getTickLabel(tick, locale, formatChar, precision));
    }
};

// Axes made after the plot's own are put on its current layer; lift them above the data.
void liftAxes(QCPAxisRect& rect) {
    for (QCPAxis* axis : rect.axes()) {
        axis->setLayer(QStringLiteral("axes"));
        axis->grid()->setLayer(QStringLiteral("grid"));
    }
}

// Outward ticks on the bottom and left, a plain frame on top and right, no grid.
void styleAxes(QCPAxisRect& rect) {
    liftAxes(rect);
    for (QCPAxis* axis : rect.axes()) {
        axis->setTickLabelFont(figureFont(kTextPixels));
        axis->setTicker(QSharedPointer<MinusSignTicker>::create());
        axis->setTickLength(0, 4);
        axis->setSubTicks(false);
        axis->grid()->setVisible(false);
        axis->setBasePen(QPen(Qt::black, 1));
        axis->setTickPen(QPen(Qt::black, 1));
    }
    // After the loop above, which treats all four sides alike: these two keep their line but lose
    // ticks and labels.
    for (const auto type : {QCPAxis::atTop, QCPAxis::atRight}) {
        QCPAxis* axis = rect.axis(type);
        axis->setVisible(true);
        axis->setTicks(false);
        axis->setTickLabels(false);
    }
}

QCPRange paddedRange(double low, double high) {
    // Equal ends would give an axis of no length: 3 and 3 become 2.5 to 3.5. The negated test
    // sends NaN this way too. Otherwise 0 to 10 becomes -0.5 to 10.5.
    if (!(high > low))
        return QCPRange(low - 0.5, low + 0.5);
    const double pad = 0.05 * (high - low);
    return QCPRange(low - pad, high + pad);
}

// Room that the figure texts need along the left and bottom edges of a figure of `size`.
QMargins textReserve(const std::vector<FigureText>& texts, QSize size) {
    const QFontMetricsF metrics(figureFont(kTextPixels));
    const double line = metrics.height();
    int left = 8;
    int bottom = 8;
    for (const FigureText& text : texts) {
        // The anchor is the text's bottom edge, so the text reaches one line height above it, and
        // 4 pixels stay free. At height 385, fy = 0.02 and a line of 15, that is 7.7 + 15 + 4,
        // rounded up to 27. Texts in the upper half need no room at the bottom.
        if (text.placement == TextPlacement::CentredHorizontally && text.fy < 0.5)
            bottom =
                std::max(bottom, static_cast<int>(std::ceil(text.fy * size.height() + line + 4)));
        if (text.placement == TextPlacement::CentredVerticallyReadingUp && text.fx < 0.5)
            left = std::max(left, static_cast<int>(std::ceil(text.fx * size.width() + line + 4)));
    }
    return QMargins(left, 4, 16, bottom);
}

// The row under the title. The figure texts stand at fractions of the figure's size, so the
// room kept for them is worked out again whenever the plot is laid out: for the PNG's size, and
// for a window at whatever size the operator gives it.
class FigureTextRow : public QCPLayoutGrid {
public:
    explicit FigureTextRow(std::vector<FigureText> texts) : texts_(std::move(texts)) {
        // With automatic margins on, the layout would work out its own and overwrite those set in
        // update().
        setAutoMargins(QCP::msNone);
    }

    void update(UpdatePhase phase) override {
        // Before the base class turns the margins into the inner rectangle.
        if (phase == upMargins && mParentPlot)
            setMargins(textReserve(texts_, mParentPlot->viewport().size()));
        QCPLayoutGrid::update(phase);
    }

private:
    std::vector<FigureText> texts_;
};

void addFigureText(QCustomPlot& plot, const FigureText& text) {
    auto* item = new QCPItemText(&plot);
    // These texts stand outside the axes, where clipping to the axis rectangle would cut them
    // away.
    item->setClipToAxisRect(false);
    item->setFont(figureFont(kTextPixels));
    item->setText(QString::fromStdString(text.text));
    item->position->setType(QCPItemPosition::ptViewportRatio);
    // Viewport ratios count from the top left downwards, the figure's fractions from the lower
    // left upwards: fy = 0.02 becomes 0.98.
    item->position->setCoords(text.fx, 1.0 - text.fy);
    if (text.placement == TextPlacement::CentredHorizontally) {
        item->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    } else {
        // Turned a quarter left, the text's top edge faces left: the point sits on the left
        // edge of the turned text, halfway up.
        item->setRotation(-90.0);
        item->setPositionAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
}

std::vector<PolygonPlottable::Piece> contourPieces(const FilledContour& contour) {
    std::vector<PolygonPlottable::Piece> pieces;
    pieces.reserve(contour.polygons.size());
    for (const BandPolygon& band : contour.polygons) {
        QPolygonF polygon;
        for (const Point2& p : band.points)
            polygon << QPointF(p.x, p.y);
        // A band number without a colour throws std::out_of_range here instead of reading past the
        // end.
        pieces.push_back({polygon, toColour(contour.bandColours.at(band.band))});
    }
    return pieces;
}

QCPAxisRect* addColourBar(QCustomPlot& plot, QCPLayoutGrid& row, const FilledContour& contour,
                          const ColourBar& bar) {
    // Made without the default axes; the four needed are added by hand, with the values on the
    // right.
    auto* rect = new QCPAxisRect(&plot, false);
    row.addElement(0, 1, rect);
    QCPAxis* key = rect->addAxis(QCPAxis::atBottom);
    QCPAxis* value = rect->addAxis(QCPAxis::atRight);
    for (const auto type : {QCPAxis::atTop, QCPAxis::atLeft})
        rect->addAxis(type);
    liftAxes(*rect);
    for (QCPAxis* axis : rect->axes()) {
        axis->setTicks(false);
        axis->setTickLabels(false);
        axis->grid()->setVisible(false);
        axis->setBasePen(QPen(Qt::black, 1));
    }
    key->setRange(0.0, 1.0);
    value->setTicks(true);
    value->setTickLabels(true);
    value->setTickLabelFont(figureFont(kTextPixels));
    value->setTickLength(0, 4);
    value->setSubTicks(false);
    value->setTickPen(QPen(Qt::black, 1));
    // A logarithmic axis cannot hold zero or less, so the lowest level decides the scale. This
    // needs at least one level, in ascending order.
    const bool logarithmic = contour.levels.front() > 0.0;
    if (logarithmic)
        value->setScaleType(QCPAxis::stLogarithmic);
    value->setRange(contour.levels.front(), contour.levels.back());
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    // Ticks and labels are paired by index; whichever list is longer loses its surplus.
    for (std::size_t i = 0; i < bar.ticks.size() && i < bar.labels.size(); ++i)
        ticker->addTick(bar.ticks[i], QString::fromStdString(bar.labels[i]));
    ticker->setSubTickCount(0);
    value->setTicker(ticker);

    std::vector<PolygonPlottable::Piece> boxes;
    // n levels make n - 1 boxes: levels 1, 10 and 100 give one box from 1 to 10 and one from 10 to
    // 100, equally tall on the logarithmic axis.
    for (std::size_t k = 0; k + 1 < contour.levels.size(); ++k) {
        const double lo = contour.levels[k];
        const double hi = contour.levels[k + 1];
        boxes.push_back(
            {QPolygonF({QPointF(0, lo), QPointF(1, lo), QPointF(1, hi), QPointF(0, hi)}),
             toColour(contour.bandColours.at(k))});
    }
    new PolygonPlottable(key, value, std::move(boxes));
    // Equal minimum and maximum widths fix the bar at 16 pixels, while its height follows the row.
    rect->setMinimumSize(QSize(16, 50));
    rect->setMaximumSize(QSize(16, QWIDGETSIZE_MAX));
    // composePlot turns on dragging and zooming for the whole plot; without orientations the bar
    // stays at its levels.
    rect->setRangeDrag({});
    rect->setRangeZoom({});
    // Nothing is drawn left of the bar: no margin there beyond the column spacing.
    rect->setAutoMargins(QCP::msRight | QCP::msTop | QCP::msBottom);
    rect->setMargins(QMargins(0, 0, 0, 0));
    return rect;
}

void compose2D(QCustomPlot& plot, QCPLayoutGrid& row, const Axes2D& axes) {
    auto* rect = new QCPAxisRect(&plot, true);
    row.addElement(0, 0, rect);
    styleAxes(*rect);
    QCPAxis* x = rect->axis(QCPAxis::atBottom);
    QCPAxis* y = rect->axis(QCPAxis::atLeft);
    if (axes.contour) {
        new PolygonPlottable(x, y, contourPieces(*axes.contour));
        x->setRange(axes.contour->xMin, axes.contour->xMax);
        y->setRange(axes.contour->yMin, axes.contour->yMax);
    } else {
        x->setRange(0.0, 1.0);
        y->setRange(0.0, 1.0);
    }
    // The line comes after the contour on purpose: when both are present, its padded ranges
    // replace the contour's. An empty line leaves them alone, and the extremes below need at least
    // one point.
    if (axes.line && !axes.line->x.empty()) {
        auto* curve = new QCPCurve(x, y);
        QVector<double> xs(axes.line->x.begin(), axes.line->x.end());
        QVector<double> ys(axes.line->y.begin(), axes.line->y.end());
        curve->setData(xs, ys);
        curve->setPen(QPen(QColor(0x1f, 0x77, 0xb4), 1.5));
        curve->setAntialiased(true);
        const auto [xMin, xMax] = std::minmax_element(xs.begin(), xs.end());
        const auto [yMin, yMax] = std::minmax_element(ys.begin(), ys.end());
        x->setRange(paddedRange(*xMin, *xMax));
        y->setRange(paddedRange(*yMin, *yMax));
    }
    y->setRangeReversed(axes.invertY);
    // The direction is not part of the range that the connections below pass on, so it is set on
    // both sides.
    rect->axis(QCPAxis::atRight)->setRangeReversed(axes.invertY);
    // Dragging and zooming change the bottom and left axes; the opposite sides follow through
    // these connections.
    QObject::connect(x, qOverload<const QCPRange&>(&QCPAxis::rangeChanged),
                     rect->axis(QCPAxis::atTop), qOverload<const QCPRange&>(&QCPAxis::setRange));
    QObject::connect(y, qOverload<const QCPRange&>(&QCPAxis::rangeChanged),
                     rect->axis(QCPAxis::atRight), qOverload<const QCPRange&>(&QCPAxis::setRange));
    // The ranges were set before the connections existed, so the first values are copied by hand.
    rect->axis(QCPAxis::atTop)->setRange(x->range());
    rect->axis(QCPAxis::atRight)->setRange(y->range());

    if (axes.contour && axes.colourBar) {
        QCPAxisRect* bar = addColourBar(plot, row, *axes.contour, *axes.colourBar);
        // The group gives both rectangles the same top and bottom margins, so the ends of the bar
        // line up with the frame of the plot area although their labels differ.
        auto* group = new QCPMarginGroup(&plot);
        rect->setMarginGroup(QCP::msTop | QCP::msBottom, group);
        bar->setMarginGroup(QCP::msTop | QCP::msBottom, group);
        row.setColumnSpacing(14);
        // Almost no stretch for the bar's column: spare width goes to the plot area.
        row.setColumnStretchFactor(1, 0.01);
    }
}

} // namespace

QSize figureLayoutSize(const Figure& figure) {
    // A figure of 200 by 110 mm gives 700 by 385 pixels.
    return QSize(static_cast<int>(std::lround(figure.widthMm * kPixelsPerMm)),
                 static_cast<int>(std::lround(figure.heightMm * kPixelsPerMm)));
}

void composePlot(QCustomPlot& plot, const Figure& figure) {
    plot.setFont(figureFont(kTextPixels));
    plot.setBackground(kFigureBackground);
    plot.setAntialiasedElements(QCP::aeAll);
    // This deletes the plot's default axis rectangle along with its axes, so the code below works
    // only with axes it makes itself. Text items belong to the plot and not to the layout, so they
    // are not cleared here: composing expects a fresh plot.
    plot.plotLayout()->clear();
    plot.plotLayout()->setRowSpacing(0);

    auto* title =
        new QCPTextElement(&plot, QString::fromStdString(figure.title), figureFont(kTitlePixels));
    plot.plotLayout()->addElement(0, 0, title);

    auto* row = new FigureTextRow(figure.texts);
    // Adding the row gives it its parent plot, which its update() needs to know the viewport's
    // size.
    plot.plotLayout()->addElement(1, 0, row);
    // With next to no stretch the title keeps to the height it needs, and the row below takes the
    // rest.
    plot.plotLayout()->setRowStretchFactor(0, 0.001);

    if (const auto* axes2 = std::get_if<Axes2D>(&figure.axes)) {
        compose2D(plot, *row, *axes2);
        plot.setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    } else {
        row->addElement(0, 0, new Axes3DElement(&plot, std::get<Axes3D>(figure.axes)));
    }
    for (const FigureText& text : figure.texts)
        addFigureText(plot, text);
}

} // namespace ds::plot
