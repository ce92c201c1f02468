// What a long command tells the operator while it runs: one short text ("Joining Tolvane3D…
// 24 s"), replaced by the next. May be empty.
#pragma once

#include <functional>
#include <string>

namespace ds {
using ProgressReport = std::function<void(const std::string& text)>;
} // namespace ds
