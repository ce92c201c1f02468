// One band of the 3-D view is many small pieces (triangles cut at the contour levels) that lie in
// one plane and share edges. Filled as a single path with the winding rule and anti-aliasing,
// every shared edge is walked twice, once each way, and the rasterizer adds up both.
#pragma once

#include <QPainterPath>
#include <QPolygonF>
#include <vector>

namespace ds::plot {

// The pieces as one winding-rule path without the edges that two pieces share in opposite
// directions at exactly the same points: the rest are chained into closed loops. The
// rasterizer adds up each edge's signed coverage per cell, and two opposite edges add up to
// nothing, so the path covers every pixel exactly as the pieces would; it only takes less time.
// Points are compared exactly: edges that differ in the last bit are both kept.
QPainterPath bandOutline(const std::vector<QPolygonF>& pieces);

} // namespace ds::plot
