/*
 * Builds a grid of surface positions and depths, with a latitude per column and a longitude per
 * depth row, then draws one random value for each point. surveyGrid validates the inputs and turns
 * spans and steps into axes through exactQuotient, axisCount and evenlySpacedAxis. SourceWrite
 * then walks the depths, picks the draw bounds with bandOf and sends each value to both the table
 * and the listing. The table must already be open, since appendRow refuses a closed one, and it is
 * closed again when SourceWrite returns.
 */
#include "profile/SourceWrite.h"

#include "core/CommandFailure.h"
#include "core/NumberText.h"

#include <cmath>
#include <limits>
#include <string>

namespace ds {
namespace {

// The difference of two 64-bit values can need 65 bits, so spans are held in 128.
__extension__ typedef __int128 WideInt;
__extension__ typedef unsigned __int128 WideUnsigned;

// The draw bounds of one depth: the first band whose condition holds.
struct Band {
    std::int64_t low;
    std::int64_t high;
};

int bitLength(WideUnsigned value) {
    int bits = 0;
    while (value != 0) {
        value >>= 1;
        ++bits;
    }
    return bits;
}

std::string axisLine(const std::vector<double>& values) {
    std::string line = "[";
    for (size_t k = 0; k < values.size(); ++k) {
        if (k != 0)
            line += ", ";
        line += numberText(values[k]);
    }
    return line + "]";
}

std::string listingEntry(double x, double d, std::int64_t value, double latitude,
                         double longitude) {
    return numberText(roundToThreeDecimals(x)) + ' ' + numberText(roundToThreeDecimals(d)) + ' ' +
           numberText(value) + ' ' + numberText(roundToThreeDecimals(latitude)) + ' ' +
           numberText(roundToThreeDecimals(longitude));
}

// Both ends are excluded: with source 120 and halfWidth 10, depths 110 and 130 lie outside.
bool withinSourceBand(double d, double source, double halfWidth) {
    return source - halfWidth < d && d < source + halfWidth;
}

Band bandOf(double d, double source1, double source2, double source3, double halfWidth,
            std::int64_t miRand, std::int64_t maRand) {
    // The shallow test comes first, so depth 30 gets the bounds 100 and miRand even when a source
    // lies at 30. Depth 0 itself does not count as shallow.
    if (0.0 < d && d < 50.0)
        return {100, miRand};
    if (withinSourceBand(d, source1, halfWidth) || withinSourceBand(d, source2, halfWidth) ||
        withinSourceBand(d, source3, halfWidth))
        return {1, miRand};
    return {miRand, maRand};
}

// One degree either side must be representable, or the coordinate axis collapses.
void requireUsableCoordinate(double value, const char* name) {
    // NaN has to be caught here, because it equals nothing and would pass the comparisons below.
    if (!std::isfinite(value))
        throw CommandFailure(std::string(name) + " must be a finite number");
    // Doubles near 1e17 are 16 apart, so 1e17 + 1.0 gives 1e17 again and is refused.
    if (value - 1.0 == value || value + 1.0 == value)
        throw CommandFailure(std::string(name) +
                             " is too large: one degree either side does not change it");
}

} // namespace

double exactQuotient(WideInt numerator, std::int64_t denominator) {
    if (denominator == 0)
        throw CommandFailure("The number of divisions must not be 0");
    const bool negative = (numerator < 0) != (denominator < 0);
    // Negating as unsigned also works for the most negative value, whose positive counterpart does
    // not fit the signed type.
    const WideUnsigned magnitude = numerator < 0
                                       ? WideUnsigned(0) - static_cast<WideUnsigned>(numerator)
                                       : static_cast<WideUnsigned>(numerator);
    const WideUnsigned divisor =
        denominator < 0 ? WideUnsigned(0) - static_cast<WideUnsigned>(WideInt(denominator))
                        : static_cast<WideUnsigned>(denominator);
    // Up to 2^53 a double holds every whole number exactly.
    constexpr WideUnsigned kExactInDouble = WideUnsigned(1) << 53;
    if (magnitude <= kExactInDouble && divisor <= kExactInDouble) {
        // Both operands are exact doubles, so one IEEE division is already correctly rounded.
        return static_cast<double>(numerator) / static_cast<double>(denominator);
    }
    // Scale the dividend so the integer quotient carries far more than 53 bits, and fold the
    // remainder into a sticky bit: the one conversion to double then rounds like the exact value.
    const int shift = std::max(0, 126 - bitLength(magnitude));
    // A nonzero dividend now has at least 126 bits and the divisor at most 64, so the quotient
    // keeps 62 bits or more. A dividend of 2^60, 61 bits long, is shifted by 65.
    const WideUnsigned scaled = magnitude << shift;
    WideUnsigned quotient = scaled / divisor;
    if (scaled % divisor != 0)
        quotient |= 1;
    const double value = std::ldexp(static_cast<double>(quotient), -shift);
    return negative ? -value : value;
}

std::int64_t axisCount(double span, double step, const char* axisName) {
    // The end point is left out: span 10 with step 2.5 gives 4 points, at offsets 0, 2.5, 5 and
    // 7.5, while step 3 gives ceil(3.33) = 4.
    const double count = std::ceil(span / step);
    // Tested before the cast, since converting NaN or a double beyond the integer's range is
    // undefined.
    if (std::isnan(count) || count > static_cast<double>(kMaxAxisElements))
        throw CommandFailure(std::string("The ") + axisName + " axis would have too many points");
    return count <= 0.0 ? 0 : static_cast<std::int64_t>(count);
}

std::vector<double> evenlySpacedAxis(double start, double step, std::int64_t count) {
    std::vector<double> axis;
    if (count <= 0)
        return axis;
    axis.reserve(static_cast<size_t>(count));
    axis.push_back(start);
    if (count == 1)
        return axis;
    axis.push_back(start + step);
    // Later elements use the realised first spacing, not the step, so rounding repeats evenly.
    const double spacing = axis[1] - axis[0];
    for (std::int64_t k = 2; k < count; ++k)
        axis.push_back(start + static_cast<double>(k) * spacing);
    return axis;
}

SurveyGrid surveyGrid(std::int64_t miX, std::int64_t maX, std::int64_t miY, std::int64_t maY,
                      std::int64_t divi, std::int64_t miRand, std::int64_t maRand, double lat,
                      double lon) {
    if (divi == 0)
        throw CommandFailure("The number of divisions must not be 0");
    // maX may lie below miX: 10 down to 0 with divi 5 gives step -2 and the columns 10, 8, 6, 4
    // and 2.
    if (maX == miX)
        throw CommandFailure("Sensor Range must not be " + numberText(miX) +
                             ": the surface axis would have no width");
    if (maY <= 0)
        throw CommandFailure("Depth Range must be above 0");
    requireUsableCoordinate(lat, "Latitude");
    requireUsableCoordinate(lon, "Longitude");
    // bandOf pairs 100 with miRand, 1 with miRand, and miRand with maRand; these two conditions
    // keep low at or below high in all three.
    if (miRand < 100 || maRand < miRand)
        throw CommandFailure("The draw bounds must satisfy 100 <= " + numberText(miRand) +
                             " <= " + numberText(maRand));

    const WideInt columnSpan = WideInt(maX) - WideInt(miX);
    const double columnStep = exactQuotient(columnSpan, divi);
    const std::int64_t columns =
        axisCount(static_cast<double>(columnSpan), columnStep, "surface position");

    const WideInt depthSpan = WideInt(maY) - WideInt(miY);
    // The step comes from maY alone, not from the span. With miY 20, maY 100 and divi 10 it is 10,
    // giving 8 depths from 20 to 90; with miY -50 it gives 15, more than the roughly 10
    // longitudes, and the grid is refused below.
    const double depthStep = exactQuotient(WideInt(maY), divi);
    const std::int64_t depths = axisCount(static_cast<double>(depthSpan), depthStep, "depth");

    const double latLow = lat - 1.0;
    const double latHigh = lat + 1.0;
    const double latStep = (latHigh - latLow) / static_cast<double>(divi);
    const std::int64_t latitudeCount = axisCount(latHigh - latLow, latStep, "latitude");

    const double lonLow = lon - 1.0;
    const double lonHigh = lon + 1.0;
    const double lonStep = (lonHigh - lonLow) / static_cast<double>(divi);
    const std::int64_t longitudeCount = axisCount(lonHigh - lonLow, lonStep, "longitude");

    // Columns take their latitude and depth rows their longitude by index.
    if (latitudeCount < columns)
        throw CommandFailure("The grid would have " + numberText(columns) +
                             " surface positions but only " + numberText(latitudeCount) +
                             " latitudes");
    if (longitudeCount < depths)
        throw CommandFailure("The grid would have " + numberText(depths) + " depths but only " +
                             numberText(longitudeCount) + " longitudes");

    return {evenlySpacedAxis(static_cast<double>(miX), columnStep, columns),
            evenlySpacedAxis(static_cast<double>(miY), depthStep, depths),
            evenlySpacedAxis(latLow, latStep, latitudeCount),
            evenlySpacedAxis(lonLow, lonStep, longitudeCount)};
}

void SourceWrite(ResultTable& table, Listing& listing, std::ostream& diagnostics,
                 RandomDraw& random, std::int64_t miX, std::int64_t maX, std::int64_t miY,
                 std::int64_t maY, std::int64_t divi, double source1, double source2,
                 double source3, std::int64_t miRand, std::int64_t maRand, double lat, double lon) {
    // Everything that can refuse the grid is checked before the first line is written, so a
    // refused scan leaves the table with its header only.
    const SurveyGrid grid = surveyGrid(miX, maX, miY, maY, divi, miRand, maRand, lat, lon);
    const auto& [x, d, latitudes, longitudes] = grid;

    diagnostics << axisLine(latitudes) << '\n'
                << axisLine(longitudes) << '\n'
                << axisLine(x) << '\n'
                << axisLine(d) << '\n';

    // The number of divisions also serves as the half-width, in depth units, of the band around
    // each source.
    const double halfWidth = static_cast<double>(divi);
    for (size_t j = 0; j < d.size(); ++j) {
        const Band band = bandOf(d[j], source1, source2, source3, halfWidth, miRand, maRand);
        for (size_t i = 0; i < x.size(); ++i) {
            // The loop order fixes which point gets which draw; swapping the loops would change
            // the values for the same random sequence.
            const std::int64_t value = random.between(band.low, band.high);
            table.appendRow(x[i], d[j], value, latitudes[i], longitudes[j]);
            listing.append(listingEntry(x[i], d[j], value, latitudes[i], longitudes[j]) + "\n\n");
        }
    }
    // Closing here hands over the rows still buffered before the table is read back, and lets a
    // late write error reach the caller.
    table.close();
}

} // namespace ds
