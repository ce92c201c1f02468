#include "platform/plot/FigureImage.h"

#include "platform/plot/FigurePlot.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <png.h>
#include <qcustomplot.h>
#include <stdexcept>
#include <string>

namespace ds::plot {
namespace {

// Flat colour areas compress well at the fastest zlib level, and unfiltered rows come out no
// larger than adaptively filtered ones here while taking a third of the time to encode.
constexpr int kZlibLevel = 1;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Owns one libpng write structure and its info structure.
class PngWriter {
public:
    PngWriter() {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error_, onError, onWarning);
        if (png_)
            info_ = png_create_info_struct(png_);
    }
    ~PngWriter() { png_destroy_write_struct(&png_, &info_); }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    bool ready() const { return png_ && info_; }
    png_structp png() { return png_; }
    png_infop info() { return info_; }
    const char* error() const { return error_; }

private:
    static void onError(png_structp png, png_const_charp message) {
        char* text = static_cast<char*>(png_get_error_ptr(png));
        std::snprintf(text, sizeof(error_), "%s", message);
        png_longjmp(png, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}

    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    char error_[200] = "the PNG encoder failed";
};

// libpng leaves this function by longjmp on an error: nothing here may own a resource.
bool encodeRows(png_structp png, png_infop info, std::FILE* file, const QImage& image,
                png_uint_32 dotsPerMetre) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()),
                 static_cast<png_uint_32>(image.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, dotsPerMetre, dotsPerMetre, PNG_RESOLUTION_METER);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, kZlibLevel);
    png_write_info(png, info);
    // Format_RGB32 holds 0xffRRGGBB words: bytes B, G, R, 0xff on a little-endian machine.
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    } else {
        png_set_filler(png, 0, PNG_FILLER_BEFORE);
    }
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, image.constScanLine(y));
    png_write_end(png, info);
    return true;
}

} // namespace

QImage renderFigure(const Figure& figure) {
    const QSize size = figureLayoutSize(figure);
    QCustomPlot plot;
    plot.resize(size);
    composePlot(plot, figure);
    QImage image = plot.toPixmap(size.width(), size.height(), kPrintScale).toImage();
    // The report's PDF writer turns an alpha channel into a large soft mask; keep it opaque.
    image = image.convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    const int dotsPerMetre = static_cast<int>(std::lround(image.width() / figure.widthMm * 1000.0));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    return image;
}

void writeFigurePng(const Figure& figure, const std::filesystem::path& path) {
    const QImage image = renderFigure(figure);
    if (image.isNull() || image.format() != QImage::Format_RGB32)
        throw std::runtime_error("the figure could not be rendered");

    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        throw std::runtime_error(std::strerror(errno));
    PngWriter writer;
    if (!writer.ready())
        throw std::runtime_error("the PNG encoder could not be set up");
    if (!encodeRows(writer.png(), writer.info(), file.get(), image,
                    static_cast<png_uint_32>(image.dotsPerMeterX()))) {
        // libpng calls a refused write just "Write Error"; the system's reason is clearer.
        const int cause = errno;
        throw std::runtime_error(std::ferror(file.get()) && cause != 0 ? std::strerror(cause)
                                                                       : writer.error());
    }
    // A full disk often shows only when the buffered tail is flushed.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get()))
        throw std::runtime_error(std::strerror(errno));
}

} // namespace ds::plot
