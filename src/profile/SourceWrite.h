// The depth-profile generator: lays the survey grid over the ranges and the location, draws one
// value per grid point from the band of its depth, and writes table rows and listing entries.
#pragma once

#include "core/Listing.h"
#include "core/RandomDraw.h"
#include "profile/ResultTable.h"

#include <cstdint>
#include <ostream>
#include <vector>

namespace ds {

// Writes the four axes to diagnostics, one row to the table and one entry to the listing per
// grid point (depth rows outer, columns inner), then closes the table. Inputs for which no grid
// exists throw CommandFailure before anything is written.
void SourceWrite(ResultTable& table, Listing& listing, std::ostream& diagnostics,
                 RandomDraw& random, std::int64_t miX, std::int64_t maX, std::int64_t miY,
                 std::int64_t maY, std::int64_t divi, double source1, double source2,
                 double source3, std::int64_t miRand, std::int64_t maRand, double lat, double lon);

// The four axes of a survey grid, indexed as SourceWrite uses them: columns take x and latitudes,
// depth rows take d and longitudes.
struct SurveyGrid {
    std::vector<double> x;
    std::vector<double> d;
    std::vector<double> latitudes;
    std::vector<double> longitudes;
};

// The grid SourceWrite lays over these inputs. Throws CommandFailure, with the message SourceWrite
// would give, for inputs that make no grid (no surface width, no depth step, coordinates that one
// degree does not change, draw bounds out of order), so a caller can refuse them early.
SurveyGrid surveyGrid(std::int64_t miX, std::int64_t maX, std::int64_t miY, std::int64_t maY,
                      std::int64_t divi, std::int64_t miRand, std::int64_t maRand, double lat,
                      double lon);

// The largest number of elements one axis may have; beyond it a grid is refused rather than
// allocated.
inline constexpr std::int64_t kMaxAxisElements = 1'000'000;

// Element count of an evenly spaced axis: ceil(span / step), 0 when that is 0 or below. Throws
// CommandFailure (naming the axis) when the count is not finite or above kMaxAxisElements.
std::int64_t axisCount(double span, double step, const char* axisName);

// The evenly spaced axis: element 0 is start, element 1 is start + step, element k is
// start + k * (element 1 - element 0).
std::vector<double> evenlySpacedAxis(double start, double step, std::int64_t count);

// numerator / denominator, correctly rounded to the nearest double (ties to even) from the exact
// quotient, also where the operands do not fit in a double exactly. denominator != 0.
__extension__ double exactQuotient(__int128 numerator, std::int64_t denominator);

} // namespace ds
