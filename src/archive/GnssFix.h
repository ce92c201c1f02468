// The receiver's fix behind a survey whose position came from GNSS: how many satellites, how
// good the receiver judged it, when and in which mode.
#pragma once

#include <optional>
#include <string>

namespace ds {

struct GnssFix {
    int satellites = 0;
    std::optional<double> errorMetres; // the receiver's horizontal estimate; none when not given
    std::string fixTime;               // ISO 8601 UTC: "2026-12-16T12:00:09Z"
    int mode = 3;                      // 2 or 3 (dimensions of the fix)
};

} // namespace ds
