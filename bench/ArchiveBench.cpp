// What the survey archive costs: archiving one scan's files as a scan does at its end, listing
// an archive of 10,000 surveys as the Surveys window and `depthsurvey-archive list` do, the
// Surveys window showing them and exporting them as a map. The goals and the figures measured are
// in docs/performance.md.
#include "EventLoopStall.h"
#include "ScanFiles.h"
#include "app/ModuleSettings.h"
#include "archive/SurveyArchive.h"
#include "core/Settings.h"
#include "platform/browser/BrowserLauncher.h"
#include "ui/SurveyMapExport.h"
#include "ui/SurveysWindow.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdlib.h>

namespace {

namespace fs = std::filesystem;

using ds::bench::makeTempFolder;
using ds::bench::writeScanFiles;

ds::ArchivedSurvey sample(int n) {
    ds::ArchivedSurvey s;
    s.entries = {"Customer " + std::to_string(n),
                 "Surveyor",
                 "300",
                 "60",
                 "12.9",
                 "80.1",
                 "office@example.test",
                 "Place " + std::to_string(n % 97)};
    s.customer = s.entries.name_field;
    s.surveyor = "Surveyor";
    s.place = s.entries.address_field;
    s.latitude = "12.9";
    s.longitude = "80.1";
    s.source1 = "170.99999999999997";
    s.source2 = "231.0";
    s.source3 = "270.0";
    s.totalBHD = "311.0";
    s.unitAnswer = "the value of n is:  b'ready'";
    s.recipient = "office@example.test";
    return s;
}

// One scan's end: open the archive, add the survey, apply archiveKeep (0: nothing to remove).
void ArchiveOneScan(benchmark::State& state) {
    const auto root = makeTempFolder("depthsurvey-bench-archive");
    const auto work = root / "work";
    fs::create_directories(work);
    writeScanFiles(work, false);
    int n = 0;
    for (auto _ : state) {
        ds::SurveyArchive archive(root / "archive");
        benchmark::DoNotOptimize(archive.add(sample(n++), work));
        archive.keepNewest(0);
    }
    fs::remove_all(root);
}
BENCHMARK(ArchiveOneScan)->Unit(benchmark::kMillisecond)->Iterations(50);

// An archive of 10,000 surveys with tiny files, made once for the benchmarks that read it.
class TenThousand {
public:
    static const fs::path& archive() {
        static TenThousand made;
        return made.archive_;
    }
    ~TenThousand() { fs::remove_all(root_); }

private:
    TenThousand() : root_(makeTempFolder("depthsurvey-bench-list")), archive_(root_ / "archive") {
        const auto work = root_ / "work";
        fs::create_directories(work);
        writeScanFiles(work, true);
        ds::SurveyArchive archive(archive_);
        for (int n = 0; n < 10000; ++n)
            archive.add(sample(n), work);
    }
    fs::path root_;
    fs::path archive_;
};

// Opening an archive of 10,000 surveys and reading every row, newest first.
void ListTenThousand(benchmark::State& state) {
    const auto& folder = TenThousand::archive();
    for (auto _ : state) {
        ds::SurveyArchive archive(folder);
        const auto surveys = archive.list();
        if (surveys.size() != 10000)
            state.SkipWithError("the archive does not hold 10,000 surveys");
        benchmark::DoNotOptimize(surveys.data());
    }
}
BENCHMARK(ListTenThousand)->Unit(benchmark::kMillisecond)->Iterations(20);

// A headless scan's archiving step against an archive of 10,000 surveys: open it, clean up what
// a killed run may have left (once per run), add the survey, apply archiveKeep. The survey is
// removed again outside the timing, so the archive keeps its 10,000.
void ArchiveIntoTenThousand(benchmark::State& state) {
    const auto& folder = TenThousand::archive();
    const auto work = folder.parent_path() / "work";
    int n = 0;
    for (auto _ : state) {
        std::int64_t id = 0;
        {
            ds::SurveyArchive archive(folder);
            archive.cleanUp();
            id = archive.add(sample(n++), work);
            archive.keepNewest(0);
        }
        state.PauseTiming();
        ds::SurveyArchive(folder).remove(id);
        state.ResumeTiming();
    }
}
BENCHMARK(ArchiveIntoTenThousand)->Unit(benchmark::kMillisecond)->Iterations(20);

// The Surveys window reading the same archive again: its table filled, sorted newest first.
void SurveysWindowTenThousand(benchmark::State& state) {
    ds::Settings settings;
    settings.archiveDir = TenThousand::archive().string();
    const auto opener = ds::makeBrowserLauncher(ds::browserSettings());
    ds::SurveysWindow window(settings, *opener);
    for (auto _ : state) {
        window.refresh();
        if (window.table->model()->rowCount() != 10000)
            state.SkipWithError("the window does not show 10,000 surveys");
    }
}
BENCHMARK(SurveysWindowTenThousand)->Unit(benchmark::kMillisecond)->Iterations(10);

// "Export map…" of the 10,000 surveys, from the start of depthsurvey-archive to its line in the
// window, as a GeoPackage. The window's event loop runs meanwhile; longest_stall_ms is the longest
// it went without turning, which is what the operator would feel as a frozen window.
void SurveysWindowMapExportTenThousand(benchmark::State& state) {
    const auto& folder = TenThousand::archive();
    const auto file = folder.parent_path() / "map.gpkg";
    ds::Settings settings;
    settings.archiveDir = folder.string();
    const auto opener = ds::makeBrowserLauncher(ds::browserSettings());
    ds::SurveysWindow window(settings, *opener);
    window.mapExport->program = QStringLiteral(DS_ARCHIVE_PROGRAM);
    window.refresh();
    const auto ids = window.shownSurveys();
    double longestStall = 0;
    for (auto _ : state) {
        bool failed = false;
        QObject::connect(
            window.mapExport, &ds::SurveyMapExport::finished, &window,
            [&failed](const QString&, bool f) { failed = f; }, Qt::SingleShotConnection);
        ds::bench::EventLoopStall stall;
        stall.start();
        window.mapExport->exportTo(QString::fromStdString(file.string()),
                                   {QString::fromStdString(folder.string()), ids}, true);
        while (window.mapExport->isRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        stall.stop();
        longestStall = std::max(longestStall, stall.longest());
        if (failed)
            state.SkipWithError(window.status->text().toStdString().c_str());
    }
    state.counters["longest_stall_ms"] = longestStall;
    std::filesystem::remove(file);
}
BENCHMARK(SurveysWindowMapExportTenThousand)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // the window is measured, never shown
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
