/*
 * Picks the table rows near the middle of the surveyed line and copies their depths and values
 * into two parallel lists.
 */
#include "figures/MiddleSelection.h"

#include <algorithm>

namespace ds {

MiddleSelection middleSelection(const TableColumns& columns, std::int64_t maX, std::int64_t miX,
                                std::int64_t divi) {
    // In doubles from the start: whole-number sums of extreme ranges would overflow.
    const double max = static_cast<double>(maX);
    const double min = static_cast<double>(miX);
    const double deltaXX = (max - min) / static_cast<double>(divi);
    const double midX = (max + min) / 2.0;
    const double reach = 1.2 * deltaXX;
    const double lower = midX - reach;
    // With maX 101, miX 1 and divi 10 the step is 10, the middle 51 and the reach 12, so the
    // window runs from 39 to 63 and takes positions 41, 51 and 61.
    const double upper = midX + reach;

    MiddleSelection selection;
    const std::size_t rows =
        std::min({columns.horizontal.size(), columns.vertical.size(), columns.Res.size()});
    for (std::size_t i = 0; i < rows; ++i) {
        const double x = columns.horizontal[i];
        if (x > lower && x < upper) {
            selection.depths.push_back(columns.vertical[i]);
            selection.values.push_back(static_cast<double>(columns.Res[i]));
        }
    }
    return selection;
}

} // namespace ds
