// A clock whose steady time moves one second each time it is read, so a timeout of a minute
// passes after sixty looks at it instead of a minute.
#pragma once

#include "platform/clock/Clock.h"

namespace ds::test {

class StepClock final : public Clock {
public:
    LocalDateTime now() override { return {}; }
    void waitSeconds(int seconds) override { steady_ += seconds; }
    double steadySeconds() override { return steady_++; }

private:
    double steady_ = 0;
};

} // namespace ds::test
