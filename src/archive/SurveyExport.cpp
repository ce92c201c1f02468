/*
 * Makes the export whole or absent in two passes: the first copies each file into a staging
 * folder, the second renames the copies into the target. Staging lies inside the target so that a
 * rename stays on one file system and moves no data. A failure in the first pass leaves only the
 * staging folder, which its destructor removes; one in the second also takes back the files
 * already placed.
 */
#include "archive/SurveyExport.h"

#include "archive/ArchiveError.h"
#include "archive/ArchivedSurvey.h"
#include "archive/TemporaryFolder.h"
#include "archive/WholeFiles.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace ds {
namespace {

namespace fs = std::filesystem;

// mkdtemp() turns the six X into a unique part, so two exports into one target do not share a
// folder.
constexpr const char* kStagingPattern = ".depthsurvey-export-XXXXXX";

std::string alreadyThere(const fs::path& file) {
    return file.string() + " already exists — export into another folder or move that file away";
}

// Makes the renames themselves last through a power cut; a failure here is ignored, as the files
// are already in place.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Some file systems cannot sync a folder; the files themselves are synced already.
    ::fsync(fd);
    ::close(fd);
}

} // namespace

void exportSurveyFiles(std::int64_t id, const fs::path& from, const fs::path& target) {
    std::error_code error;
    fs::create_directories(target, error);
    if (error)
        throw ArchiveError("cannot create " + target.string() + ": " + error.message());
    // Looks before any copying, so a clash costs no work. symlink_status() makes even a dangling
    // link count as a file that is there.
    for (const char* name : kArchivedFiles)
        if (fs::exists(fs::symlink_status(target / name)))
            throw ArchiveError(alreadyThere(target / name));

    // The hidden folder the files are written into, removed with whatever it still holds.
    const TemporaryFolder staging(target / kStagingPattern,
                                  "cannot export into " + target.string());
    for (const char* name : kArchivedFiles) {
        const auto problem = copyNewFile(from / name, staging.path() / name, SyncFile::Yes);
        if (!problem)
            continue;
        if (problem->reading && problem->error == ENOENT)
            throw ArchiveError("survey " + std::to_string(id) + " has no " + name +
                               " (deleted meanwhile?)");
        if (problem->reading)
            throw ArchiveError("cannot read " + std::string(name) + " of survey " +
                               std::to_string(id) + ": " + problem->why());
        throw ArchiveError("cannot export " + std::string(name) + " into " + target.string() +
                           ": " + problem->why());
    }
    std::vector<fs::path> placed;
    for (const char* name : kArchivedFiles) {
        // Gives an errno value, not -1. EEXIST here means the name was taken after the check
        // above.
        const int failed = renameNoReplace(staging.path() / name, target / name);
        if (failed == 0) {
            placed.push_back(target / name);
            continue;
        }
        // Only files this export has just made: none of them was there before.
        for (const auto& file : placed)
            ::unlink(file.c_str());
        if (failed == EEXIST)
            throw ArchiveError(alreadyThere(target / name));
        throw ArchiveError("cannot export " + std::string(name) + " into " + target.string() +
                           ": " + std::strerror(failed));
    }
    syncFolder(target);
}

} // namespace ds
