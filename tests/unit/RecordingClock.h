// A clock for join tests: waits return at once and are recorded, with whatever the test wants
// to note about the moment of each wait.
#pragma once

#include "platform/clock/Clock.h"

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
    std::vector<int> waits;
    std::function<void(int)> onWait;
};

} // namespace ds::test
