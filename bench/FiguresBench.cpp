// Time of drawFigures on the default 100-point profile, all four PNG files written, and the
// process's peak memory afterwards.
#include "core/Listing.h"
#include "core/RandomDraw.h"
#include "core/SurveyRecord.h"
#include "figures/ProfileFigures.h"
#include "platform/plot/FigureCanvas.h"
#include "platform/plot/FigureImage.h"
#include "profile/ResultTable.h"
#include "profile/SourceWrite.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

class NoListing final : public ds::Listing {
public:
    void clear() override {}
    void append(std::string_view) override {}
};

// The default scan: Sensor Range 60, Depth Range 300, sources at 51, 71 and 91 %.
ds::TableColumns defaultProfile() {
    ds::ResultTable table;
    table.openFile();
    NoListing listing;
    std::ostringstream diagnostics;
    ds::SeededRandomDraw random(2021);
    ds::SourceWrite(table, listing, diagnostics, random, 1, 60, 1, 300, 10, 153.0, 213.0, 273.0,
                    200, 1000, 12.918249, 80.194524);
    return ds::readTable();
}

// The record of that scan, as far as the figures read it.
ds::SurveyRecord defaultRecord() {
    ds::SurveyRecord record;
    record.maX = 60;
    record.maY = 300;
    return record;
}

void DrawFigures(benchmark::State& state) {
    const ds::TableColumns columns = defaultProfile();
    const ds::SurveyRecord record = defaultRecord();
    ds::ProfileFigures figures;
    for (auto _ : state) {
        figures.drawFigures(columns, record);
        benchmark::DoNotOptimize(figures.hasOpenFigures());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(DrawFigures)->Unit(benchmark::kMillisecond);

// The four figures as plain data: triangulations, masks and contour bands, nothing drawn.
void ComposeFigures(benchmark::State& state) {
    const ds::TableColumns columns = defaultProfile();
    const ds::SurveyRecord record = defaultRecord();
    for (auto _ : state) {
        auto figures = ds::composeProfileFigures(columns, record);
        benchmark::DoNotOptimize(figures.data());
    }
}
BENCHMARK(ComposeFigures)->Unit(benchmark::kMillisecond);

void RenderOne(benchmark::State& state) {
    const ds::TableColumns columns = defaultProfile();
    const ds::SurveyRecord record = defaultRecord();
    const auto figures = ds::composeProfileFigures(columns, record);
    ds::plot::FigureCanvas canvas;
    for (auto _ : state) {
        ds::plot::renderFigure(figures[state.range(0)], canvas);
        benchmark::DoNotOptimize(canvas.image().constBits());
    }
}
BENCHMARK(RenderOne)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The figures land in the working directory; keep them out of the caller's.
    const fs::path dir = fs::temp_directory_path() / "depthsurvey-figures-bench";
    fs::create_directories(dir);
    fs::current_path(dir);
    std::cerr << "figures written to " << dir << '\n';
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
