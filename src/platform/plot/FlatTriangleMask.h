// Masks the flat slivers a Delaunay triangulation leaves along the border of scattered data,
// working inwards from the border so that the masked domain never gets a hole.
#pragma once

#include "platform/plot/Triangulation.h"

#include <vector>

namespace ds::plot {

// In-circle radius over circumcircle radius of every triangle, after the points are scaled to
// extent 1 in x and in y (a degenerate triangle gives 0).
std::vector<double> circleRatios(const Triangulation& triangulation);

// One flag per triangle: true where a triangle on the current border has a circle ratio below
// minCircleRatio; repeated on the border each round uncovers until no border triangle falls below.
std::vector<bool> flatTriangleMask(const Triangulation& triangulation, double minCircleRatio);

} // namespace ds::plot
