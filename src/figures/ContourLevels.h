// The contour levels shared by every contour plot and colour bar of a scan, spaced evenly in
// log10 between the smallest and largest profile value, and their tick texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ds {

// ncolours levels 10^(k * step + lo), k = 0 .. ncolours - 1, with lo and hi the log10 of the
// smallest and largest value and step = (hi - lo) / (ncolours - 1); the last exponent is exactly
// hi. Throws std::invalid_argument for no values or fewer than two levels.
std::vector<double> contourLevels(const std::vector<std::int64_t>& Res, int ncolours);

// Each level truncated toward zero and written in decimal digits (1.87... gives "1").
std::vector<std::string> contourLabels(const std::vector<double>& levels);

} // namespace ds
