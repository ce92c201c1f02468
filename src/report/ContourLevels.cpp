/*
 * Spaces contour levels evenly on a log10 scale between the smallest and largest value, and turns
 * levels into whole-number labels. Values from 1 to 1000 with four colours give steps of 1 in the
 * exponent and the levels 1, 10, 100 and 1000.
 */
#include "report/ContourLevels.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ds {

std::vector<double> contourLevels(const std::vector<std::int64_t>& Res, int ncolours) {
    if (Res.empty())
        throw std::invalid_argument("contour levels need at least one value");
    if (ncolours < 2)
        throw std::invalid_argument("contour levels need at least two levels");
    const auto [smallest, largest] = std::minmax_element(Res.begin(), Res.end());
    const double lo = std::log10(static_cast<double>(*smallest));
    const double hi = std::log10(static_cast<double>(*largest));
    const double step = (hi - lo) / static_cast<double>(ncolours - 1);
    std::vector<double> levels;
    levels.reserve(static_cast<std::size_t>(ncolours));
    for (int k = 0; k < ncolours; ++k) {
        // The last level takes hi directly, so rounding in k * step cannot shift the top exponent.
        const double exponent = k == ncolours - 1 ? hi : static_cast<double>(k) * step + lo;
        levels.push_back(std::pow(10.0, exponent));
    }
    return levels;
}

std::vector<std::string> contourLabels(const std::vector<double>& levels) {
    std::vector<std::string> labels;
    labels.reserve(levels.size());
    // The fraction is cut, not rounded: 31.6 becomes 31.
    for (const double level : levels)
        labels.push_back(std::to_string(static_cast<std::int64_t>(std::trunc(level))));
    return labels;
}

} // namespace ds
