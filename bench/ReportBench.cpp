// Time and size of one survey report over four plot-like 1400x770 figures, handed over in
// memory as the scan hands its figures over.
#include "report/SurveyReport.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Times ds::writeReport and reads back the size of its PDF. ReportFixture paints the figures and
// fills the record in its constructor, outside the timed loop, and each pass then writes into the
// same temporary folder. The size is read after the loop but before the fixture's destructor
// deletes that folder. The clock gives one fixed time and does not wait, so neither the date nor a
// pause varies the passes.
class FixedClock final : public ds::Clock {
public:
    ds::LocalDateTime now() override { return {2021, 6, 7, 9, 5, 3, 42000}; }
    void waitSeconds(int) override {}
};

// Colour bands, contour-like curves, axes and labels: compresses like a real figure does.
std::string plotLikeFigure(int seed) {
    QImage image(1400, 770, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 60; y < 700; ++y)
        for (int x = 120; x < 1200; ++x) {
            // v stays within -1.3 to 1.3, so band runs from 0 to 12 and the hue from 240 down to
            // 0. For example, v = 0 gives band 6 and hue 120.
            const double v = std::sin((x + seed * 37) / 90.0) * std::cos(y / 70.0) +
                             0.3 * std::sin((x * y) / 40000.0 + seed);
            const int band = static_cast<int>((v + 1.3) / 2.6 * 12);
            image.setPixel(x, y, QColor::fromHsv((240 - band * 20 + 360) % 360, 220, 230).rgb());
        }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawRect(120, 60, 1080, 640);
    for (int i = 0; i <= 10; ++i) {
        painter.drawLine(120 + i * 108, 700, 120 + i * 108, 712);
        painter.drawText(105 + i * 108, 740, QString::number(i * 10));
    }
    QPainterPath curve;
    curve.moveTo(1250, 60);
    for (int y = 60; y < 700; y += 4)
        curve.lineTo(1250 + 80 * std::sin(y / 50.0 + seed), y);
    painter.drawPath(curve);
    painter.drawText(500, 40, QString("Figure %1").arg(seed));
    // Painting has to be finished before save reads the image.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("cannot encode figure " + std::to_string(seed));
    return bytes.toStdString();
}

class ReportFixture {
public:
    ReportFixture() {
        // The process id keeps two runs at the same time out of each other's folder.
        folder_ = fs::temp_directory_path() / ("depthsurvey-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        for (int n = 1; n <= 4; ++n)
            figures_.push_back(plotLikeFigure(n));
        record_.source1 = 0.57 * 200;
        record_.source2 = 0.75 * 200;
        record_.source3 = 0.9 * 300;
        record_.TotalBHD = 311.0;
        record_.lat_str = "12.918249";
        record_.lon_str = "80.194524";
        settings_.makerSite.value = "www.depthsurvey.example";
        settings_.mapBase.value = "https://maps.example";
    }
    ~ReportFixture() {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the process.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    void write() {
        FixedClock clock;
        std::ostringstream console;
        // figures_ is passed without std::move because the next pass needs the same four again.
        ds::writeReport(record_, settings_, clock, console, figures_, folder_);
    }
    // Needs a write() first: file_size throws when profile.pdf does not exist.
    std::uintmax_t reportSize() const { return fs::file_size(folder_ / "profile.pdf"); }

private:
    fs::path folder_;
    std::vector<std::string> figures_;
    ds::SurveyRecord record_;
    ds::ReportSettings settings_;
};

void BM_WriteReport(benchmark::State& state) {
    ReportFixture fixture;
    for (auto _ : state)
        fixture.write();
    state.counters["pdf_bytes"] = static_cast<double>(fixture.reportSize());
}
BENCHMARK(BM_WriteReport)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin when the application object is built, so this comes first. A
    // value set by the caller is overwritten.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the figure texts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
