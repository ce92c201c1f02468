// An opaque RGB32 image as the bytes of a PNG file: 8-bit RGB, no row filters, one deflate pass.
#pragma once

#include <QImage>
#include <QSize>
#include <memory>
#include <string>

struct libdeflate_compressor;

namespace ds::plot {

// Encodes one image after another with the same deflate state, so that its tables are set up
// (and their pages touched) once. Not for two threads at once.
class PngEncoder {
public:
    PngEncoder();
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    // As encodePng below.
    std::string encode(QImage image, unsigned dotsPerMetre);

    // The same for the top-left `area` of `image`, whose memory takes the packed rows: the image
    // holds no picture afterwards (a copy that shares it is left as it was). Throws also when
    // the area does not lie inside the image.
    std::string encode(QImage& image, QSize area, unsigned dotsPerMetre);

private:
    struct CompressorFree {
        void operator()(libdeflate_compressor* compressor) const;
    };
    std::unique_ptr<libdeflate_compressor, CompressorFree> compressor_;
};

// `image` must be Format_RGB32; it is taken by value and its memory reused for the packed rows
// (move it in to spare a copy). The pHYs chunk carries `dotsPerMetre` on both axes.
// Throws std::runtime_error when the image is of another format or the encoder fails.
std::string encodePng(QImage image, unsigned dotsPerMetre);

} // namespace ds::plot
