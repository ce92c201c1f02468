#include "platform/plot/NiceTicks.h"

#include <cmath>

namespace ds::plot {

std::vector<double> niceTicks(double low, double high, int target) {
    std::vector<double> ticks;
    if (!(high > low) || !std::isfinite(low) || !std::isfinite(high) || target < 1)
        return ticks;
    // The finest round step that puts at most target + 1 ticks inside the range: the smallest
    // step not below span / target can leave as few as two (20 and 40 on 1 .. 54).
    const auto count = [&](double step) {
        const double tolerance = step * 1e-9;
        return std::floor((high + tolerance) / step) - std::ceil((low - tolerance) / step) + 1.0;
    };
    double power = std::pow(10.0, std::floor(std::log10((high - low) / (2.0 * target))));
    double step = 0.0;
    while (step == 0.0 && std::isfinite(power)) {
        for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
            if (count(factor * power) <= target + 1) {
                step = factor * power;
                break;
            }
        }
        power *= 10.0;
    }
    if (step == 0.0)
        return ticks;
    // Counted, not stepped until past high: far from zero, k + 1 can round back to k.
    const double tolerance = step * 1e-9;
    const double first = std::ceil((low - tolerance) / step);
    const int n = static_cast<int>(count(step));
    for (int i = 0; i < n; ++i) {
        const double value = (first + i) * step;
        ticks.push_back(std::abs(value) < tolerance ? 0.0 : value);
    }
    return ticks;
}

} // namespace ds::plot
