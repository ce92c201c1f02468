// The points of the depth-frequency curve: the rows whose surface position lies strictly within
// 1.2 grid steps of the middle of the surveyed line, in table order.
#pragma once

#include "profile/ResultTable.h"

#include <cstdint>
#include <vector>

namespace ds {

struct MiddleSelection {
    std::vector<double> depths;
    std::vector<double> values;
};

// deltaXX = (maX - miX) / divi and midX = (maX + miX) / 2 in double precision; a row is taken
// when midX - 1.2 * deltaXX < horizontal < midX + 1.2 * deltaXX. A negative step leaves the
// window empty.
MiddleSelection middleSelection(const TableColumns& columns, std::int64_t maX, std::int64_t miX,
                                std::int64_t divi);

} // namespace ds
