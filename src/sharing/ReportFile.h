// profile.pdf opened for Send Report: only a regular file in the working directory itself, never
// what a link of that name points to; and the note, kept beside it, of whom it was written for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ds {

class ReportFile {
public:
    // Opens profile.pdf in folder (the working directory unless an archived survey's folder is
    // given) without following a link. Throws CommandFailure with the operator's line when it is
    // missing, a link, not a regular file or unreadable.
    static ReportFile open(const std::filesystem::path& folder = ".");

    ReportFile(ReportFile&& other) noexcept;
    ReportFile& operator=(ReportFile&&) = delete;
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;
    ~ReportFile();

    // The size when it was opened; the bytes sent are exactly these many.
    std::uint64_t size() const { return size_; }

    // Reads up to capacity bytes of what is left of size(); 0 once size() bytes were read.
    // Throws CommandFailure when the file cannot be read or has become shorter.
    std::size_t read(char* buffer, std::size_t capacity);

private:
    ReportFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t readSoFar_ = 0;
};

// Who a report was written for: the customer as the report prints it and the recipient the scan
// took. The scan that writes profile.pdf keeps this beside it (.profile.pdf.recipient), so that
// Send Report can tell a report another scan left in the folder for someone else.
struct ReportRecipient {
    std::string customer;
    std::string toaddr;
};

// The bytes of the file: a "customer=" and a "toaddr=" line, each ending in LF, with backslash,
// CR and LF written as \\, \r and \n.
std::string reportRecipientText(const ReportRecipient& recipient);

// Writes the file at `path`, never through a link. Throws std::runtime_error whose what() is the
// system's reason.
void writeReportRecipient(const std::filesystem::path& path, const ReportRecipient& recipient);

// The recipient kept beside profile.pdf in `folder`; nullopt when there is none (a report of an
// older version) or it is not a file this program wrote. Links are never followed.
std::optional<ReportRecipient> readReportRecipient(const std::filesystem::path& folder = ".");

} // namespace ds
