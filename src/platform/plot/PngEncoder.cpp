#include "platform/plot/PngEncoder.h"

#include <cstdint>
#include <libdeflate.h>
#include <memory>
#include <stdexcept>

namespace ds::plot {
namespace {

// Figures are mostly flat colour: libdeflate's second level keeps them about as small as zlib's
// while taking a fraction of its time. It runs more instructions than level 1, yet finishes the
// figures sooner and makes them smaller (docs/performance.md). Rows stay unfiltered: adaptive
// filters made them no smaller here and cost more than the deflate itself.
constexpr int kDeflateLevel = 2;

void putBigEndian(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value >> 24));
    out.push_back(static_cast<char>(value >> 16));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

// Length, type, data, then the CRC of type and data.
void putChunk(std::string& out, const char (&type)[5], const char* data, std::size_t size) {
    putBigEndian(out, static_cast<std::uint32_t>(size));
    const std::size_t typeAt = out.size();
    out.append(type, 4);
    out.append(data, size);
    putBigEndian(out, libdeflate_crc32(0, out.data() + typeAt, size + 4));
}

} // namespace

void PngEncoder::CompressorFree::operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
}

PngEncoder::PngEncoder() : compressor_(libdeflate_alloc_compressor(kDeflateLevel)) {
    if (!compressor_)
        throw std::runtime_error("the PNG encoder could not be set up");
}

PngEncoder::~PngEncoder() = default;

std::string encodePng(QImage image, unsigned dotsPerMetre) {
    return PngEncoder().encode(std::move(image), dotsPerMetre);
}

std::string PngEncoder::encode(QImage image, unsigned dotsPerMetre) {
    return encode(image, image.size(), dotsPerMetre);
}

std::string PngEncoder::encode(QImage& image, QSize area, unsigned dotsPerMetre) {
    if (image.isNull() || image.format() != QImage::Format_RGB32)
        throw std::runtime_error("the PNG encoder needs a non-empty RGB32 image");
    if (area.isEmpty() || area.width() > image.width() || area.height() > image.height())
        throw std::runtime_error("the PNG encoder needs an area inside the image");
    const auto width = static_cast<std::size_t>(area.width());
    const auto height = static_cast<std::size_t>(area.height());

    // Each row becomes filter type 0, then R, G, B per pixel, packed from the start of the image's
    // own memory: a second whole-image buffer would raise the scan's peak memory by a third.
    // A packed row (1 + 3w bytes) never outruns the rows of at least 4w bytes it is read from,
    // and each pixel is read before anything is written over it.
    const std::size_t rowBytes = 1 + width * 3;
    const std::size_t rawSize = rowBytes * height;
    const auto stride = static_cast<std::size_t>(image.bytesPerLine());
    unsigned char* const bits = image.bits();
    for (std::size_t y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(bits + y * stride);
        unsigned char* out = bits + y * rowBytes;
        QRgb pixel = in[0];
        *out++ = 0;
        for (std::size_t x = 0; x < width; ++x) {
            const QRgb next = x + 1 < width ? in[x + 1] : 0;
            *out++ = static_cast<unsigned char>(qRed(pixel));
            *out++ = static_cast<unsigned char>(qGreen(pixel));
            *out++ = static_cast<unsigned char>(qBlue(pixel));
            pixel = next;
        }
    }

    libdeflate_compressor* const compressor = compressor_.get();
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor, rawSize);
    const auto zlib = std::make_unique_for_overwrite<char[]>(bound);
    const std::size_t packed =
        libdeflate_zlib_compress(compressor, bits, rawSize, zlib.get(), bound);
    if (packed == 0 || packed > 0x7FFFFFFF)
        throw std::runtime_error("the PNG encoder failed");
    std::string png("\x89PNG\r\n\x1a\n", 8);
    png.reserve(8 + 25 + 21 + 12 + packed + 12);
    std::string header;
    putBigEndian(header, static_cast<std::uint32_t>(width));
    putBigEndian(header, static_cast<std::uint32_t>(height));
    // Bit depth 8, colour type 2 (RGB), deflate, adaptive filtering method, no interlace.
    header.append("\x08\x02\x00\x00\x00", 5);
    putChunk(png, "IHDR", header.data(), header.size());
    std::string physical;
    putBigEndian(physical, dotsPerMetre);
    putBigEndian(physical, dotsPerMetre);
    physical.push_back('\x01'); // the unit is the metre
    putChunk(png, "pHYs", physical.data(), physical.size());
    putChunk(png, "IDAT", zlib.get(), packed);
    putChunk(png, "IEND", "", 0);
    return png;
}

} // namespace ds::plot
