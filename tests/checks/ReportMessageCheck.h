// Checks a report e-mail field by field and part by part against what was meant to be sent.
#pragma once

#include <string>

namespace ds::test {

// Adds GoogleTest failures for every difference; returns the boundary found (empty if none).
std::string expectReportMessage(const std::string& raw, const std::string& fromaddr,
                                const std::string& toaddr, const std::string& pdfBytes);

// As expectReportMessage, and the message is byte for byte what the composer makes of these
// values: nothing was added, dropped or re-encoded on the way.
void expectReportMessageAsComposed(const std::string& raw, const std::string& fromaddr,
                                   const std::string& toaddr, const std::string& pdfBytes);

} // namespace ds::test
