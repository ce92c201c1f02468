// A survey table built the way the scan lays out its grid, from a seeded generator, so figure
// tests run on realistic profiles without going through a scan.
#pragma once

#include "core/RandomDraw.h"
#include "profile/ResultTable.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace ds::test {

// Evenly spaced axis: a, a + s, then a + k * (element 1 - element 0).
inline std::vector<double> evenAxis(double a, double s, double b) {
    const double count = std::ceil((b - a) / s);
    std::vector<double> axis;
    if (!(count > 0))
        return axis;
    const double e = (a + s) - a;
    for (int k = 0; k < static_cast<int>(count); ++k)
        axis.push_back(k == 0 ? a : k == 1 ? a + s : a + k * e);
    return axis;
}

// 10 x 10 points for a Depth Range above 10; value(depthRow, column) gives Res.
inline TableColumns gridTable(std::int64_t maX, std::int64_t maY,
                              const std::function<std::int64_t(int, int)>& value,
                              double lat = 12.918249, double lon = 80.194524) {
    const std::int64_t miX = 1;
    const std::int64_t divi = 10;
    const auto xs = evenAxis(1.0, static_cast<double>(maX - miX) / divi, static_cast<double>(maX));
    const auto ds = evenAxis(1.0, static_cast<double>(maY) / divi, static_cast<double>(maY));
    const auto lats = evenAxis(lat - 1, ((lat + 1) - (lat - 1)) / divi, lat + 1);
    const auto lons = evenAxis(lon - 1, ((lon + 1) - (lon - 1)) / divi, lon + 1);
    TableColumns table;
    for (std::size_t j = 0; j < ds.size(); ++j)
        for (std::size_t i = 0; i < xs.size(); ++i) {
            table.horizontal.push_back(xs[i]);
            table.vertical.push_back(ds[j]);
            table.Res.push_back(value(static_cast<int>(j), static_cast<int>(i)));
            table.Latitude.push_back(lats[i]);
            table.Longitude.push_back(lons[j]);
        }
    return table;
}

// Shallow rows low, three source rows very low, the rest high, like a real profile.
inline TableColumns surveyTable(std::int64_t maX = 60, std::int64_t maY = 300,
                                std::uint64_t seed = 7) {
    SeededRandomDraw random(seed);
    const auto d = evenAxis(1.0, static_cast<double>(maY) / 10, static_cast<double>(maY));
    const double sources[] = {0.51 * maY, 0.71 * maY, 0.91 * maY};
    return gridTable(maX, maY, [&](int row, int) -> std::int64_t {
        const double depth = d[row];
        if (depth > 0 && depth < 50)
            return random.between(100, 200);
        for (const double s : sources)
            if (s - 10 < depth && depth < s + 10)
                return random.between(1, 200);
        return random.between(200, 1000);
    });
}

} // namespace ds::test
