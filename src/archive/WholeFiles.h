// Files written whole or not at all: every write, the sync where one is asked for and the close
// are checked, since a file system may keep a full disk or an I/O error back until the close,
// and a file that failed is removed again. Problems are values: the caller words the message.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ds {

struct FileProblem {
    bool reading = false; // the source failed, not the copy
    int error = 0;        // errno
    std::string why() const;
};

enum class SyncFile { No, Yes };

// Copies the regular file `from` into the new file `to`, which must not exist yet. Reads and
// writes through read(2) and write(2), so a short or failed write is seen as it happens.
std::optional<FileProblem> copyNewFile(const std::filesystem::path& from,
                                       const std::filesystem::path& to, SyncFile sync);

// Writes `bytes` into the new file `to`, which must not exist yet.
std::optional<FileProblem> writeNewFile(const std::filesystem::path& to, const std::string& bytes,
                                        SyncFile sync);

// The bytes of the regular file `from`, at most `limit` of them; a larger file is EFBIG.
std::optional<FileProblem> readSmallFile(const std::filesystem::path& from, std::size_t limit,
                                         std::string& bytes);

// Renames `from` to `to` unless something is already at `to` (EEXIST then).
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace ds
