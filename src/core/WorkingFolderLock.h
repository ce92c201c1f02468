// Scans in one working folder take turns: each holds an advisory lock (flock) on the folder's
// lock file from the moment it starts writing result.csv until its survey is archived, so that
// no scan writes over another's table, figures or report, and every survey is archived from the
// files its own scan wrote. The kernel drops the lock when its process ends, however it ends.
#pragma once

#include "core/KeepAlive.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace ds {

inline constexpr const char* kWorkingFolderLockFile = ".depthsurvey.lock";

class WorkingFolderLock {
public:
    // Takes the lock of `folder` ("" is the working directory) without waiting; nullopt while
    // another holds it. A folder in which no file can be made has nothing to lock against: the
    // lock is then given without being held, and writing the table there fails on its own terms.
    // Throws CommandFailure when the lock file is there but cannot be used (a link, not a file,
    // not readable).
    static std::optional<WorkingFolderLock> tryTake(const std::filesystem::path& folder);

    // Takes the lock, waiting while another holds it: `waiting` is called once when the wait
    // begins. With a keepAlive the lock is tried again between short sleeps and keepAlive is
    // called each time (it may end the wait by throwing); without one the wait blocks.
    static WorkingFolderLock take(const std::filesystem::path& folder,
                                  const std::function<void()>& waiting, const KeepAlive& keepAlive);

    WorkingFolderLock(WorkingFolderLock&& other) noexcept;
    WorkingFolderLock& operator=(WorkingFolderLock&&) = delete;
    WorkingFolderLock(const WorkingFolderLock&) = delete;
    WorkingFolderLock& operator=(const WorkingFolderLock&) = delete;
    ~WorkingFolderLock();

    bool held() const { return fd_ >= 0; }
    // Lets the next scan in; the lock file stays for it.
    void release() noexcept;

private:
    explicit WorkingFolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace ds
