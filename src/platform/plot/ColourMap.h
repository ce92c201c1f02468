// Named colour maps ("jet", "prism") from [0, 1] to colours, and the logarithmic normalisation
// that places a value on them.
#pragma once

#include "platform/plot/Figure.h"

#include <functional>
#include <string>

namespace ds::plot {

class ColourMap {
public:
    // Throws std::invalid_argument for an unknown name.
    static ColourMap named(const std::string& name);
    // t outside [0, 1] takes the colour of the nearer end.
    Rgb at(double t) const;
    const std::string& name() const { return name_; }

private:
    ColourMap(std::string name, std::function<Rgb(double)> map);
    std::string name_;
    std::function<Rgb(double)> map_;
};

// (log v - log vmin) / (log vmax - log vmin); needs 0 < vmin < vmax.
class LogNorm {
public:
    LogNorm(double vmin, double vmax);
    double operator()(double value) const;
    double vmin() const { return vmin_; }
    double vmax() const { return vmax_; }

private:
    double vmin_;
    double vmax_;
};

} // namespace ds::plot
