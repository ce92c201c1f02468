/*
 * Copies, writes and reads whole files through POSIX calls and reports a failure as a value: a
 * FileProblem that tells source from target, or a plain errno for the rename. New files are made
 * by openNew() and completed by finish(), which removes them again on an error, so a failed call
 * does not leave a partial file under the target name. Reads and writes interrupted by a signal
 * are repeated.
 */
#include "archive/WholeFiles.h"

#include "core/FileDescriptor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ds {
namespace {

constexpr std::size_t kChunk = 256 * 1024;

// write() may take less than it is given: if 100000 of 262144 bytes are accepted, the loop goes on
// with the other 162144. Gives 0 or the errno.
int writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return 0;
}

// O_EXCL makes the open fail with EEXIST when the name is taken, even by a link. The later
// unlink() calls rely on this: they run only for a file made here.
FileDescriptor openNew(const std::filesystem::path& to) {
    return FileDescriptor(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
}

// Opens `from` for reading (with `flags` besides) when it is a regular file; `info` is its
// status. The problem otherwise, always one with the source.
std::optional<FileProblem> openToRead(const std::filesystem::path& from, int flags,
                                      FileDescriptor& in, struct stat& info) {
    in = FileDescriptor(::open(from.c_str(), O_RDONLY | O_CLOEXEC | flags));
    if (!in.valid())
        return FileProblem{true, errno};
    // Asks the open descriptor, not the path, so the status belongs to the very file that will be
    // read.
    if (::fstat(in.get(), &info) != 0)
        return FileProblem{true, errno};
    // Opening a directory for reading succeeds, so it has to be turned away here.
    if (!S_ISREG(info.st_mode))
        return FileProblem{true, S_ISDIR(info.st_mode) ? EISDIR : EINVAL};
    return std::nullopt;
}

// Finishes a new file: the sync when asked, then the close. A failed file is removed.
std::optional<FileProblem> finish(FileDescriptor& out, const std::filesystem::path& to, int error,
                                  SyncFile sync) {
    // The first error is the one reported; a file that already failed is not synced.
    if (error == 0 && sync == SyncFile::Yes && ::fsync(out.get()) != 0)
        error = errno;
    // Closed even after an error, and its result counts: some file systems report a failed write
    // only here.
    const int closed = out.close();
    if (error == 0)
        error = closed;
    if (error == 0)
        return std::nullopt;
    ::unlink(to.c_str());
    return FileProblem{false, error};
}

} // namespace

std::string FileProblem::why() const {
    return std::strerror(error);
}

std::optional<FileProblem> copyNewFile(const std::filesystem::path& from,
                                       const std::filesystem::path& to, SyncFile sync) {
    FileDescriptor in;
    struct stat info {};
    // The source is opened first, so one that cannot be read leaves no empty target behind.
    if (auto problem = openToRead(from, 0, in, info))
        return problem;
    FileDescriptor out = openNew(to);
    if (!out.valid())
        return FileProblem{false, errno};
    std::vector<char> buffer(kChunk);
    int error = 0;
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Saved at once, because close() and unlink() may overwrite errno.
            const int readError = errno;
            out.close();
            ::unlink(to.c_str());
            return FileProblem{true, readError};
        }
        if (got == 0)
            break;
        error = writeAll(out.get(), buffer.data(), static_cast<std::size_t>(got));
        // A failed write leaves the loop for finish(), which removes the file and blames the
        // target.
        if (error != 0)
            break;
    }
    return finish(out, to, error, sync);
}

std::optional<FileProblem> writeNewFile(const std::filesystem::path& to, const std::string& bytes,
                                        SyncFile sync) {
    FileDescriptor out = openNew(to);
    if (!out.valid())
        return FileProblem{false, errno};
    return finish(out, to, writeAll(out.get(), bytes.data(), bytes.size()), sync);
}

// The limit is inclusive. On a failure `bytes` may hold part of the file, so it is of use only
// when no problem is returned. O_NOFOLLOW refuses a path whose last part is a symbolic link.
std::optional<FileProblem> readSmallFile(const std::filesystem::path& from, std::size_t limit,
                                         std::string& bytes) {
    FileDescriptor in;
    struct stat info {};
    if (auto problem = openToRead(from, O_NOFOLLOW, in, info))
        return problem;
    if (static_cast<std::uintmax_t>(info.st_size) > limit)
        return FileProblem{true, EFBIG};
    bytes.clear();
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return FileProblem{true, errno};
        }
        if (got == 0)
            return std::nullopt;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
        // Checked again because the file can grow after its size was read. With a limit of 5000,
        // reads of 4096 and 904 bytes pass and one byte more is EFBIG.
        if (bytes.size() > limit)
            return FileProblem{true, EFBIG};
    }
}

int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two say the flag or the call is not supported; any other error, EEXIST among them, is
    // the answer itself.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: look first, then rename. Only a file made in between
    // could be replaced.
    struct stat info {};
    // lstat() does not follow links, so a dangling one also counts as taken.
    if (::lstat(to.c_str(), &info) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace ds
