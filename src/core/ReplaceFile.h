// A file's new content put in place whole: written beside it, synced, closed and renamed over
// it only when every step succeeded, so a failure leaves the earlier file as it was.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ds {

// Replaces `path` with `bytes`. A file system may keep a write error back until the sync or
// the close (a full disk on NFS, a quota): those are failures too. On any failure the earlier
// file is untouched and no temporary file stays behind. Throws std::runtime_error whose what()
// is the system's reason, e.g. "No space left on device".
void replaceFile(const std::filesystem::path& path, std::string_view bytes);

// A new file of our own beside `path`, named after it ("result.csv.Ab12Cd"), opened for writing:
// never an existing file and never through a link (O_CREAT | O_EXCL). Gives the descriptor and
// sets `name`; -1 with errno set when no such file can be made.
int createFileBeside(const std::filesystem::path& path, std::string& name);

// Writes all of `bytes` to `fd`, through short writes and interruptions. Gives 0, or the errno of
// the write that failed (EIO when the file system took nothing).
int writeAll(int fd, std::string_view bytes);

} // namespace ds
