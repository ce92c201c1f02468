// A folder made under a unique name and removed, with whatever it still holds, when it goes.
#pragma once

#include "archive/ArchiveError.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdlib.h>
#include <string>

namespace ds {

class TemporaryFolder {
public:
    // `pattern` ends in XXXXXX, which becomes the unique part; `purpose` begins the message when
    // the folder cannot be made ("cannot export into /media/stick").
    TemporaryFolder(const std::filesystem::path& pattern, const std::string& purpose) {
        std::string name = pattern.string();
        if (!::mkdtemp(name.data()))
            throw ArchiveError(purpose + ": " + std::strerror(errno));
        path_ = name;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace ds
