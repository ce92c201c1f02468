#include "platform/plot/FigureImage.h"

#include "platform/plot/FigurePlot.h"

#include <QImageWriter>
#include <cmath>
#include <qcustomplot.h>
#include <stdexcept>

namespace ds::plot {

// Qt takes 0..100 and maps it onto zlib levels 0..9: this is level 1.
constexpr int kFastCompression = 20;

QImage renderFigure(const Figure& figure) {
    const QSize size = figureLayoutSize(figure);
    QCustomPlot plot;
    plot.resize(size);
    composePlot(plot, figure, size);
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
    if (image.isNull())
        throw std::runtime_error("the figure could not be rendered");
    QImageWriter writer(QString::fromStdString(path.string()), "png");
    // Flat colour areas compress well even at the fastest zlib level.
    writer.setCompression(kFastCompression);
    if (!writer.write(image))
        throw std::runtime_error(writer.errorString().toStdString());
}

} // namespace ds::plot
