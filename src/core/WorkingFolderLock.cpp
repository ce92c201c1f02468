#include "core/WorkingFolderLock.h"

#include "core/CommandFailure.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace ds {
namespace {

std::filesystem::path lockFileOf(const std::filesystem::path& folder) {
    return (folder.empty() ? std::filesystem::path(".") : folder) / kWorkingFolderLockFile;
}

[[noreturn]] void unusable(int error) {
    const std::string name = kWorkingFolderLockFile;
    if (error == ELOOP)
        throw CommandFailure("The working folder cannot be locked: " + name +
                             " is a link — remove it");
    throw CommandFailure("The working folder cannot be locked: " + name + " (" +
                         std::strerror(error) + ")");
}

// The folder's lock file, opened for reading (all a lock needs) and made when missing; -1 when
// the folder takes no new file.
int openLockFile(const std::filesystem::path& file) {
    // O_NONBLOCK: a FIFO of that name must not hold the scan until a writer comes.
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fd = ::open(file.c_str(), flags);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(file.c_str(), flags | O_CREAT | O_EXCL, 0444);
            if (fd < 0 && errno == EEXIST)
                continue; // made by another scan meanwhile
            if (fd < 0)
                return -1;
            // Everyone who shares the folder must be able to open it, whatever this umask.
            ::fchmod(fd, 0444);
        }
        if (fd < 0)
            unusable(errno);
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(fd);
            throw CommandFailure(std::string("The working folder cannot be locked: ") +
                                 kWorkingFolderLockFile + " is not a file — remove it");
        }
        return fd;
    }
    unusable(EEXIST);
}

enum class Attempt { Taken, Busy, Stale, NoLocks };

// One try at the lock on an open lock file. Stale: locked, but the name no longer leads to that
// file (it was removed or replaced meanwhile), so the lock keeps no one out.
Attempt tryLock(int fd, const std::filesystem::path& file) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return Attempt::Busy;
        // A file system without locks: scans there cannot take turns.
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL)
            return Attempt::NoLocks;
        unusable(errno);
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0 || ::lstat(file.c_str(), &named) != 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino)
        return Attempt::Stale;
    return Attempt::Taken;
}

} // namespace

std::optional<WorkingFolderLock> WorkingFolderLock::tryTake(const std::filesystem::path& folder) {
    const auto file = lockFileOf(folder);
    while (true) {
        WorkingFolderLock lock(openLockFile(file));
        if (!lock.held())
            return lock;
        switch (tryLock(lock.fd_, file)) {
        case Attempt::Taken:
            return lock;
        case Attempt::Busy:
            return std::nullopt;
        case Attempt::NoLocks:
            lock.release();
            return lock;
        case Attempt::Stale:
            break;
        }
    }
}

WorkingFolderLock WorkingFolderLock::take(const std::filesystem::path& folder,
                                          const std::function<void()>& waiting,
                                          const KeepAlive& keepAlive) {
    const auto file = lockFileOf(folder);
    bool told = false;
    while (true) {
        WorkingFolderLock lock(openLockFile(file));
        if (!lock.held())
            return lock;
        Attempt attempt = tryLock(lock.fd_, file);
        while (attempt == Attempt::Busy) {
            if (!told) {
                told = true;
                if (waiting)
                    waiting();
            }
            if (keepAlive) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                keepAlive();
                attempt = tryLock(lock.fd_, file);
                continue;
            }
            int locked = 0;
            while ((locked = ::flock(lock.fd_, LOCK_EX)) != 0 && errno == EINTR) {
            }
            if (locked != 0)
                unusable(errno);
            // Locked now; whether the name still leads to this file is checked again.
            attempt = tryLock(lock.fd_, file);
        }
        if (attempt == Attempt::Taken)
            return lock;
        if (attempt == Attempt::NoLocks) {
            lock.release();
            return lock;
        }
    }
}

WorkingFolderLock::WorkingFolderLock(WorkingFolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

WorkingFolderLock::~WorkingFolderLock() {
    release();
}

void WorkingFolderLock::release() noexcept {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace ds
