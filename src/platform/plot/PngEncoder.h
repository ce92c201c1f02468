// An opaque RGB32 image as the bytes of a PNG file: 8-bit RGB, no row filters, one deflate pass.
#pragma once

#include <QImage>
#include <string>

namespace ds::plot {

// `image` must be Format_RGB32; it is taken by value and its memory reused for the packed rows
// (move it in to spare a copy). The pHYs chunk carries `dotsPerMetre` on both axes.
// Throws std::runtime_error when the image is of another format or the encoder fails.
std::string encodePng(QImage image, unsigned dotsPerMetre);

} // namespace ds::plot
