/*
 * Gives colours for positions in [0, 1] and places values there on a logarithmic scale. A name
 * selects one of two functions that compute each channel as a fraction, which is clamped and
 * rounded to a byte last. Positions are brought into range before either function sees them.
 */
#include "platform/plot/ColourMap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace ds::plot {
namespace {

struct Stop {
    double at;
    double value;
};

// Piecewise-linear channel through its stops.
double channel(const std::vector<Stop>& stops, double t) {
    // Needs at least one stop, in ascending order of position; beyond the ends the end values
    // hold.
    if (t <= stops.front().at)
        return stops.front().value;
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].at) {
            const Stop& a = stops[i - 1];
            const Stop& b = stops[i];
            // t lies above a.at here, so the divisor is positive. Red in jet at t = 0.5: 0.15 /
            // 0.31 = 0.48, which becomes byte 123.
            return a.value + (b.value - a.value) * (t - a.at) / (b.at - a.at);
        }
    }
    return stops.back().value;
}

std::uint8_t byte(double unit) {
    // The clamp has to come first: red in prism reaches 1.42, or 362, which would wrap to 106.
    return static_cast<std::uint8_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0));
}

// Dark blue, blue, cyan, yellow, red, dark red.
Rgb jet(double t) {
    static const std::vector<Stop> red{
        {0.0, 0.0}, {0.35, 0.0}, {0.66, 1.0}, {0.89, 1.0}, {1.0, 0.5}};
    static const std::vector<Stop> green{{0.0, 0.0},  {0.125, 0.0}, {0.375, 1.0},
                                         {0.64, 1.0}, {0.91, 0.0},  {1.0, 0.0}};
    static const std::vector<Stop> blue{
        {0.0, 0.5}, {0.11, 1.0}, {0.34, 1.0}, {0.65, 0.0}, {1.0, 0.0}};
    return {byte(channel(red, t)), byte(channel(green, t)), byte(channel(blue, t))};
}

// Ten and a half cycles of phase-shifted sines: red, yellow, green, blue, magenta, over and over.
Rgb prism(double t) {
    constexpr double pi = std::numbers::pi;
    const double phase = t * 20.9;
    return {byte(0.75 * std::sin((phase + 0.25) * pi) + 0.67),
            byte(0.75 * std::sin((phase - 0.25) * pi) + 0.33), byte(-1.1 * std::sin(phase * pi))};
}

} // namespace

ColourMap::ColourMap(std::string name, std::function<Rgb(double)> map)
    : name_(std::move(name)), map_(std::move(map)) {}

ColourMap ColourMap::named(const std::string& name) {
    if (name == "jet")
        return ColourMap(name, jet);
    if (name == "prism")
        return ColourMap(name, prism);
    throw std::invalid_argument("unknown colour map \"" + name + "\"");
}

Rgb ColourMap::at(double t) const {
    // std::clamp would let NaN through, and the logarithm of a negative value is NaN; it takes the
    // colour of the low end.
    if (std::isnan(t))
        t = 0.0;
    return map_(std::clamp(t, 0.0, 1.0));
}

LogNorm::LogNorm(double vmin, double vmax) : vmin_(vmin), vmax_(vmax) {
    // Written as negated comparisons so that a NaN limit is refused too.
    if (!(vmin > 0.0) || !(vmax > vmin))
        throw std::invalid_argument("logarithmic normalisation needs 0 < vmin < vmax");
}

double LogNorm::operator()(double value) const {
    // With limits 1 and 100, 10 gives 0.5 and 1000 gives 1.5; ColourMap::at clamps the latter.
    return (std::log(value) - std::log(vmin_)) / (std::log(vmax_) - std::log(vmin_));
}

} // namespace ds::plot
