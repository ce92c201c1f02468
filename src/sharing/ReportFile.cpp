#include "sharing/ReportFile.h"

#include "core/CommandFailure.h"
#include "core/WorkingFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ds {

namespace {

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

ReportFile::ReportFile(ReportFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), readSoFar_(other.readSoFar_) {}

ReportFile::~ReportFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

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

} // namespace ds
