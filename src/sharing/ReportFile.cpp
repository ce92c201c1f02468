/*
 * Gives Send Report a bounded, forward-only view of profile.pdf, and stores a small text note of
 * whom that report was written for. ReportFile owns one descriptor from open until its destructor
 * and hands out exactly the number of bytes measured at opening. The note is written as escaped
 * key=value lines and parsed back strictly. The two halves treat trouble differently: a report
 * that cannot be used throws a line for the operator, while an unusable note just counts as
 * absent.
 */
#include "sharing/ReportFile.h"

#include "core/CommandFailure.h"
#include "core/ReplaceFile.h"
#include "core/WorkingFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ds {

namespace {

// Far more than any customer name and address; a larger file is not one this program wrote.
constexpr std::size_t kRecipientFileLimit = 64 * 1024;

// Keeps a value on one line, since LF ends a line in the note. The backslash must be escaped too,
// or a typed \n would come back as a line break.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Reverses escaped. Text that escaped cannot produce, an unknown escape or a lone backslash at the
// end, gives nullopt instead of a guess.
std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps on to the character after the backslash; the loop's own increment then moves past
        // the pair.
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// A note cut short at any point is rejected: inside a line the LF is missing, and between the
// lines toaddr is never set. Unknown keys are skipped, though their lines must be well formed, and
// a repeated key keeps its last value.
std::optional<ReportRecipient> parseReportRecipient(std::string_view text) {
    std::optional<std::string> customer;
    std::optional<std::string> toaddr;
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt; // every line ends with LF: a cut file is not trusted
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        // Splits at the first "=", so the value may contain more of them: "customer=a=b" gives
        // "a=b".
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        const std::string_view key = line.substr(0, equals);
        auto value = unescaped(line.substr(equals + 1));
        if (!value)
            return std::nullopt;
        if (key == "customer")
            customer = std::move(value);
        else if (key == "toaddr")
            toaddr = std::move(value);
    }
    // Tests whether the keys were present, not whether they have content; "toaddr=" is a valid
    // empty recipient.
    if (!customer || !toaddr)
        return std::nullopt;
    return ReportRecipient{*customer, *toaddr};
}

[[noreturn]] void unreadable() {
    throw CommandFailure("Report not sent: profile.pdf cannot be read — check its permissions or "
                         "run a Profile Scan");
}

} // namespace

ReportFile ReportFile::open(const std::filesystem::path& folder) {
    // O_NONBLOCK: a FIFO of that name must not hold the window until a writer comes.
    const int fd = ::open((folder / kReportFile).c_str(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            throw CommandFailure("Report not sent: no profile.pdf — run a Profile Scan first");
        // With O_NOFOLLOW a link as the last name fails with ELOOP, dangling or not.
        if (errno == ELOOP)
            throw CommandFailure("Report not sent: profile.pdf is a link, not the report itself "
                                 "— remove it and run a Profile Scan");
        unreadable();
    }
    // Takes ownership of the descriptor before the checks below, so their exceptions close it. The
    // size is filled in once the file is known to be regular.
    ReportFile file(fd, 0);
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        unreadable();
    // A folder of that name opens fine and reads as nothing, which would mail an empty report.
    if (!S_ISREG(status.st_mode))
        throw CommandFailure("Report not sent: profile.pdf is not a file — remove it and run a "
                             "Profile Scan");
    file.size_ = static_cast<std::uint64_t>(status.st_size);
    return file;
}

// The source gives up its descriptor and keeps -1, which its destructor skips; otherwise the same
// descriptor would be closed twice.
ReportFile::ReportFile(ReportFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), readSoFar_(other.readSoFar_) {}

ReportFile::~ReportFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Fills the buffer as far as the remaining size allows, looping over short reads. With 100 bytes
// left and room for 4096 it asks for 100, so bytes added to the file after opening are not sent.
// An end of file before that means the file shrank, and throwing keeps the message from falling
// short of its announced size.
std::size_t ReportFile::read(char* buffer, std::size_t capacity) {
    const std::uint64_t left = size_ - readSoFar_;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left));
    std::size_t got = 0;
    while (got < wanted) {
        const ssize_t n = ::read(fd_, buffer + got, wanted - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            unreadable();
        if (n == 0)
            throw CommandFailure("Report not sent: profile.pdf became shorter while it was being "
                                 "sent — send it again when no scan is writing it");
        got += static_cast<std::size_t>(n);
    }
    readSoFar_ += got;
    return got;
}

std::string reportRecipientText(const ReportRecipient& recipient) {
    return "customer=" + escaped(recipient.customer) + "\ntoaddr=" + escaped(recipient.toaddr) +
           "\n";
}

// Overwrites the note in place, creating it if needed. A link as the last part of the path makes
// the open fail.
void writeReportRecipient(const std::filesystem::path& path, const ReportRecipient& recipient) {
    const std::string bytes = reportRecipientText(recipient);
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        throw std::runtime_error(std::strerror(errno));
    // The first error wins: a failing close is recorded only if the write succeeded. The
    // descriptor is closed in either case, before anything is thrown.
    int error = writeAll(fd, bytes);
    // A write error the file system keeps back until the close counts as well.
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error != 0)
        throw std::runtime_error(std::strerror(error));
}

// Every failure, from a missing file to a malformed line, ends in nullopt. O_NONBLOCK keeps a FIFO
// of that name from blocking the open, and the S_ISREG test then rejects it.
std::optional<ReportRecipient> readReportRecipient(const std::filesystem::path& folder) {
    const int fd = ::open((folder / kReportRecipientFile).c_str(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    struct stat status {};
    bool usable = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    char chunk[4096];
    // Leaves the loop through one exit below, so the descriptor is closed on every path. End of
    // file keeps usable true; a read error clears it.
    while (usable) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            usable = n == 0;
            break;
        }
        text.append(chunk, static_cast<std::size_t>(n));
        // Checked after each chunk, so the text in memory exceeds the limit by at most one chunk
        // of 4096 bytes.
        usable = text.size() <= kRecipientFileLimit;
    }
    ::close(fd);
    if (!usable)
        return std::nullopt;
    return parseReportRecipient(text);
}

} // namespace ds
