/*
 * Cuts each unmasked triangle into one polygon per value band by clipping it first at the band's
 * lower level and then at its upper one, and gives each band a middle value and a colour. The
 * corners carry their field value through the clipping, so that new corners can be interpolated,
 * and lose it once a polygon is stored. filledContour calls contourBands before its own loop, so
 * levels and sizes are already checked there.
 */
#include "platform/plot/FilledContour.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace ds::plot {
namespace {

struct Vertex {
    double x;
    double y;
    double v;
};

// Keeps the part of a polygon where the linear field satisfies v >= bound (keepAbove) or
// v <= bound; on a triangle the field is linear, so this is a half-plane clip.
std::vector<Vertex> clip(const std::vector<Vertex>& polygon, double bound, bool keepAbove) {
    // Walks the edges p to q, the last one wrapping to the first corner. A corner exactly on the
    // bound counts as inside for both directions, so neighbouring bands meet without a gap.
    std::vector<Vertex> out;
    const auto inside = [&](const Vertex& p) { return keepAbove ? p.v >= bound : p.v <= bound; };
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Vertex& p = polygon[i];
        const Vertex& q = polygon[(i + 1) % polygon.size()];
        const bool pIn = inside(p);
        const bool qIn = inside(q);
        if (pIn)
            out.push_back(p);
        // One end in and the other out means p.v and q.v differ, so the division is defined. From
        // v = 1 to v = 3 with bound 2, t is 0.5 and the new corner is the edge's midpoint. It
        // stores the bound itself, not an interpolated value, which keeps rounding out of the next
        // clip.
        if (pIn != qIn) {
            const double t = (bound - p.v) / (q.v - p.v);
            out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), bound});
        }
    }
    return out;
}

} // namespace

double polygonArea(const std::vector<Point2>& polygon) {
    // Sums signed cross products over the closed outline; the absolute value makes the winding
    // order irrelevant. (0,0), (1,0), (0,1) sums to 1, giving area 0.5. No points give 0.
    double twice = 0.0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point2& p = polygon[i];
        const Point2& q = polygon[(i + 1) % polygon.size()];
        twice += p.x * q.y - q.x * p.y;
    }
    return std::abs(twice) / 2.0;
}

std::vector<BandPolygon> contourBands(const Triangulation& tri, const std::vector<double>& values,
                                      const std::vector<double>& levels) {
    if (values.size() != tri.x.size())
        throw std::invalid_argument("contour: one value per point needed");
    if (levels.size() < 2)
        throw std::invalid_argument("contour: at least two levels needed");
    // The negated comparison also rejects NaN, besides equal or falling levels.
    for (std::size_t k = 1; k < levels.size(); ++k)
        if (!(levels[k] > levels[k - 1]))
            throw std::invalid_argument("contour: levels must increase");

    const int bands = static_cast<int>(levels.size()) - 1;
    std::vector<BandPolygon> result;
    for (std::size_t t = 0; t < tri.triangles.size(); ++t) {
        if (tri.masked(t))
            continue;
        std::vector<Vertex> triangle;
        double vMin = std::numeric_limits<double>::infinity();
        double vMax = -vMin;
        for (const int i : tri.triangles[t]) {
            triangle.push_back({tri.x[i], tri.y[i], values[i]});
            vMin = std::min(vMin, values[i]);
            vMax = std::max(vMax, values[i]);
        }
        for (int k = 0; k < bands; ++k) {
            // With just two levels the single band is open at both ends and takes each triangle
            // whole.
            const bool openBelow = k == 0;
            const bool openAbove = k == bands - 1;
            const double lo = levels[k];
            const double hi = levels[k + 1];
            if ((!openBelow && vMax < lo) || (!openAbove && vMin > hi))
                continue;
            std::vector<Vertex> piece = triangle;
            if (!openBelow)
                piece = clip(piece, lo, true);
            if (!openAbove && piece.size() >= 3)
                piece = clip(piece, hi, false);
            if (piece.size() < 3)
                continue;
            BandPolygon polygon{k, {}};
            polygon.points.reserve(piece.size());
            for (const Vertex& v : piece)
                polygon.points.push_back({v.x, v.y});
            // A triangle that only touches a level at one corner can come out of clip as that
            // corner repeated three times, which passes the size test but has no area.
            if (polygonArea(polygon.points) > 0.0)
                result.push_back(std::move(polygon));
        }
    }
    return result;
}

FilledContour filledContour(const Triangulation& tri, const std::vector<double>& values,
                            const std::vector<double>& levels, const LogNorm& norm,
                            const ColourMap& map) {
    FilledContour contour;
    contour.levels = levels;
    contour.polygons = contourBands(tri, values, levels);
    for (std::size_t k = 0; k + 1 < levels.size(); ++k) {
        // Levels 1 and 100 give 10. The geometric mean needs both levels positive, so 0 and 10
        // fall back to the arithmetic 5.
        const double middle = levels[k] > 0.0 && levels[k + 1] > 0.0
                                  ? std::sqrt(levels[k] * levels[k + 1])
                                  : (levels[k] + levels[k + 1]) / 2.0;
        contour.bandValues.push_back(middle);
        contour.bandColours.push_back(map.at(norm(middle)));
    }
    // The extent covers all points, including those used only by masked triangles.
    const auto [xMin, xMax] = std::minmax_element(tri.x.begin(), tri.x.end());
    const auto [yMin, yMax] = std::minmax_element(tri.y.begin(), tri.y.end());
    contour.xMin = *xMin;
    contour.xMax = *xMax;
    contour.yMin = *yMin;
    contour.yMax = *yMax;
    return contour;
}

} // namespace ds::plot
