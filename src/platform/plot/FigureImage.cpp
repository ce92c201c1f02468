#include "platform/plot/FigureImage.h"

#include "platform/plot/FigurePlot.h"
#include "platform/plot/PngEncoder.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <qcustomplot.h>
#include <stdexcept>
#include <string>
#include <utility>

namespace ds::plot {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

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
    QImage image = renderFigure(figure);
    if (image.isNull() || image.format() != QImage::Format_RGB32)
        throw std::runtime_error("the figure could not be rendered");

    const auto dotsPerMetre = static_cast<unsigned>(image.dotsPerMeterX());
    const std::string png = encodePng(std::move(image), dotsPerMetre);
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        throw std::runtime_error(std::strerror(errno));
    if (std::fwrite(png.data(), 1, png.size(), file.get()) != png.size())
        throw std::runtime_error(std::strerror(errno));
    // A full disk often shows only when the buffered tail is flushed.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get()))
        throw std::runtime_error(std::strerror(errno));
}

} // namespace ds::plot
