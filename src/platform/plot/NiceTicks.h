// Round tick values (1, 2, 2.5, 5 times a power of ten) for axes the plot layer draws itself.
#pragma once

#include <vector>

namespace ds::plot {

// The most ticks, up to target + 1, at one round step inside [low, high], both ends included
// when they fall on a tick.
std::vector<double> niceTicks(double low, double high, int target = 5);

} // namespace ds::plot
