// The report e-mail's MIME message: the text part and profile.pdf as a base64 attachment, with
// CR LF line ends. Built whole for small reports and tests, or as a frame around an attachment
// that is encoded piece by piece while it is sent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ds {

// Everything before and after the attachment's base64 lines.
struct ReportMessageFrame {
    std::string head;
    std::string tail;
};

// Throws std::invalid_argument when fromaddr or toaddr holds a CR or LF, or the boundary is not
// 1 to 70 boundary characters: no header line can be ended early or a part forged.
ReportMessageFrame reportMessageFrame(std::string_view fromaddr, std::string_view toaddr,
                                      std::string_view boundary);

// The whole message: frame.head + base64Lines(pdfBytes) + frame.tail. Throws like
// reportMessageFrame.
std::string composeReportMessage(std::string_view fromaddr, std::string_view toaddr,
                                 std::string_view pdfBytes, std::string_view boundary);

// Base64 in lines of 76 characters, each ended by CR LF except the last, fed a piece at a time.
class Base64LineEncoder {
public:
    // Appends the lines that bytes complete to out.
    void add(std::string_view bytes, std::string& out);
    // Appends the rest, padded; the encoder then starts afresh.
    void finish(std::string& out);

    // The size of the lines for an input of inputBytes.
    static std::uint64_t encodedSize(std::uint64_t inputBytes);

private:
    void emitQuantum(const unsigned char* in, std::size_t count, std::string& out);

    unsigned char carry_[3] = {};
    std::size_t carried_ = 0;
    std::size_t column_ = 0;
};

// bytes in base64, lines of 76 characters, each ended by CR LF except the last.
std::string base64Lines(std::string_view bytes);

} // namespace ds
