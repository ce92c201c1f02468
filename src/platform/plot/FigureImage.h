// Figures rendered to opaque RGB images at print resolution and written as PNG files.
#pragma once

#include "platform/plot/Figure.h"

#include <QImage>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ds::plot {

class FigureCanvas;

// The figure at its printed size and about 178 dpi, without an alpha channel.
QImage renderFigure(const Figure& figure);

// The same, drawn into the top-left of the canvas's image (its area() afterwards), which is
// grown when it must; the dots per metre are set on the image.
void renderFigure(const Figure& figure, FigureCanvas& canvas);

// Renders and writes a PNG; throws std::runtime_error naming the reason when it cannot.
void writeFigurePng(const Figure& figure, const std::filesystem::path& path);

// A figure of a set that could not be rendered or written; `index` is its place in the set.
class FigureFileFailure : public std::runtime_error {
public:
    FigureFileFailure(std::size_t index, const std::string& reason)
        : std::runtime_error(reason), index_(index) {}
    std::size_t index() const { return index_; }

private:
    std::size_t index_;
};

// Writes figures[i] to paths[i] for every i, in order. Each figure is drawn on the calling
// thread while the one before it is encoded and written on a worker thread: only its canvas, an
// image kept for the whole set with one other, crosses. `meanwhile`, when given, runs on the
// calling thread while the last figure is being encoded and written, for work that needs none of
// these files; it must not throw. Returns when every file is written, with the bytes written to
// each; after a failure nothing more is started and FigureFileFailure names the first figure that
// failed.
std::vector<std::string> writeFigurePngs(std::span<const Figure> figures,
                                         std::span<const std::filesystem::path> paths,
                                         const std::function<void()>& meanwhile = {});

} // namespace ds::plot
