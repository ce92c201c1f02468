// The generator over the default 10 x 10 grid, result table write included.
#include "core/Listing.h"
#include "core/RandomDraw.h"
#include "profile/ResultTable.h"
#include "profile/SourceWrite.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

// Times SourceWrite on one table file that is opened again for each pass. CountingListing adds up
// the lengths of the text it is given instead of storing it, so the listing costs next to nothing,
// and the sum is a result the optimizer has to keep.
class CountingListing final : public ds::Listing {
public:
    void clear() override { characters = 0; }
    void append(std::string_view text) override { characters += text.size(); }
    std::size_t characters = 0;
};

void DefaultGrid(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / "depthsurvey-bench-result.csv";
    ds::ResultTable table(path);
    ds::SeededRandomDraw random(1);
    CountingListing listing;
    for (auto _ : state) {
        std::ostringstream diagnostics;
        table.openFile();
        ds::SourceWrite(table, listing, diagnostics, random, 1, 60, 1, 300, 10, 171.0, 231.0, 270.0,
                        200, 1000, 12.918249, 80.194524);
        benchmark::DoNotOptimize(listing.characters);
    }
    // Each pass covers 10 x 10 = 100 grid points, so the rate reads as points per second.
    state.SetItemsProcessed(state.iterations() * 100);
    std::filesystem::remove(path);
}
BENCHMARK(DefaultGrid)->Unit(benchmark::kMicrosecond);

} // namespace
