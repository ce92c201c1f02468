#include "sharing/ReportEmail.h"
#include "sharing/ReportMessageCheck.h"

#include <gtest/gtest.h>

namespace {

std::string everyByteValue(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) % 256);
    return bytes;
}

// Sizes around the 57-byte input of one 76-character line and around the padding cases.
TEST(ReportMessage, PartsAndAttachmentForEverySizeOfReport) {
    for (const std::size_t size : {0u, 1u, 2u, 3u, 56u, 57u, 58u, 114u, 115u, 1000u, 65537u}) {
        SCOPED_TRACE("profile.pdf of " + std::to_string(size) + " bytes");
        const auto pdf = everyByteValue(size);
        const auto message = ds::composeReportMessage(
            "sender@example.test", "field.office@example.test", pdf, "===============4242424242==");
        const auto boundary = ds::test::expectReportMessage(message, "sender@example.test",
                                                            "field.office@example.test", pdf);
        EXPECT_EQ(boundary, "===============4242424242==");
    }
}

TEST(ReportMessage, AddressesAreCarriedUnchanged) {
    for (const std::string to : {" spaced@example.test ", "Field Office <fo@example.test>",
                                 "a@example.test, b@example.test"}) {
        SCOPED_TRACE(to);
        const auto message = ds::composeReportMessage("s@example.test", to, "%PDF", "b0");
        ds::test::expectReportMessage(message, "s@example.test", to, "%PDF");
    }
}

} // namespace
