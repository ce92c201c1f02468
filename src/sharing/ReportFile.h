// profile.pdf opened for Send Report: only a regular file in the working directory itself, never
// what a link of that name points to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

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

} // namespace ds
