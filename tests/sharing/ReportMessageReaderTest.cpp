#include "sharing/ReportMessageReader.h"

#include "core/CommandFailure.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

std::string readAll(ds::ReportMessageReader& reader, std::size_t capacity) {
    std::string out;
    std::string buffer(capacity, '\0');
    while (const std::size_t n = reader.read(buffer.data(), buffer.size()))
        out.append(buffer.data(), n);
    return out;
}

// The streamed message is the composed one, whatever the report's size and however much the
// mail library asks for at a time, and its announced size is exact: it goes out as SIZE.
TEST(ReportMessageReader, StreamsExactlyTheComposedMessage) {
    ds::test::TempDir work;
    const std::size_t piece = 57 * 1024;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{57}, piece - 1,
                                   piece, piece + 1, 3 * piece + 2}) {
        std::string pdf(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            pdf[i] = static_cast<char>(i * 37 + i / 1000);
        ds::test::writeFile("profile.pdf", pdf);
        const auto expected =
            ds::composeReportMessage("s@example.test", "t@example.test", pdf, "b0");
        for (const std::size_t capacity : {std::size_t{1}, std::size_t{77}, std::size_t{65536}}) {
            if (capacity == 1 && size > piece)
                continue; // a byte at a time proves nothing more on the larger reports
            SCOPED_TRACE(std::to_string(size) + " bytes read " + std::to_string(capacity) +
                         " at a time");
            ds::ReportMessageReader reader(
                ds::ReportFile::open(),
                ds::reportMessageFrame("s@example.test", "t@example.test", "b0"));
            EXPECT_EQ(reader.size(), expected.size());
            EXPECT_EQ(readAll(reader, capacity), expected);
        }
    }
}

} // namespace
