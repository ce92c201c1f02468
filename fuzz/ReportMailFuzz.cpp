// The report e-mail: the addresses (typed into the form or the settings) go into the headers and
// the SMTP commands unchanged, so the address check and the message composer together must never
// let a line break, an extra header or an overlong line through.
#include "FuzzCheck.h"
#include "sharing/MailAddress.h"
#include "sharing/ReportMessage.h"

#include <QByteArray>
#include <fuzzer/FuzzedDataProvider.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// RFC 2046: 1 to 70 of its boundary characters, not ending in a space.
bool isMimeBoundary(const std::string& boundary) {
    if (boundary.empty() || boundary.size() > 70 || boundary.back() == ' ')
        return false;
    for (const char c : boundary) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && std::string_view("'()+_,-./:=? ").find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

// A plain address by the rules the check promises.
void checkPlainAddress(const std::string& address) {
    FUZZ_CHECK(!address.empty() && address.size() <= ds::kLongestAddress);
    const auto at = address.find('@');
    FUZZ_CHECK(at != std::string::npos && at > 0 && at + 1 < address.size());
    FUZZ_CHECK(address.find('@', at + 1) == std::string::npos);
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        FUZZ_CHECK(byte > 0x20 && byte < 0x7f);
        FUZZ_CHECK(std::string_view("<>,;\"()\\[]:").find(c) == std::string_view::npos);
    }
}

// The message's header block: exactly the five headers, each one line within the format's
// 998-character limit, From and To carrying the addresses unchanged.
void checkMessage(const std::string& message, const std::string& from, const std::string& to,
                  const std::string& pdf, const std::string& boundary) {
    const auto headEnd = message.find("\r\n\r\n");
    FUZZ_CHECK(headEnd != std::string::npos);
    const auto headers = splitLines(message.substr(0, headEnd));
    FUZZ_CHECK(headers.size() == 5);
    const std::string expected[] = {"Content-Type: multipart/mixed; boundary=\"" + boundary + "\"",
                                    "MIME-Version: 1.0", "From: " + from, "To: " + to,
                                    "Subject: Survey Report Attached"};
    for (std::size_t i = 0; i < headers.size(); ++i) {
        FUZZ_CHECK(headers[i] == expected[i]);
        FUZZ_CHECK(headers[i].find_first_of("\r\n") == std::string::npos);
    }

    // The body holds the opening, middle and closing delimiters and nothing else that looks
    // like one; the attachment decodes to the report's bytes.
    const std::string body = message.substr(headEnd + 4);
    const std::string delimiter = "--" + boundary;
    std::size_t delimiters = 0;
    for (auto at = body.find(delimiter); at != std::string::npos; at = body.find(delimiter, at + 1))
        if (at == 0 || body.compare(at - 2, 2, "\r\n") == 0)
            ++delimiters;
    FUZZ_CHECK(delimiters == 3);
    FUZZ_CHECK(body.ends_with("\r\n" + delimiter + "--\r\n"));
    // A boundary may hold "application/octet-stream" but never a ";".
    const std::string disposition = "attachment; filename= profile.pdf\r\n\r\n";
    const auto attachmentStart = body.find(disposition);
    FUZZ_CHECK(attachmentStart != std::string::npos);
    const auto attachmentEnd = body.size() - delimiter.size() - 4;
    const auto linesStart = attachmentStart + disposition.size();
    FUZZ_CHECK(linesStart <= attachmentEnd);
    std::string lines = body.substr(linesStart, attachmentEnd - linesStart);
    for (const auto& line : splitLines(lines))
        FUZZ_CHECK(line.size() <= 76);
    std::erase(lines, '\r');
    std::erase(lines, '\n');
    const auto decoded = QByteArray::fromBase64(QByteArray::fromStdString(lines));
    FUZZ_CHECK(decoded.toStdString() == pdf);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string from = input.ConsumeRandomLengthString(400);
    const std::string to = input.ConsumeRandomLengthString(400);
    const std::string host = input.ConsumeRandomLengthString(300);
    const std::string boundary = input.ConsumeRandomLengthString(80);
    const std::string pdf = input.ConsumeRemainingBytesAsString();

    const bool fromFit = ds::plainAddressProblem(from).empty();
    const bool toFit = ds::plainAddressProblem(to).empty();
    if (fromFit)
        checkPlainAddress(from);
    if (toFit)
        checkPlainAddress(to);
    if (ds::hostNameProblem(host).empty()) {
        FUZZ_CHECK(!host.empty() && host.size() <= 253);
        FUZZ_CHECK(host.find_first_of("/:@ \t\r\n?#[]\\") == std::string::npos);
    }

    // The composer alone: a message comes out only when nothing can end a header line early.
    try {
        const auto message = ds::composeReportMessage(from, to, pdf, boundary);
        checkMessage(message, from, to, pdf, boundary);
    } catch (const std::invalid_argument&) {
        FUZZ_CHECK(from.find_first_of("\r\n") != std::string::npos ||
                   to.find_first_of("\r\n") != std::string::npos || !isMimeBoundary(boundary));
    }

    // Addresses that pass the check always make a message, with the sender's own boundary.
    if (fromFit && toFit) {
        const std::string ownBoundary = "===============1234567890123456789==";
        const auto message = ds::composeReportMessage(from, to, pdf, ownBoundary);
        checkMessage(message, from, to, pdf, ownBoundary);
    }

    // The attachment encoded piece by piece is the same as encoded whole, of the promised size.
    ds::Base64LineEncoder encoder;
    std::string pieces;
    for (std::size_t at = 0, step = 1; at < pdf.size(); at += step, step = step * 3 % 97 + 1)
        encoder.add(std::string_view(pdf).substr(at, step), pieces);
    encoder.finish(pieces);
    FUZZ_CHECK(pieces == ds::base64Lines(pdf));
    FUZZ_CHECK(pieces.size() == ds::Base64LineEncoder::encodedSize(pdf.size()));
    return 0;
}
