// The figures' font made ready on a worker thread while the caller does other work (probing the
// unit, writing the table): reading the font configuration and opening the font file is about a
// tenth of a headless scan, and the first figure would otherwise wait for it.
#pragma once

#include <thread>

namespace ds::plot {

class FontWarmUp {
public:
    // Needs the application object; the warm-up must end before it does (see the destructor).
    FontWarmUp();
    // Waits for the worker.
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

private:
    std::thread worker_;
};

} // namespace ds::plot
