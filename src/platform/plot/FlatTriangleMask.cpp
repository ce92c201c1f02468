/*
 * Scores triangles by shape, then peels the low-scoring ones off from the border inwards, round by
 * round. The score is taken on coordinates divided by the data's extent, so the units of x and y
 * do not sway it. Ratios, neighbours and mask share the triangle's index.
 */
#include "platform/plot/FlatTriangleMask.h"

#include <algorithm>
#include <cmath>

namespace ds::plot {

std::vector<double> circleRatios(const Triangulation& tri) {
    const auto [xMin, xMax] = std::minmax_element(tri.x.begin(), tri.x.end());
    const auto [yMin, yMax] = std::minmax_element(tri.y.begin(), tri.y.end());
    // No points or no spread gives a span of 1, which keeps the divisions below defined.
    const double xSpan = tri.x.empty() || *xMax == *xMin ? 1.0 : *xMax - *xMin;
    const double ySpan = tri.y.empty() || *yMax == *yMin ? 1.0 : *yMax - *yMin;

    std::vector<double> ratios;
    ratios.reserve(tri.triangles.size());
    for (const auto& t : tri.triangles) {
        double px[3];
        double py[3];
        for (int i = 0; i < 3; ++i) {
            px[i] = tri.x[t[i]] / xSpan;
            py[i] = tri.y[t[i]] / ySpan;
        }
        const double a = std::hypot(px[1] - px[2], py[1] - py[2]);
        const double b = std::hypot(px[2] - px[0], py[2] - py[0]);
        const double c = std::hypot(px[0] - px[1], py[0] - py[1]);
        const double area =
            0.5 * std::abs((px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]));
        const double s = 0.5 * (a + b + c);
        // Caught before dividing by the area; a ratio of 0 falls below any positive threshold.
        if (area == 0.0 || s == 0.0) {
            ratios.push_back(0.0);
            continue;
        }
        // Sides 3, 4, 5 have area 6 and s = 6, so the radii are 1 and 2.5 and the ratio 0.4; an
        // equilateral triangle reaches the maximum, 0.5.
        const double inRadius = area / s;
        const double circumRadius = a * b * c / (4.0 * area);
        ratios.push_back(inRadius / circumRadius);
    }
    return ratios;
}

std::vector<bool> flatTriangleMask(const Triangulation& tri, double minCircleRatio) {
    const std::vector<double> ratios = circleRatios(tri);
    std::vector<std::array<int, 3>> neighbours = tri.neighbours();
    std::vector<bool> mask(tri.triangles.size(), false);
    // An already masked triangle counts as border for the ones behind it.
    for (std::size_t t = 0; t < mask.size(); ++t)
        if (tri.masked(t))
            mask[t] = true;

    // A negative neighbour index means nothing lies across that edge.
    const auto onBorder = [&](std::size_t t) {
        return std::any_of(neighbours[t].begin(), neighbours[t].end(),
                           [&](int n) { return n < 0 || mask[n]; });
    };
    // Each round but the last masks at least one more triangle, so the loop ends. A flat triangle
    // enclosed by unmasked ones stays.
    for (;;) {
        std::vector<std::size_t> added;
        for (std::size_t t = 0; t < mask.size(); ++t)
            if (!mask[t] && ratios[t] < minCircleRatio && onBorder(t))
                added.push_back(t);
        if (added.empty())
            break;
        // The whole wavefront goes at once, so the result does not depend on triangle order.
        for (const std::size_t t : added)
            mask[t] = true;
    }
    // Includes the triangles that were masked on entry.
    return mask;
}

} // namespace ds::plot
