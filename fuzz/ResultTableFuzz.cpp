// readTable: the figures read result.csv back from disk, so whatever lies in the working folder
// under that name reaches it. A table it accepts, written again, reads back to the same values.
#include "FuzzCheck.h"
#include "FuzzFile.h"
#include "core/CommandFailure.h"
#include "profile/ResultTable.h"

#include <cstring>

namespace {

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ds::fuzz::ScratchFolder folder;
    const auto input = folder.write("input.csv", data, size);

    ds::TableColumns table;
    try {
        table = ds::readTable(input);
    } catch (const ds::CommandFailure& failure) {
        FUZZ_CHECK(std::strlen(failure.what()) > 0);
        return 0;
    }
    const auto rows = table.horizontal.size();
    FUZZ_CHECK(table.vertical.size() == rows && table.Res.size() == rows &&
               table.Latitude.size() == rows && table.Longitude.size() == rows);

    const auto rewritten = folder.path() / "rewritten.csv";
    ds::ResultTable writer(rewritten);
    writer.openFile();
    for (std::size_t i = 0; i < rows; ++i)
        writer.appendRow(table.horizontal[i], table.vertical[i], table.Res[i], table.Latitude[i],
                         table.Longitude[i]);
    writer.close();
    const auto again = ds::readTable(rewritten);
    FUZZ_CHECK(sameBits(again.horizontal, table.horizontal));
    FUZZ_CHECK(sameBits(again.vertical, table.vertical));
    FUZZ_CHECK(again.Res == table.Res);
    FUZZ_CHECK(sameBits(again.Latitude, table.Latitude));
    FUZZ_CHECK(sameBits(again.Longitude, table.Longitude));
    return 0;
}
