// libcurl's process-wide set-up, shared by every part of the program that talks through libcurl.
#pragma once

#include <string>

namespace ds {

// Sets libcurl up on the first call (thread-safe) and returns an empty text when it is ready, or
// libcurl's reason when its global set-up failed. The outcome of the first call is kept: libcurl
// must not be set up twice, so a failure stays a failure for the rest of the run and every
// caller has to report it.
[[nodiscard]] const std::string& curlGlobalInitFailure();

} // namespace ds
