// Filled contour bands over a triangulation: values are interpolated linearly on each triangle
// and every triangle is cut into one convex polygon per band it meets.
#pragma once

#include "platform/plot/ColourMap.h"
#include "platform/plot/Figure.h"
#include "platform/plot/Triangulation.h"

#include <vector>

namespace ds::plot {

// One polygon per (unmasked triangle, band) pair with a non-empty part. Band k lies between
// levels k and k + 1; the first band also takes what lies below the first level and the last
// band what lies above the last, so rounding at the ends never leaves a region unfilled.
// Needs at least two increasing levels and one value per point.
std::vector<BandPolygon> contourBands(const Triangulation& triangulation,
                                      const std::vector<double>& values,
                                      const std::vector<double>& levels);

// The bands coloured by the map at the normalised geometric middle of each band.
FilledContour filledContour(const Triangulation& triangulation, const std::vector<double>& values,
                            const std::vector<double>& levels, const LogNorm& norm,
                            const ColourMap& map);

// Absolute area of a simple polygon.
double polygonArea(const std::vector<Point2>& polygon);

} // namespace ds::plot
