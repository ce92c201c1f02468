#include "core/StagedFiles.h"

#include "core/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ds {
namespace {

bool isFolder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::symlink_status(path, error));
}

bool present(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::string reason(int error) {
    return std::strerror(error);
}

constexpr std::string_view kStagingPrefix = ".depthsurvey-staged-";
constexpr std::string_view kKeptSuffix = ".old";

bool isLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Exactly the names mkdtemp makes from the prefix: six letters or digits after it.
bool isStagingName(std::string_view name) {
    if (name.size() != kStagingPrefix.size() + 6 || !name.starts_with(kStagingPrefix))
        return false;
    return std::all_of(name.begin() + kStagingPrefix.size(), name.end(), isLetterOrDigit);
}

// What a scan leaves in its staging folder under one of its own names: the new file itself, the
// old one a commit moved aside, or the temporary copy a file is written to before its rename.
bool isStagedName(std::string_view entry, const std::vector<std::string>& ownNames) {
    for (const std::string& own : ownNames) {
        if (!entry.starts_with(own))
            continue;
        const std::string_view rest = entry.substr(own.size());
        if (rest.empty() || rest == kKeptSuffix)
            return true;
        if (rest.size() == 7 && rest[0] == '.' &&
            std::all_of(rest.begin() + 1, rest.end(), isLetterOrDigit))
            return true;
    }
    return false;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The names in an open folder, "." and ".." left out; nullopt with errno set when it cannot be
// read.
std::optional<std::vector<std::string>> namesIn(int folderFd) {
    const int copy = ::dup(folderFd);
    if (copy < 0)
        return std::nullopt;
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        const int error = errno;
        ::close(copy);
        errno = error;
        return std::nullopt;
    }
    ::rewinddir(listing);
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(listing);
    if (error != 0) {
        errno = error;
        return std::nullopt;
    }
    return names;
}

// Puts a file a commit had moved aside back under its own name, never over anything there.
bool putBack(int stagingFd, const std::string& kept, int folderFd, const std::string& name) {
    if (::renameat2(stagingFd, kept.c_str(), folderFd, name.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: a link cannot replace anything either.
    return ::linkat(stagingFd, kept.c_str(), folderFd, name.c_str(), 0) == 0 &&
           ::unlinkat(stagingFd, kept.c_str(), 0) == 0;
}

// Removes one stale staging folder of `folderFd`, or says why it stays. A folder whose lock is
// held belongs to a live process and stays without a word.
void sweepOne(int folderFd, const std::string& name, const std::vector<std::string>& ownNames,
              StagingSweep& sweep) {
    const auto problem = [&](const std::string& why) {
        sweep.problems.push_back("stale staging folder " + name + " left in place: " + why);
    };
    const FileDescriptor staging(
        ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (staging.get() < 0) {
        // Gone meanwhile, or not a folder after all: nothing of ours to sweep.
        if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP)
            problem(reason(errno));
        return;
    }
    if (::flock(staging.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            problem(reason(errno));
        return;
    }
    // Under the lock: the name must still lead to the very folder locked, and it must be ours.
    struct stat locked {};
    struct stat named {};
    if (::fstat(staging.get(), &locked) != 0 ||
        ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(locked, named) || locked.st_uid != ::geteuid())
        return;

    const auto names = namesIn(staging.get());
    if (!names)
        return problem(reason(errno));
    for (const auto& entry : *names) {
        struct stat file {};
        if (::fstatat(staging.get(), entry.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0)
            return problem(entry + ": " + reason(errno));
        // Only what a scan makes there is swept, and only its own earlier files are put back:
        // anything else is not ours to remove or to put in the working folder.
        if (!S_ISREG(file.st_mode) || file.st_uid != ::geteuid() || !isStagedName(entry, ownNames))
            return problem("it holds " + entry + ", which this program does not make there");
    }
    for (const auto& entry : *names) {
        if (entry.size() > kKeptSuffix.size() && entry.ends_with(kKeptSuffix)) {
            const std::string original = entry.substr(0, entry.size() - kKeptSuffix.size());
            struct stat there {};
            if (::fstatat(folderFd, original.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 &&
                errno == ENOENT) {
                if (!putBack(staging.get(), entry, folderFd, original))
                    return problem("the earlier " + original + " could not be put back (" +
                                   reason(errno) + ")");
                continue;
            }
        }
        if (::unlinkat(staging.get(), entry.c_str(), 0) != 0 && errno != ENOENT)
            return problem(entry + ": " + reason(errno));
    }
    if (::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0)
        return problem(reason(errno));
    ++sweep.removed;
}

} // namespace

StagingSweep sweepStaleStaging(const std::filesystem::path& folder,
                               const std::vector<std::string>& ownNames) {
    StagingSweep sweep;
    const FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() < 0) {
        sweep.problems.push_back("stale staging folders not looked for: " + reason(errno));
        return sweep;
    }
    const auto names = namesIn(folderFd.get());
    if (!names) {
        sweep.problems.push_back("stale staging folders not looked for: " + reason(errno));
        return sweep;
    }
    for (const auto& name : *names)
        if (isStagingName(name))
            sweepOne(folderFd.get(), name, ownNames, sweep);
    return sweep;
}

StagedFiles::StagedFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

StagedFiles::~StagedFiles() {
    removeStaging();
}

std::filesystem::path StagedFiles::stage(const std::string& name) {
    if (isFolder(folder_ / name))
        throw StagingFailure(name, "a folder of that name is in the way");
    if (staging_.empty())
        makeStaging(name);
    if (std::find(names_.begin(), names_.end(), name) == names_.end())
        names_.push_back(name);
    return staging_ / name;
}

void StagedFiles::makeStaging(const std::string& name) {
    // A sweep by another process may take a folder made a moment ago, before its lock: then the
    // lock ends up on a removed folder, and a new one is made.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string pattern = (folder_ / (std::string(kStagingPrefix) + "XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw StagingFailure(name, reason(errno));
        const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT)
                continue;
            const int error = errno;
            ::rmdir(pattern.c_str());
            throw StagingFailure(name, reason(error));
        }
        int locked = 0;
        while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            const int error = errno;
            ::close(fd);
            ::rmdir(pattern.c_str());
            throw StagingFailure(name, reason(error));
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::lstat(pattern.c_str(), &named) == 0 &&
            sameFile(held, named)) {
            staging_ = pattern;
            stagingLock_ = fd;
            return;
        }
        ::close(fd);
    }
    throw StagingFailure(name, "the temporary folder kept disappearing");
}

void StagedFiles::commit() {
    // A folder in the way would stop the renames part-way: refuse before anything moves.
    for (const auto& name : names_)
        if (isFolder(folder_ / name))
            throw StagingFailure(name, "a folder of that name is in the way");

    struct Placed {
        std::filesystem::path target;
        std::filesystem::path kept; // the old file, empty when there was none
    };
    std::vector<Placed> placed;
    const auto undo = [&placed] {
        for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
            if (!it->kept.empty())
                std::rename(it->kept.c_str(), it->target.c_str());
            else
                ::unlink(it->target.c_str());
        }
    };

    for (const auto& name : names_) {
        const auto target = folder_ / name;
        const auto staged = staging_ / name;
        std::filesystem::path kept;
        if (present(target)) {
            // The old file stays reachable until the whole set is in place; a hard link keeps
            // it under its own name too, renaming it away is the fallback where links are not
            // supported.
            kept = staging_ / (name + ".old");
            if (::link(target.c_str(), kept.c_str()) != 0 &&
                std::rename(target.c_str(), kept.c_str()) != 0) {
                const int error = errno;
                undo();
                throw StagingFailure(name, reason(error));
            }
        }
        if (std::rename(staged.c_str(), target.c_str()) != 0) {
            const int error = errno;
            if (!kept.empty() && !present(target))
                std::rename(kept.c_str(), target.c_str());
            undo();
            throw StagingFailure(name, reason(error));
        }
        placed.push_back({target, kept});
    }
    names_.clear();
    removeStaging();
}

void StagedFiles::removeStaging() noexcept {
    if (staging_.empty())
        return;
    // Only temporary copies live here; a folder that cannot be removed costs nothing but space.
    std::error_code ignored;
    std::filesystem::remove_all(staging_, ignored);
    staging_.clear();
    // The lock goes last: until the folder is gone, no sweep may take it for a stale one.
    ::close(stagingLock_);
    stagingLock_ = -1;
}

} // namespace ds
