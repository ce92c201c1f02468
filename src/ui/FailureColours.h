// How the form shows each kind of failure: the status label's background, an X11 colour name.
#pragma once

#include "core/FailureKind.h"

namespace ds {

// "red" for errors and an unreachable unit, "purple" for an empty form, "orange" for warnings,
// "dark green" for a step beside the scan that ended well.
const char* failureBackground(FailureKind kind);

} // namespace ds
