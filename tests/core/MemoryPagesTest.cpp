// How the process's memory is laid out, read back from the kernel's own view of it.
#include "core/ReusableMemory.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

// The range is half-open: start belongs to the mapping and end is the first address past it. The
// name stays empty for a mapping that has none.
struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::string name;
    std::string flags; // VmFlags, space-separated
};

// The mapping that holds `address`, from /proc/self/smaps.
Mapping mappingOf(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    Mapping current;
    bool found = false;
    while (std::getline(smaps, line)) {
        // VmFlags closes a mapping's entry in smaps, so the header above it has been parsed by now
        // and current can go back complete.
        if (line.rfind("VmFlags:", 0) == 0) {
            if (found) {
                // The added space puts a separator on both sides of the last flag too, so a search
                // for " hg " works wherever the flag stands.
                current.flags = line.substr(8) + " ";
                return current;
            }
            continue;
        }
        const auto dash = line.find('-');
        const auto space = line.find(' ');
        // A header such as 7f00-7f10 rw-p has only lower-case hex digits before its first dash.
        // Detail lines such as "Rss: 4 kB" fail this test and are skipped.
        if (dash == std::string::npos || space == std::string::npos || dash > space ||
            line.find_first_not_of("0123456789abcdef") != dash)
            continue;
        current = Mapping{};
        current.start = std::stoull(line.substr(0, dash), nullptr, 16);
        current.end = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 6 && fields >> field; ++i)
            if (i == 5)
                current.name = field;
        found = current.start <= at && at < current.end;
    }
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // here and an empty Mapping is returned.
    ADD_FAILURE() << "no mapping holds " << address;
    return {};
}

constexpr std::size_t kHugePage = std::size_t{2} << 20;

TEST(ReusableMemory, RoundsToWholeHugePagesOrKeepsTheTailInSmallPages) {
    using Rounding = ds::ReusableMemory::Rounding;
    struct Case {
        Rounding rounding;
        std::size_t bytes;
        std::size_t mapped;
    };
    // 4,312,000 bytes is a 1400 x 770 RGB32 figure.
    const Case cases[] = {
        {Rounding::WholeHugePages, 4'312'000, 3 * kHugePage},
        {Rounding::TailInSmallPages, 4'312'000, 4'313'088},
        {Rounding::WholeHugePages, 1, kHugePage},
        {Rounding::TailInSmallPages, 1, 4096},
        {Rounding::TailInSmallPages, 2 * kHugePage, 2 * kHugePage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.bytes << " bytes, rounding " << static_cast<int>(c.rounding));
        ds::ReusableMemory memory(c.rounding);
        unsigned char* const block = memory.reserve(c.bytes);
        const Mapping mapping = mappingOf(block);
        EXPECT_EQ(mapping.start, reinterpret_cast<std::uintptr_t>(block));
        EXPECT_EQ(mapping.start % kHugePage, 0u) << "whole units can be huge pages";
        EXPECT_EQ(mapping.end - mapping.start, c.mapped);
        // The hg flag shows that the range was advised to use huge pages, not that huge pages
        // already back it.
        EXPECT_NE(mapping.flags.find(" hg "), std::string::npos) << mapping.flags;
        block[c.bytes - 1] = 42;
        // For the one-byte cases the half is 0, so even a request for no bytes must return the
        // same block.
        EXPECT_EQ(memory.reserve(c.bytes / 2), block) << "a smaller block reuses the memory";
        EXPECT_EQ(block[c.bytes - 1], 42) << "and keeps what the last user left";
    }
}

TEST(ReusableMemory, GrowsIntoANewBlockWhenItMust) {
    ds::ReusableMemory memory(ds::ReusableMemory::Rounding::TailInSmallPages);
    memory.reserve(4096);
    // The first block is too small for this request, and the single byte past the huge page costs
    // a whole 4096-byte page.
    unsigned char* const grown = memory.reserve(kHugePage + 1);
    const Mapping mapping = mappingOf(grown);
    EXPECT_EQ(mapping.end - mapping.start, kHugePage + 4096);
}

} // namespace
