/*
 * Takes a raw message apart with the MimeParts functions and compares the pieces with fixed fields
 * and the given addresses and PDF bytes. The steps of expectReportMessage build on each other: the
 * boundary comes from the first field, and the parts come from the boundary.
 * expectReportMessageAsComposed uses the returned boundary to compose the message again and
 * compare the whole text.
 */
#include "checks/ReportMessageCheck.h"

#include "checks/MimeParts.h"
#include "sharing/ReportMessage.h"

#include <QByteArray>
#include <cctype>
#include <gtest/gtest.h>

namespace ds::test {

namespace {

// ASSERT leaves just this function, at the first bad byte; the caller goes on with its other
// checks.
void expectCrLfOnly(const std::string& raw) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\n') {
            ASSERT_TRUE(i > 0 && raw[i - 1] == '\r') << "bare LF at byte " << i;
        }
        if (raw[i] == '\r') {
            ASSERT_TRUE(i + 1 < raw.size() && raw[i + 1] == '\n') << "bare CR at byte " << i;
        }
    }
}

void expectBase64Lines(const std::string& content, const std::string& pdfBytes) {
    std::string joined;
    std::size_t at = 0;
    std::size_t lineCount = 0;
    while (at < content.size()) {
        auto end = content.find("\r\n", at);
        // A line with no CR LF after it is the last and may hold 1 to 76 characters; a line that
        // has one must be full.
        const bool last = end == std::string::npos;
        if (last)
            end = content.size();
        const auto length = end - at;
        if (last)
            EXPECT_TRUE(length >= 1 && length <= 76) << "last base64 line has " << length;
        else
            EXPECT_EQ(length, 76u) << "base64 line " << lineCount;
        joined += content.substr(at, length);
        ++lineCount;
        at = last ? end : end + 2;
    }
    // Base64 turns each 3 bytes begun into 4 characters, and a line holds 76, both rounded up: 58
    // bytes give 80 characters on 2 lines, 0 bytes give no line.
    const std::size_t encodedLength = 4 * ((pdfBytes.size() + 2) / 3);
    EXPECT_EQ(lineCount, (encodedLength + 75) / 76) << "line count";
    for (const char c : joined)
        ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=')
            << "not base64: " << static_cast<int>(c);
    // By default Qt skips what it cannot decode. With this option an error gives an empty result,
    // which differs from PDF bytes that are not empty.
    const auto decoded = QByteArray::fromBase64(QByteArray::fromStdString(joined),
                                                QByteArray::AbortOnBase64DecodingErrors);
    EXPECT_EQ(decoded.toStdString(), pdfBytes) << "attachment differs from profile.pdf";
}

} // namespace

std::string expectReportMessage(const std::string& raw, const std::string& fromaddr,
                                const std::string& toaddr, const std::string& pdfBytes) {
    expectCrLfOnly(raw);
    const auto message = splitEntity(raw);
    if (message.headers.size() != 5) {
        // ASSERT does not compile in a function that returns a value, so the failure is recorded
        // and the function left before headers[0] is read.
        ADD_FAILURE() << "message has " << message.headers.size() << " header fields";
        return {};
    }
    const std::string boundary = boundaryOf(message.headers[0].second);
    EXPECT_FALSE(boundary.empty());
    // The boundary is not known beforehand, so the one found is put into the expected value. The
    // fields are compared as a vector, so their order counts too.
    const HeaderFields expectedTop = {
        {"Content-Type", "multipart/mixed; boundary=\"" + boundary + "\""},
        {"MIME-Version", "1.0"},
        {"From", fromaddr},
        {"To", toaddr},
        {"Subject", "Survey Report Attached"},
    };
    EXPECT_EQ(message.headers, expectedTop);

    bool closed = false;
    const auto parts = multipartBodies(message.body, boundary, closed);
    EXPECT_TRUE(closed) << "no closing delimiter at the end";
    if (parts.size() != 2) {
        ADD_FAILURE() << "message has " << parts.size() << " parts";
        return boundary;
    }

    const auto text = splitEntity(parts[0]);
    const HeaderFields expectedText = {
        {"Content-Type", "text/plain; charset=\"us-ascii\""},
        {"MIME-Version", "1.0"},
        {"Content-Transfer-Encoding", "7bit"},
    };
    EXPECT_EQ(text.headers, expectedText);
    EXPECT_EQ(text.body, "Survet Report attached for your Reference");

    const auto attachment = splitEntity(parts[1]);
    const HeaderFields expectedAttachment = {
        {"Content-Type", "application/octet-stream"},
        {"MIME-Version", "1.0"},
        {"Content-Transfer-Encoding", "base64"},
        {"Content-Disposition", "attachment; filename= profile.pdf"},
    };
    EXPECT_EQ(attachment.headers, expectedAttachment);
    expectBase64Lines(attachment.body, pdfBytes);
    return boundary;
}

void expectReportMessageAsComposed(const std::string& raw, const std::string& fromaddr,
                                   const std::string& toaddr, const std::string& pdfBytes) {
    const std::string boundary = expectReportMessage(raw, fromaddr, toaddr, pdfBytes);
    // With another boundary the texts would differ, so the composer gets the one found in raw.
    EXPECT_EQ(raw, ds::composeReportMessage(fromaddr, toaddr, pdfBytes, boundary));
}

} // namespace ds::test
