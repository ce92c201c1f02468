// Called now and then by a blocking operation (a wait, a network exchange) so that a window can
// repaint and answer its window manager while the one thread is busy. May be empty.
#pragma once

#include <functional>

namespace ds {
using KeepAlive = std::function<void()>;
} // namespace ds
