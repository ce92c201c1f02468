/*
 * Composes a MIME mail with one sentence of text and a PDF attached in base64. The addresses and
 * the boundary are checked first, then the frame is built as the text before the attachment and
 * the text after it. The encoder fills the gap: calls to add may cut the input anywhere, and one
 * finish must follow them to write the padded rest. Between calls it keeps up to two unencoded
 * bytes and the length of the current output line.
 */
#include "sharing/ReportMessage.h"

#include <stdexcept>

namespace ds {

namespace {

constexpr std::size_t kBase64LineLength = 76;
constexpr std::size_t kLongestBoundary = 70;
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kCrlf = "\r\n";

void refuseLineBreak(std::string_view value, const char* what) {
    if (value.find_first_of("\r\n") != std::string_view::npos)
        throw std::invalid_argument(std::string(what) + " holds a line break");
}

// RFC 2046 bchars, not ending in a space.
void checkBoundary(std::string_view boundary) {
    constexpr std::string_view signs = "'()+_,-./:=? ";
    auto fits = [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               signs.find(c) != std::string_view::npos;
    };
    // The emptiness test comes first because back() is undefined on an empty view.
    bool ok = !boundary.empty() && boundary.size() <= kLongestBoundary && boundary.back() != ' ';
    for (const char c : boundary)
        ok = ok && fits(c);
    if (!ok)
        throw std::invalid_argument("not a MIME boundary");
}

void line(std::string& to, std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    to.append(a).append(b).append(c).append(kCrlf);
}

} // namespace

ReportMessageFrame reportMessageFrame(std::string_view fromaddr, std::string_view toaddr,
                                      std::string_view boundary) {
    refuseLineBreak(fromaddr, "fromaddr");
    refuseLineBreak(toaddr, "toaddr");
    checkBoundary(boundary);

    ReportMessageFrame frame;
    std::string& head = frame.head;
    line(head, "Content-Type: multipart/mixed; boundary=\"", boundary, "\"");
    line(head, "MIME-Version: 1.0");
    line(head, "From: ", fromaddr);
    line(head, "To: ", toaddr);
    line(head, "Subject: Survey Report Attached");
    line(head, "");
    // The line end before each delimiter belongs to the delimiter, so the sentence keeps none.
    line(head, "--", boundary);
    line(head, "Content-Type: text/plain; charset=\"us-ascii\"");
    line(head, "MIME-Version: 1.0");
    line(head, "Content-Transfer-Encoding: 7bit");
    line(head, "");
    head += "Survet Report attached for your Reference";
    head.append(kCrlf).append("--").append(boundary).append(kCrlf);
    line(head, "Content-Type: application/octet-stream");
    line(head, "MIME-Version: 1.0");
    line(head, "Content-Transfer-Encoding: base64");
    line(head, "Content-Disposition: attachment; filename= profile.pdf");
    line(head, "");
    // The leading CR LF ends the last base64 line, which the encoder leaves open; the two hyphens
    // after the boundary mark the end of the message.
    frame.tail.append(kCrlf).append("--").append(boundary).append("--").append(kCrlf);
    return frame;
}

std::string composeReportMessage(std::string_view fromaddr, std::string_view toaddr,
                                 std::string_view pdfBytes, std::string_view boundary) {
    const auto frame = reportMessageFrame(fromaddr, toaddr, boundary);
    return frame.head + base64Lines(pdfBytes) + frame.tail;
}

void Base64LineEncoder::emitQuantum(const unsigned char* in, std::size_t count, std::string& out) {
    // The break is written only when another group follows a full line, so the last line gets
    // none. 76 is a multiple of 4, so the column meets the limit exactly.
    if (column_ == kBase64LineLength) {
        out.append(kCrlf);
        column_ = 0;
    }
    // Absent bytes count as zero bits, and "=" fills their places. The single byte "M" (77) gives
    // the indexes 19 and 16, so "TQ==".
    const unsigned value = (in[0] << 16) | ((count > 1 ? in[1] : 0) << 8) | (count > 2 ? in[2] : 0);
    out += kAlphabet[(value >> 18) & 63];
    out += kAlphabet[(value >> 12) & 63];
    out += count > 1 ? kAlphabet[(value >> 6) & 63] : '=';
    out += count > 2 ? kAlphabet[value & 63] : '=';
    column_ += 4;
}

void Base64LineEncoder::add(std::string_view bytes, std::string& out) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    // Bytes left over from the previous call go first, or the groups of three would shift and the
    // output would depend on how the input was cut.
    while (carried_ > 0 && carried_ < 3 && left > 0) {
        carry_[carried_++] = *in++;
        --left;
    }
    if (carried_ == 3) {
        emitQuantum(carry_, 3, out);
        carried_ = 0;
    }
    // The extra 2 is for one more line break, which can be due when output resumes in the middle
    // of a line.
    out.reserve(out.size() + encodedSize(left) + 2);
    for (; left >= 3; left -= 3, in += 3)
        emitQuantum(in, 3, out);
    for (; left > 0; --left)
        carry_[carried_++] = *in++;
}

void Base64LineEncoder::finish(std::string& out) {
    if (carried_ > 0)
        emitQuantum(carry_, carried_, out);
    *this = Base64LineEncoder();
}

std::uint64_t Base64LineEncoder::encodedSize(std::uint64_t inputBytes) {
    // 57 bytes give 76 characters in one line, size 76; 58 give 80 characters in two lines, size
    // 82. Empty input has no lines, and the test keeps the unsigned lines - 1 from wrapping.
    const std::uint64_t characters = (inputBytes + 2) / 3 * 4;
    const std::uint64_t lines = (characters + kBase64LineLength - 1) / kBase64LineLength;
    return characters + (lines > 0 ? 2 * (lines - 1) : 0);
}

std::string base64Lines(std::string_view bytes) {
    Base64LineEncoder encoder;
    std::string lines;
    encoder.add(bytes, lines);
    encoder.finish(lines);
    return lines;
}

} // namespace ds
