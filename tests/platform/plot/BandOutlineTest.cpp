#include "platform/plot/BandOutline.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace ds::plot {
namespace {

// The pieces filled as the 3-D view used to fill a band: every piece a closed subpath of one
// winding-rule path.
QPainterPath piecesPath(const std::vector<QPolygonF>& pieces) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const QPolygonF& piece : pieces) {
        path.addPolygon(piece);
        path.closeSubpath();
    }
    return path;
}

// Filled as the figures are: anti-aliased, at print scale, over white.
QImage filled(const QPainterPath& path) {
    QImage image(240, 240, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(2.0, 2.0);
    painter.fillPath(path, QColor(200, 40, 20));
    return image;
}

int pixelsDiffering(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

int subpaths(const QPainterPath& path) {
    int n = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        n += path.elementAt(i).isMoveTo();
    return n;
}

// A grid of jittered points at fractional pixel positions, every cell cut into two triangles
// with the same (counter-clockwise) turn: inner edges are all shared, each once each way.
std::vector<QPolygonF> triangulatedGrid(int cells, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-3.0, 3.0);
    std::vector<std::vector<QPointF>> at(cells + 1, std::vector<QPointF>(cells + 1));
    for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j)
            at[i][j] = QPointF(10.3 + 10.0 * i + jitter(random), 10.7 + 10.0 * j + jitter(random));
    std::vector<QPolygonF> pieces;
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            pieces.push_back(QPolygonF({at[i][j], at[i + 1][j], at[i + 1][j + 1]}));
            pieces.push_back(QPolygonF({at[i][j], at[i + 1][j + 1], at[i][j + 1]}));
        }
    return pieces;
}

TEST(BandOutline, CoversExactlyThePixelsThePiecesCover) {
    const QPointF a(20.25, 20.5), b(60.5, 21.125), c(61.0, 70.75), d(19.5, 69.0);
    const double nudged = std::nextafter(60.5, 100.0);
    struct Case {
        std::string name;
        std::vector<QPolygonF> pieces;
        int subpaths; // of the outline
    };
    const std::vector<Case> cases = {
        {"two triangles sharing an edge", {QPolygonF({a, b, c}), QPolygonF({a, c, d})}, 1},
        {"a fan of six triangles",
         [] {
             std::vector<QPolygonF> fan;
             const QPointF centre(60.4, 60.6);
             for (int k = 0; k < 6; ++k) {
                 const double t0 = k * M_PI / 3, t1 = (k + 1) * M_PI / 3;
                 fan.push_back(QPolygonF({centre, centre + 40 * QPointF(std::cos(t0), std::sin(t0)),
                                          centre + 40 * QPointF(std::cos(t1), std::sin(t1))}));
             }
             return fan;
         }(),
         1},
        {"an edge shared but for its last bit: both kept",
         {QPolygonF({a, b, c}), QPolygonF({a, c, d}),
          QPolygonF({QPointF(nudged, 21.125), QPointF(100.0, 30.0), c})},
         2},
        {"pieces touching at one corner",
         {QPolygonF({a, b, c}), QPolygonF({c, QPointF(100, 70.75), QPointF(100, 110)})},
         2},
        {"overlapping pieces, no shared edge",
         {QPolygonF({a, b, c}),
          QPolygonF({a + QPointF(5, 5), b + QPointF(5, 5), c + QPointF(5, 5)})},
         2},
        {"a jittered grid of 72 triangles", triangulatedGrid(6, 7), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPainterPath outline = bandOutline(c.pieces);
        EXPECT_EQ(outline.fillRule(), Qt::WindingFill);
        EXPECT_EQ(subpaths(outline), c.subpaths);
        const QImage expected = filled(piecesPath(c.pieces));
        const QImage actual = filled(outline);
        EXPECT_EQ(pixelsDiffering(expected, actual), 0);
        EXPECT_GT(pixelsDiffering(expected, filled(QPainterPath())), 0) << "nothing was drawn";
    }
}

TEST(BandOutline, DropsOnlyTheEdgesSharedBothWays) {
    // A square cut along its diagonal: 6 edges, the diagonal twice, so 4 are left in one loop.
    const QPointF a(0, 0), b(10, 0), c(10, 10), d(0, 10);
    const QPainterPath square = bandOutline({QPolygonF({a, b, c}), QPolygonF({a, c, d})});
    ASSERT_EQ(square.elementCount(), 5); // the four corners and the close back to the first
    EXPECT_EQ(QPointF(square.elementAt(0)), QPointF(square.elementAt(4)));
    // The same diagonal walked the same way twice (one piece turned the other way) stays.
    const QPainterPath kept = bandOutline({QPolygonF({a, b, c}), QPolygonF({a, d, c})});
    EXPECT_EQ(kept.elementCount(), 8);
    EXPECT_TRUE(bandOutline({}).isEmpty());
}

} // namespace
} // namespace ds::plot
