/*
 * Checks the composed report mail from three sides: its parts and attachment, its base64 encoding,
 * and the values it must refuse. Report bytes come from one generator, so a failure repeats
 * exactly. The encoder test feeds the same bytes whole and in pieces, and the refusal test puts
 * each bad value through both composeReportMessage and reportMessageFrame.
 */
#include "sharing/ReportMessage.h"

#include "checks/ReportMessageCheck.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Multiplying by 7, which is odd, makes each full run of 256 bytes hold every value once. Adding i
// / 256 shifts each run by one, so byte 0 is 0 but byte 256 is 1, and swapped or repeated blocks
// show up.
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
        // The helper hands back the boundary it found in the message, so the caller's own boundary
        // can be compared below.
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

// The attachment is encoded while it is sent, in pieces of whatever size the reader asks for:
// every way of cutting the input gives the same lines as encoding it whole.
TEST(ReportMessage, EncodingInPiecesGivesTheSameLines) {
    for (const std::size_t size : {0u, 1u, 2u, 56u, 57u, 58u, 171u, 1000u, 4097u}) {
        const auto bytes = everyByteValue(size);
        const auto whole = ds::base64Lines(bytes);
        EXPECT_EQ(whole.size(), ds::Base64LineEncoder::encodedSize(size)) << size;
        // Pieces of 1, 2 or 4 bytes split base64's three-byte groups, so leftovers must carry over
        // between add calls; 58 runs one byte past a line.
        for (const std::size_t piece : {1u, 2u, 3u, 4u, 57u, 58u, 1000u}) {
            SCOPED_TRACE(std::to_string(size) + " bytes in pieces of " + std::to_string(piece));
            ds::Base64LineEncoder encoder;
            std::string lines;
            // substr shortens the last piece: 58 bytes in pieces of 57 give 57, then 1. Size 0
            // skips the loop, leaving finish alone to produce the result.
            for (std::size_t at = 0; at < size; at += piece)
                encoder.add(std::string_view(bytes).substr(at, piece), lines);
            encoder.finish(lines);
            EXPECT_EQ(lines, whole);
        }
    }
}

TEST(ReportMessage, NoHeaderLineCanBeEndedEarly) {
    struct Case {
        const char* name;
        std::string from, to, boundary;
    };
    const std::vector<Case> refused = {
        {"CR LF in the sender", "s@example.test\r\nBcc: x@example.test", "t@example.test", "b0"},
        {"bare LF in the recipient", "s@example.test", "t@example.test\nBcc: x", "b0"},
        {"bare CR in the recipient", "s@example.test", "t@example.test\rX", "b0"},
        {"line break in the boundary", "s@example.test", "t@example.test", "b0\r\nX-A: 1"},
        {"empty boundary", "s@example.test", "t@example.test", ""},
        {"boundary of 71 characters", "s@example.test", "t@example.test", std::string(71, 'b')},
        {"quote in the boundary", "s@example.test", "t@example.test", "b\"0"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(ds::composeReportMessage(c.from, c.to, "%PDF", c.boundary),
                     std::invalid_argument);
        EXPECT_THROW(ds::reportMessageFrame(c.from, c.to, c.boundary), std::invalid_argument);
    }
    // With the refused 71 characters above, this pins the longest accepted boundary at 70.
    EXPECT_NO_THROW(
        ds::reportMessageFrame("s@example.test", "t@example.test", std::string(70, 'b')));
}

} // namespace
