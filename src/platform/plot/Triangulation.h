// Delaunay triangulation of scattered points (x, y), with the neighbour relation the mask and
// the contour bands work on.
#pragma once

#include <array>
#include <vector>

namespace ds::plot {

struct Triangulation {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<std::array<int, 3>> triangles; // point indices, counter-clockwise
    std::vector<bool> mask;                    // empty, or one flag per triangle: true = left out

    bool masked(std::size_t triangle) const { return !mask.empty() && mask[triangle]; }
    // For each triangle, the triangle across its edge (v[i], v[(i+1)%3]), or -1 on the border.
    std::vector<std::array<int, 3>> neighbours() const;
};

// Throws std::invalid_argument when the sizes differ, and std::runtime_error when the points
// allow no triangulation (fewer than three distinct points, or all on one line).
Triangulation delaunayTriangulation(const std::vector<double>& x, const std::vector<double>& y);

} // namespace ds::plot
