#include "core/StagedFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

} // namespace

StagedFiles::StagedFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

StagedFiles::~StagedFiles() {
    removeStaging();
}

std::filesystem::path StagedFiles::stage(const std::string& name) {
    if (isFolder(folder_ / name))
        throw StagingFailure(name, "a folder of that name is in the way");
    if (staging_.empty()) {
        std::string pattern = (folder_ / ".depthsurvey-staged-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw StagingFailure(name, reason(errno));
        staging_ = pattern;
    }
    if (std::find(names_.begin(), names_.end(), name) == names_.end())
        names_.push_back(name);
    return staging_ / name;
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
}

} // namespace ds
