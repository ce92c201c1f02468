/*
 * Collects depth and value of the table rows whose horizontal position lies near the middle of the
 * range. For miX 0, maX 100 and divi 10 the middle is 50 and the reach 12, so positions strictly
 * between 38 and 62 pass: 40, 50 and 60.
 */
#include "report/MiddleSelection.h"

#include <algorithm>

namespace ds {

MiddleSelection middleSelection(const TableColumns& columns, std::int64_t maX, std::int64_t miX,
                                std::int64_t divi) {
    const double deltaXX = static_cast<double>(maX - miX) / static_cast<double>(divi);
    const double midX = static_cast<double>(maX + miX) / 2.0;
    const double reach = 1.2 * deltaXX;
    const double lower = midX - reach;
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
