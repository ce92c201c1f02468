/*
 * Reads the wall clock as local calendar fields, and waits on the steady clock so that setting the
 * system time does not stretch or cut a wait. A plain wait is the countdown without a callback.
 */
#include "platform/clock/Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace ds {

LocalDateTime SystemClock::now() {
    using namespace std::chrono;
    const auto stamp = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(stamp);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto micro = duration_cast<microseconds>(stamp.time_since_epoch()).count() % 1'000'000;
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(micro < 0 ? micro + 1'000'000 : micro)};
}

void SystemClock::waitSeconds(int seconds) {
    waitCountingDown(seconds, {});
}

void SystemClock::waitCountingDown(int seconds, const SecondsLeft& secondsLeft) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    const auto until = start + std::chrono::seconds(seconds);
    // Short slices keep a window responsive when a keepAlive is given.
    const auto slice = keepAlive_ ? milliseconds(20) : milliseconds(200);
    int reported = 0;
    while (true) {
        const auto now = steady_clock::now();
        if (now >= until)
            return;
        // Elapsed time is cut to whole seconds, so a wait of 3 s counts 3, 2, 1: after 2.4 s this
        // is 3 - 2 = 1. It does not reach 0, because the loop returns at the deadline first.
        const int left =
            seconds - static_cast<int>(duration_cast<std::chrono::seconds>(now - start).count());
        if (secondsLeft && left != reported) {
            reported = left;
            secondsLeft(left);
        }
        // The last sleep is cut to the time remaining, so a slice does not carry the wait past its
        // end.
        std::this_thread::sleep_for(std::min<steady_clock::duration>(slice, until - now));
        if (keepAlive_)
            keepAlive_();
    }
}

} // namespace ds
