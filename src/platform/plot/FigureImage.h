// Figures rendered to opaque RGB images at print resolution and written as PNG files.
#pragma once

#include "platform/plot/Figure.h"

#include <QImage>
#include <filesystem>

namespace ds::plot {

// The figure at its printed size and about 178 dpi, without an alpha channel.
QImage renderFigure(const Figure& figure);

// Renders and writes a PNG; throws std::runtime_error naming the reason when it cannot.
void writeFigurePng(const Figure& figure, const std::filesystem::path& path);

} // namespace ds::plot
