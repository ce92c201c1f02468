// New versions of several files, written beside the old ones and put in place together: either
// every file is replaced or, after any failure, every old file stays as it was and nothing
// temporary is left behind.
#pragma once

#include "core/WorkingFiles.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace ds {

// A file of the set could not be staged or put in place; `name` is its final name.
class StagingFailure : public std::runtime_error {
public:
    StagingFailure(std::string name, const std::string& reason)
        : std::runtime_error(reason), name_(std::move(name)) {}
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

class StagedFiles {
public:
    // Files are staged in a temporary folder made inside `folder` on the first stage(), so that
    // renaming them into place never crosses a file system. The folder is held under an advisory
    // lock (flock) as long as it is in use, so that a sweep by another process leaves it alone.
    explicit StagedFiles(std::filesystem::path folder = ".");
    // Whatever was not committed is removed; the files in `folder` stay as they were.
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Where to write the new version of `name` (a plain file name in the folder). Throws
    // StagingFailure when a folder of that name is in the way or no temporary folder can be made.
    std::filesystem::path stage(const std::string& name);

    // Renames every staged file over its final name, in staging order. When one rename fails the
    // ones already made are undone, so the folder holds either all new files or all old ones.
    // Throws StagingFailure naming the file that could not be put in place.
    void commit();

private:
    void makeStaging(const std::string& name);
    void removeStaging() noexcept;

    std::filesystem::path folder_;
    std::filesystem::path staging_;
    int stagingLock_ = -1; // an open descriptor of staging_, holding its lock
    std::vector<std::string> names_;
};

// What a sweep of stale staging folders did: how many it removed, and one line for each it had
// to leave although no live process holds it.
struct StagingSweep {
    int removed = 0;
    std::vector<std::string> problems;
};

// Removes the staging folders a killed process left in `folder`: only real folders named
// ".depthsurvey-staged-XXXXXX", owned by this user, whose lock no live process holds, and
// holding nothing but this user's regular files under the names a scan stages there: one of
// `ownNames`, its ".old" (the file a commit moved aside) or a temporary copy of it. Links are
// never followed. An old file that a commit had moved aside while its place stays empty is put
// back instead of removed. Never throws.
StagingSweep sweepStaleStaging(const std::filesystem::path& folder = ".",
                               const std::vector<std::string>& ownNames = stagedWorkingFileNames());

} // namespace ds
