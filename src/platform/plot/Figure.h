// A figure as plain data: what the plot layer renders to PNG or shows in a window. Callers
// compose figures from these values and never touch the plotting toolkit themselves.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ds::plot {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Point2 {
    double x = 0.0;
    double y = 0.0;
};

// One piece of one contour band: a convex polygon cut from a single triangle.
struct BandPolygon {
    int band = 0;
    std::vector<Point2> points;
};

// Filled contour bands over a triangulation: band k lies between levels k and k + 1.
struct FilledContour {
    std::vector<double> levels;
    std::vector<Rgb> bandColours;   // one per band
    std::vector<double> bandValues; // the value inside each band that set its colour
    std::vector<BandPolygon> polygons;
    double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;
};

struct ColourBar {
    std::vector<double> ticks;
    std::vector<std::string> labels; // one per tick
};

struct LinePlot {
    std::vector<double> x;
    std::vector<double> y;
};

// A 2-D plot area; at most one contour and one line.
struct Axes2D {
    std::optional<FilledContour> contour;
    std::optional<LinePlot> line;
    std::optional<ColourBar> colourBar; // beside the plot area, needs the contour
    bool invertY = false;
};

// A 3-D plot area: the contour bands lie flat, band k at height bandValues[k].
struct Axes3D {
    FilledContour contour;
    std::array<std::string, 3> axisLabels;
    double elevationDeg = 30.0;
    double azimuthDeg = -45.0;
};

enum class TextPlacement {
    CentredHorizontally,       // the point is the middle of the text's bottom edge
    CentredVerticallyReadingUp // turned a quarter left; the point is on its left edge, mid-height
};

// Text anchored at fractions of the figure's width and height from its lower left corner.
struct FigureText {
    std::string text;
    double fx = 0.0;
    double fy = 0.0;
    TextPlacement placement = TextPlacement::CentredHorizontally;
};

struct Figure {
    std::string windowTitle;
    std::string title;
    std::vector<FigureText> texts;
    std::variant<Axes2D, Axes3D> axes;
    // Printed size; the PNG keeps this aspect.
    double widthMm = 200.0;
    double heightMm = 110.0;
};

} // namespace ds::plot
