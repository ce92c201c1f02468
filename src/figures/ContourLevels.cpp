/*
 * Spreads the contour levels evenly in log10 over the range of the profile values and turns them
 * into whole-number tick texts, with label k belonging to level k.
 */
#include "figures/ContourLevels.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace ds {

std::vector<double> contourLevels(const std::vector<std::int64_t>& Res, int ncolours) {
    if (Res.empty())
        throw std::invalid_argument("contour levels need at least one value");
    if (ncolours < 2)
        throw std::invalid_argument("contour levels need at least two levels");
    const auto [smallest, largest] = std::minmax_element(Res.begin(), Res.end());
    // A zero here would give minus infinity and a negative value NaN; composeProfileFigures has
    // checkColumns refuse values below 1 beforehand.
    const double lo = std::log10(static_cast<double>(*smallest));
    const double hi = std::log10(static_cast<double>(*largest));
    const double step = (hi - lo) / static_cast<double>(ncolours - 1);
    std::vector<double> levels;
    levels.reserve(static_cast<std::size_t>(ncolours));
    for (int k = 0; k < ncolours; ++k) {
        // Values from 10 to 1000 with three levels give lo 1, hi 3 and step 1, so 10, 100 and
        // 1000. The last exponent is hi itself because rounding in k * step + lo could miss it.
        const double exponent = k == ncolours - 1 ? hi : static_cast<double>(k) * step + lo;
        levels.push_back(std::pow(10.0, exponent));
    }
    return levels;
}

std::vector<std::string> contourLabels(const std::vector<double>& levels) {
    std::vector<std::string> labels;
    labels.reserve(levels.size());
    for (const double level : levels) {
        // Digits of the truncated double itself: a cast to a whole-number type would overflow
        // for levels beyond its range. Adding 0.0 turns a truncated -0.x into plain 0.
        const double whole = std::trunc(level) + 0.0;
        // Room for the longest double, which has 309 digits before the point.
        char digits[400];
        const auto [end, error] =
            std::to_chars(digits, digits + sizeof digits, whole, std::chars_format::fixed, 0);
        labels.emplace_back(digits, error == std::errc() ? end : digits);
    }
    return labels;
}

} // namespace ds
