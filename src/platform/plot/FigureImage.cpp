#include "platform/plot/FigureImage.h"

#include "platform/plot/FigureCanvas.h"
#include "platform/plot/FigurePlot.h"
#include "platform/plot/FontWarmUp.h"
#include "platform/plot/PngEncoder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <qcustomplot.h>
#include <string>
#include <utility>

namespace ds::plot {
namespace {

void writeFile(const std::string& bytes, const std::filesystem::path& path) {
    std::FILE* const file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error(std::strerror(errno));
    // A full disk often shows only when the buffered tail is flushed.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
                         std::fflush(file) == 0 && !std::ferror(file);
    const int writeError = errno;
    // And a file system may keep a write error back until the close (NFS, quotas).
    const bool closed = std::fclose(file) == 0;
    if (!written)
        throw std::runtime_error(std::strerror(writeError));
    if (!closed)
        throw std::runtime_error(std::strerror(errno));
}

// The figure last drawn on `canvas`, encoded in the canvas's own memory and written. Gives the
// bytes written.
std::string encodeAndWrite(PngEncoder& encoder, FigureCanvas& canvas,
                           const std::filesystem::path& path) {
    QImage& image = canvas.image();
    const auto dotsPerMetre = static_cast<unsigned>(image.dotsPerMeterX());
    std::string png = encoder.encode(image, canvas.area().size(), dotsPerMetre);
    writeFile(png, path);
    return png;
}

// The figure's image at print scale.
QSize imageSize(QSize layoutSize) {
    return QSize(static_cast<int>(std::lround(kPrintScale * layoutSize.width())),
                 static_cast<int>(std::lround(kPrintScale * layoutSize.height())));
}

} // namespace

void renderFigure(const Figure& figure, FigureCanvas& canvas) {
    awaitFontWarmUp();
    const QSize size = figureLayoutSize(figure);
    QCustomPlot plot;
    plot.resize(size);
    composePlot(plot, figure);
    // What QCustomPlot::toPixmap does at this scale, drawn straight into the canvas instead of a
    // new pixmap: the background fill first, then the plot at print scale with non-cosmetic pens.
    QImage& image = canvas.begin(imageSize(size), kFigureBackground);
    {
        QCPPainter painter(&image);
        if (!painter.isActive())
            throw std::runtime_error("the figure could not be rendered");
        // The canvas may be larger than this figure: nothing lands beyond its edges.
        painter.setClipRect(canvas.area());
        painter.setMode(QCPPainter::pmNoCaching);
        if (kPrintScale > 1.0)
            painter.setMode(QCPPainter::pmNonCosmetic);
        painter.scale(kPrintScale, kPrintScale);
        plot.toPainter(&painter, size.width(), size.height());
    }
    image.setDevicePixelRatio(1.0);
    const int dotsPerMetre =
        static_cast<int>(std::lround(canvas.area().width() / figure.widthMm * 1000.0));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
}

QImage renderFigure(const Figure& figure) {
    FigureCanvas canvas;
    renderFigure(figure, canvas);
    QImage image = canvas.copyOfFigure();
    image.setDotsPerMeterX(canvas.image().dotsPerMeterX());
    image.setDotsPerMeterY(canvas.image().dotsPerMeterY());
    return image;
}

void writeFigurePng(const Figure& figure, const std::filesystem::path& path) {
    FigureCanvas canvas;
    PngEncoder encoder;
    renderFigure(figure, canvas);
    encodeAndWrite(encoder, canvas, path);
}

std::vector<std::string> writeFigurePngs(std::span<const Figure> figures,
                                         std::span<const std::filesystem::path> paths,
                                         const std::function<void()>& meanwhile) {
    if (figures.size() != paths.size())
        throw std::invalid_argument("one path per figure");
    // Two canvases: one is drawn on while the other's figure is encoded. The canvases and the
    // encoder outlive the pending encoding and touching, which a throw below waits for.
    std::array<FigureCanvas, 2> canvases;
    // Each canvas is made as large as the largest figure before the first is drawn: growing one
    // later would throw away pages already touched and fault in new ones.
    QSize largest;
    for (const Figure& figure : figures)
        largest = largest.expandedTo(imageSize(figureLayoutSize(figure)));
    const std::size_t used = std::min(canvases.size(), figures.size());
    try {
        for (std::size_t i = 0; i < used; ++i)
            canvases[i].reserve(largest);
    } catch (const std::exception& error) {
        throw FigureFileFailure(0, error.what());
    }
    // A canvas costs a page fault per 4 KiB the first time it is drawn on. A worker thread takes
    // those faults, one canvas after the other, while this thread sets up and draws the first
    // figure; each canvas waits for its own before it is drawn on.
    std::array<std::promise<void>, 2> touched;
    for (std::size_t i = 0; i < used; ++i)
        canvases[i].touchedBy(touched[i].get_future().share());
    const std::future<void> touching = std::async(std::launch::async, [&canvases, &touched, used] {
        for (std::size_t i = 0; i < used; ++i) {
            canvases[i].image().fill(kFigureBackground);
            touched[i].set_value();
        }
    });
    PngEncoder encoder;
    std::vector<std::string> written(figures.size());
    std::future<std::string> pending;
    std::size_t pendingIndex = 0;
    const auto finishPending = [&] {
        if (!pending.valid())
            return;
        try {
            written[pendingIndex] = pending.get();
        } catch (const std::exception& error) {
            throw FigureFileFailure(pendingIndex, error.what());
        }
    };
    for (std::size_t i = 0; i < figures.size(); ++i) {
        // The canvas drawn on here was last encoded two figures ago, and that is finished.
        FigureCanvas& canvas = canvases[i % 2];
        try {
            renderFigure(figures[i], canvas);
        } catch (const std::exception& error) {
            finishPending();
            throw FigureFileFailure(i, error.what());
        }
        finishPending();
        // Only the canvas crosses: this thread draws on the other one meanwhile.
        pending = std::async(std::launch::async, [&encoder, &canvas, &path = paths[i]] {
            return encodeAndWrite(encoder, canvas, path);
        });
        pendingIndex = i;
    }
    if (!figures.empty()) {
        // The canvas that the last figure was not drawn on is idle now: its memory goes before
        // the caller's work adds to what the process holds.
        canvases[figures.size() % 2].release();
        if (meanwhile)
            meanwhile();
    }
    finishPending();
    return written;
}

} // namespace ds::plot
