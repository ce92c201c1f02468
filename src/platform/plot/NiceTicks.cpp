#include "platform/plot/NiceTicks.h"

#include <cmath>

namespace ds::plot {

std::vector<double> niceTicks(double low, double high, int target) {
    std::vector<double> ticks;
    if (!(high > low) || !std::isfinite(low) || !std::isfinite(high) || target < 1)
        return ticks;
    const double rough = (high - low) / target;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 10.0 * power;
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
        if (factor * power >= rough) {
            step = factor * power;
            break;
        }
    }
    const double tolerance = step * 1e-9;
    for (double k = std::ceil((low - tolerance) / step); k * step <= high + tolerance; k += 1.0)
        ticks.push_back(std::abs(k * step) < tolerance ? 0.0 : k * step);
    return ticks;
}

} // namespace ds::plot
