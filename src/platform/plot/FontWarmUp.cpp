#include "platform/plot/FontWarmUp.h"

#include <fontconfig/fontconfig.h>
#include <future>

namespace ds::plot {
namespace {

// Only the drawing thread starts and awaits it.
std::future<void>& pendingWarmUp() {
    static std::future<void> pending;
    return pending;
}

} // namespace

void warmUpFontsInBackground() {
    std::future<void>& pending = pendingWarmUp();
    if (pending.valid())
        return;
    // Once loaded, the configuration is the process's current one; the toolkit's own FcInit
    // then finds it and returns at once.
    pending = std::async(std::launch::async, [] { FcInit(); });
}

void awaitFontWarmUp() {
    std::future<void>& pending = pendingWarmUp();
    if (pending.valid())
        pending.get();
}

} // namespace ds::plot
