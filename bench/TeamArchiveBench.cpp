// What the team archive costs on loopback against a real PostgreSQL 15 started here: one survey
// uploaded (connection, TLS and login included), 1,000 waiting surveys synced, listing a team
// archive of 100,000 surveys, and the longest the window's event loop waits during an upload. The
// goals and the figures measured are in docs/performance.md.
#include "EventLoopStall.h"
#include "ScanFiles.h"
#include "app/ModuleSettings.h"
#include "archive/SurveyArchive.h"
#include "peers/PostgresServer.h"
#include "platform/browser/BrowserLauncher.h"
#include "platform/postgres/PgConnection.h"
#include "team/TeamSchema.h"
#include "team/TeamSurveys.h"
#include "team/TeamUpload.h"
#include "ui/SurveysWindow.h"
#include "ui/TeamUploadRunner.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTableView>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdlib.h>

namespace {

namespace fs = std::filesystem;

std::unique_ptr<ds::test::PostgresServer> server;
int databases = 0;

using ds::bench::makeTempFolder;
using ds::bench::writeScanFiles;

// A database of its own, set up as server-init does, and a surveyor's login to it.
ds::pg::ConnectionSettings freshDatabase() {
    const std::string name = "bench" + std::to_string(++databases);
    server->createDatabase(name);
    ds::pg::Connection admin({server->superuserConnection(name), {}, 10});
    ds::initTeamServer(admin);
    return {server->tlsConnection("bench", name), "bench-Pa55", 10};
}

// A cluster set up as the benchmark's, with the surveyor's login.
std::unique_ptr<ds::test::PostgresServer> startServer() {
    auto started = std::make_unique<ds::test::PostgresServer>();
    started->createDatabase("setup");
    {
        ds::pg::Connection setup({started->superuserConnection("setup"), {}, 10});
        ds::initTeamServer(setup);
    }
    started->createLogin("bench", "bench-Pa55", "depthsurvey_surveyor");
    return started;
}

ds::ArchivedSurvey sample(int n) {
    ds::ArchivedSurvey s;
    s.customer = "Customer " + std::to_string(n);
    s.surveyor = "Surveyor";
    s.place = "Place " + std::to_string(n % 97);
    s.latitude = "12.9";
    s.longitude = "80.1";
    s.entries.sem_field = "300";
    s.entries.maX_field = "60";
    s.recipient = "office@example.test";
    return s;
}

// A scan's survey archived and then uploaded, as depthsurvey-scan does after its scan.
void BM_UploadOneSurvey(benchmark::State& state) {
    const auto team = freshDatabase();
    const fs::path root = makeTempFolder("ds-bench-upload");
    writeScanFiles(root, false);
    ds::SurveyArchive archive(root / "archive");
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        archive.add(sample(++n), root);
        state.ResumeTiming();
        const auto outcome = ds::uploadWaitingSurveys(archive, team);
        if (outcome.uploaded != 1)
            state.SkipWithError(outcome.failureLine.c_str());
    }
    fs::remove_all(root);
}
BENCHMARK(BM_UploadOneSurvey)->Unit(benchmark::kMillisecond)->UseRealTime();

// Its parts: the connection alone (TCP, TLS, login and the schema check), and one survey over a
// connection already open.
void BM_ConnectAndCheckSchema(benchmark::State& state) {
    const auto team = freshDatabase();
    for (auto _ : state) {
        ds::pg::Connection connection(team);
        ds::checkTeamSchema(connection);
    }
}
BENCHMARK(BM_ConnectAndCheckSchema)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UploadOverOpenConnection(benchmark::State& state) {
    const auto team = freshDatabase();
    const fs::path root = makeTempFolder("ds-bench-upload-open");
    writeScanFiles(root, false);
    ds::SurveyArchive archive(root / "archive");
    ds::pg::Connection connection(team);
    const int version = ds::checkTeamSchema(connection);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto id = archive.add(sample(++n), root);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ds::uploadSurvey(connection, archive, id, version));
    }
    fs::remove_all(root);
}
BENCHMARK(BM_UploadOverOpenConnection)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window's event loop while TeamUploadRunner uploads 20 waiting surveys of a real scan's
// sizes: a timer due every millisecond notes the longest time between two of its turns. The time
// is the whole upload's; longest_stall_ms is the longest the loop was kept from turning.
void BM_EventLoopStallDuringUpload(benchmark::State& state) {
    const auto team = freshDatabase();
    const fs::path root = makeTempFolder("ds-bench-stall");
    writeScanFiles(root, false);
    ds::Settings settings;
    settings.archiveDir = (root / "archive").string();
    settings.teamArchive = team.connection;
    settings.teamPassword = team.password;
    double longest = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            ds::SurveyArchive archive(root / "archive");
            for (int i = 0; i < 20; ++i)
                archive.add(sample(++n), root);
        }
        ds::TeamUploadRunner runner(settings, {});
        QEventLoop loop;
        QObject::connect(&runner, &ds::TeamUploadRunner::finished, &loop, &QEventLoop::quit);
        ds::bench::EventLoopStall stall;
        state.ResumeTiming();
        stall.start();
        runner.start();
        loop.exec();
        stall.stop();
        longest = std::max(longest, stall.longest());
    }
    state.counters["longest_stall_ms"] = longest;
    fs::remove_all(root);
}
BENCHMARK(BM_EventLoopStallDuringUpload)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void BM_SyncThousandWaitingSurveys(benchmark::State& state) {
    const fs::path root = makeTempFolder("ds-bench-sync");
    writeScanFiles(root, state.range(0) == 0);
    for (auto _ : state) {
        state.PauseTiming();
        const auto team = freshDatabase();
        fs::remove_all(root / "archive");
        ds::SurveyArchive archive(root / "archive");
        for (int n = 0; n < 1000; ++n)
            archive.add(sample(n), root);
        state.ResumeTiming();
        const auto outcome = ds::uploadWaitingSurveys(archive, team);
        if (outcome.uploaded != 1000)
            state.SkipWithError(outcome.failureLine.c_str());
    }
    fs::remove_all(root);
}
// 0: files of a few bytes (the cost per survey), 1: a real scan's sizes (0.75 MB a survey).
BENCHMARK(BM_SyncThousandWaitingSurveys)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

// A team archive of 100,000 surveys, made once for the listings below.
const ds::pg::ConnectionSettings& hundredThousand() {
    static const ds::pg::ConnectionSettings team = [] {
        const auto settings = freshDatabase();
        const std::string name = "bench" + std::to_string(databases);
        server->sql("INSERT INTO surveys (uuid, laptop, laptop_number, time, customer, surveyor,"
                    " place, latitude, longitude, depth_range, sensor_range, recipient, metadata)"
                    " SELECT gen_random_uuid(), 'laptop-' || (n % 3), n,"
                    " '2026-12-16T04:13:33+01:00', 'Customer ' || n, 'Surveyor', 'Place ' ||"
                    " (n % 97), '12.9', '80.1', '300', '60', 'office@example.test', '\\x7b7d'"
                    " FROM generate_series(1, 100000) AS n",
                    name);
        server->sql("ANALYZE surveys", name);
        return settings;
    }();
    return team;
}

// The query and the summaries, as the Surveys window's Team view reads them.
void BM_ListTeamOf100000(benchmark::State& state) {
    ds::pg::Connection connection(hundredThousand());
    for (auto _ : state) {
        const auto surveys = ds::listTeamSurveys(connection, ds::TeamListing::WithoutPosition);
        if (surveys.size() != 100000)
            state.SkipWithError("not every survey listed");
        benchmark::DoNotOptimize(surveys.data());
    }
}
BENCHMARK(BM_ListTeamOf100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Surveys window's Team view of 100,000 surveys, from the click on "Team" to the table
// filled and sorted; longest_stall_ms is the longest its event loop went without turning, which
// the operator feels as a frozen window.
void BM_TeamViewOf100000(benchmark::State& state) {
    const auto& team = hundredThousand();
    ds::Settings settings;
    const fs::path root = makeTempFolder("ds-bench-team-view");
    settings.archiveDir = (root / "archive").string();
    settings.teamArchive = team.connection;
    settings.teamPassword = team.password;
    const auto opener = ds::makeBrowserLauncher(ds::browserSettings());
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ds::SurveysWindow window(settings, *opener);
        window.show();
        // The loop ends at the first turn after the table is filled, so a stall that filling it
        // caused is counted too.
        QEventLoop loop;
        bool filled = false;
        ds::bench::EventLoopStall stall([&] {
            if (filled)
                loop.quit();
            filled = window.table->model()->rowCount() == 100000;
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        state.ResumeTiming();
        stall.start();
        window.showTeam(true);
        loop.exec();
        stall.stop();
        longest = std::max(longest, stall.longest());
        if (window.table->model()->rowCount() != 100000)
            state.SkipWithError(window.status->text().toStdString().c_str());
    }
    state.counters["longest_stall_ms"] = longest;
    fs::remove_all(root);
}
BENCHMARK(BM_TeamViewOf100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// `depthsurvey-archive list --team` as an operator runs it, its output to /dev/null: start-up,
// connection, query and output. Arg 1: --json. CPU time is the child's.
void BM_ListTeamCommand(benchmark::State& state) {
    const auto& team = hundredThousand();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DEPTHSURVEY_TEAM_ARCHIVE"),
                       QString::fromStdString(team.connection));
    environment.insert(QStringLiteral("DEPTHSURVEY_TEAM_PASSWORD"),
                       QString::fromStdString(team.password));
    environment.insert(QStringLiteral("DEPTHSURVEY_SETTINGS"), QStringLiteral("/nonexistent.ini"));
    QStringList arguments{QStringLiteral("list"), QStringLiteral("--team")};
    if (state.range(0) == 1)
        arguments << QStringLiteral("--json");
    for (auto _ : state) {
        QProcess list;
        list.setProcessEnvironment(environment);
        list.setStandardOutputFile(QProcess::nullDevice());
        list.start(QStringLiteral(DS_BINARY_DIR "/tools/depthsurvey-archive"), arguments);
        if (!list.waitForFinished(120000) || list.exitCode() != 0)
            state.SkipWithError(list.readAllStandardError().toStdString().c_str());
    }
}
BENCHMARK(BM_ListTeamCommand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The Team view is a real window, drawn offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    server = startServer();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.reset();
    return 0;
}
