// Copying a survey's six files out of the archive: all six or none. They are written under
// their own names into a hidden folder inside the target, synced, and only then renamed into
// place, none of them over a file that is already there.
#pragma once

#include <cstdint>
#include <filesystem>

namespace ds {

// Copies the six files of the survey numbered `id`, held in `from`, into `target` (made when
// missing). Throws ArchiveError naming the file and the cause; `target` then holds none of them.
void exportSurveyFiles(std::int64_t id, const std::filesystem::path& from,
                       const std::filesystem::path& target);

} // namespace ds
