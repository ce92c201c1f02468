// Re-sending an archived survey's report: the very Send Report path, with the survey's own
// profile.pdf and its recipient (or an address given instead).
#pragma once

#include "core/KeepAlive.h"

#include <cstdint>
#include <string>

namespace ds {

class SurveyArchive;
struct Settings;

// Mails profile.pdf of survey `id` to `to`, or to the survey's recipient when `to` is empty, with
// the checks, settings and messages of Send Report. Throws CommandFailure.
void resendArchivedReport(const SurveyArchive& archive, std::int64_t id, const std::string& to,
                          const Settings& settings, const KeepAlive& keepAlive = {});

} // namespace ds
