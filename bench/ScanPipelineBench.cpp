// The scan after the probe, as one figure: generate the profile into result.csv and the
// listing, read it back, draw and save the four figures, write profile.pdf. Also the time from
// start-up to the form window on screen, and the process's peak memory.
#include "app/ModuleSettings.h"
#include "app/SurveyApplication.h"
#include "core/Listing.h"
#include "core/RandomDraw.h"
#include "core/Settings.h"
#include "figures/ProfileFigures.h"
#include "platform/browser/BrowserLauncher.h"
#include "platform/clock/Clock.h"
#include "profile/ResultTable.h"
#include "profile/SourceWrite.h"
#include "report/SurveyReport.h"
#include "ui/FormWindow.h"

#include <QApplication>
#include <QTest>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs two benchmarks in one process: the work after the probe, repeated over one record, and the
// creation of the form window. In the first, result.csv passes from the generator to the reader
// through the working directory and profile.pdf is left there, so main moves to another folder
// before the benchmarks start. TextListing keeps the whole listing in memory, so the cost of
// building that text is counted.
class TextListing final : public ds::Listing {
public:
    void clear() override { text.clear(); }
    void append(std::string_view more) override { text.append(more); }
    std::string text;
};

// Linux gives ru_maxrss in KiB, so 204800 becomes 200 MiB. It is a high-water mark for the whole
// process: the figure of a later benchmark includes the peak of those run before it.
double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void PostProbePipeline(benchmark::State& state) {
    ds::SeededRandomDraw random(2021);
    ds::SurveyRecord record = ds::initialSurveyRecord(random, "");
    record.maX = 60;
    record.maY = 300;
    // These lie at 51, 71 and 91 % of maY: 0.51 x 300 = 153.
    record.source1 = 153.0;
    record.source2 = 213.0;
    record.source3 = 273.0;
    record.lat_str = "12.918249";
    record.lon_str = "80.194524";
    ds::Settings settings;
    settings.makerSite = "https://depthsurvey.example";
    settings.mapBase = "https://maps.example";
    ds::SystemClock clock;
    ds::ResultTable table;
    ds::ProfileFigures figures;
    TextListing listing;
    std::ostringstream diagnostics;
    for (auto _ : state) {
        // The table, listing and diagnostics outlive the loop, so each pass starts them afresh;
        // otherwise the collected text would grow from pass to pass. random is not reseeded.
        table.openFile();
        listing.clear();
        diagnostics.str({});
        ds::SourceWrite(table, listing, diagnostics, random, record.miX, record.maX, record.miY,
                        record.maY, record.divi, record.source1, record.source2, record.source3,
                        record.miRand, record.maRand, record.lat, record.lon);
        const auto columns = ds::readTable();
        std::vector<std::string> written = figures.drawFigures(columns, record);
        // The figures' bytes are moved, not copied, so written must not be used after this call.
        ds::writeReport(record, ds::reportSettings(settings), clock, diagnostics,
                        std::move(written));
        figures.discard();
    }
    state.counters["pdf_KiB"] = static_cast<double>(fs::file_size("profile.pdf")) / 1024.0;
    state.counters["peak_rss_MiB"] = peakMiB();
}
BENCHMARK(PostProbePipeline)->Unit(benchmark::kMillisecond);

// Start-up order up to the form window being exposed: record, result.csv, window.
void FirstWindowShown(benchmark::State& state) {
    for (auto _ : state) {
        ds::SurveyApplication survey(ds::Settings{},
                                     {std::make_unique<ds::SeededRandomDraw>(1),
                                      std::make_unique<ds::SystemClock>(),
                                      nullptr,
                                      nullptr,
                                      {}},
                                     std::cout);
        // The window and survey end with the loop body, the window first, so their destruction
        // counts in the time.
        ds::FormWindow window({});
        window.show();
        // No event loop runs here, so this call processes the events that expose the window and
        // returns false when its default timeout passes.
        if (!QTest::qWaitForWindowExposed(&window))
            state.SkipWithError("the window was never exposed");
    }
    state.counters["peak_rss_MiB"] = peakMiB();
}
BENCHMARK(FirstWindowShown)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path dir = fs::temp_directory_path() / "depthsurvey-pipeline-bench";
    // The folder must exist before current_path, which throws otherwise.
    fs::create_directories(dir);
    fs::current_path(dir);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
