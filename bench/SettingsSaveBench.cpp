// Saving one setting over a user's settings file that a script appended the same keys to again
// and again: the work grows with the file's length, so 300,000 repeats take a moment, not a
// minute with the window held.
#include "core/Settings.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string repeatedKeys(std::int64_t repeats) {
    std::string text = "\xEF\xBB\xBF[General]\r\n";
    for (std::int64_t i = 0; i < repeats; ++i)
        text += "smtpServer=old.example\r\nunitKey=12345678\r\n; run " + std::to_string(i) + "\r\n";
    return text;
}

void SaveOverRepeatedKeys(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("depthsurvey-bench-settings-" + std::to_string(getpid()) + ".ini");
    const std::string original = repeatedKeys(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(path, std::ios::binary) << original;
        state.ResumeTiming();
        ds::saveSettings({{"smtpServer", "new.example"}}, path.string());
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(original.size()));
    std::filesystem::remove(path);
}
BENCHMARK(SaveOverRepeatedKeys)
    ->RangeMultiplier(10)
    ->Range(3'000, 300'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
