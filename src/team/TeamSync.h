// Uploading the local archive's waiting surveys as the programs do it: after a scan, at the
// window's start-up and with `depthsurvey-archive sync`.
#pragma once

#include "team/TeamUpload.h"

#include <chrono>
#include <optional>

namespace ds {

struct Settings;

// Opens the archive of `settings` (none yet: nothing waits) and uploads its waiting surveys,
// starting none after `limit` has passed (no limit when unset). Never throws: a failure, the
// archive's included, comes back as the outcome's failureLine.
TeamUploadOutcome syncTeamArchive(const Settings& settings,
                                  std::optional<std::chrono::seconds> limit = std::nullopt,
                                  const TeamUploadProgress& progress = {});

// The line an operator reads about surveys left waiting, or empty when none is: "2 surveys wait
// for the team archive: server unreachable (...)".
std::string waitingLine(const TeamUploadOutcome& outcome);

} // namespace ds
