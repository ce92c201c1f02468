// A clock for join tests: waits return at once and are recorded, with whatever the test wants
// to note about the moment of each wait. A counting-down wait calls back for every second, as
// the real clock does, without the seconds passing; the steady reading is the test's to set.
#pragma once

#include "platform/clock/Clock.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace ds::test {

class RecordingClock final : public Clock {
public:
    LocalDateTime now() override { return {}; }
    void waitSeconds(int seconds) override {
        waits.push_back(seconds);
        if (onWait)
            onWait(seconds);
    }
    void waitCountingDown(int seconds, const SecondsLeft& secondsLeft) override {
        for (int left = seconds; left > 0 && secondsLeft; --left)
            secondsLeft(left);
        waitSeconds(seconds);
    }
    double steadySeconds() override { return steady.load(); }

    std::vector<int> waits;
    std::function<void(int)> onWait;
    std::atomic<double> steady{1000.0};
};

} // namespace ds::test
