// Reads out the report e-mail for the mail submission piece by piece: the frame's head, the
// report's base64 lines encoded as they are needed, the frame's tail. What it holds at any time
// is bounded by the piece size, whatever the size of the report.
#pragma once

#include "sharing/ReportFile.h"
#include "sharing/ReportMessage.h"

#include <cstdint>
#include <string>

namespace ds {

class ReportMessageReader {
public:
    ReportMessageReader(ReportFile report, ReportMessageFrame frame);

    // The exact size of the whole message.
    std::uint64_t size() const { return size_; }

    // Fills buffer with up to capacity further bytes; 0 at the end. Throws CommandFailure when
    // the report cannot be read.
    std::size_t read(char* buffer, std::size_t capacity);

private:
    enum class Stage { Head, Attachment, Tail, Done };
    void refill();

    ReportFile report_;
    ReportMessageFrame frame_;
    std::uint64_t size_ = 0;
    Stage stage_ = Stage::Head;
    Base64LineEncoder encoder_;
    std::string pending_;
    std::size_t pendingAt_ = 0;
};

} // namespace ds
