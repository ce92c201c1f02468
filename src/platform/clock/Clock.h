// Local time to the microsecond and whole-second waits, behind an interface so that tests do not
// wait and a window can stay painted while the one thread waits.
#pragma once

#include "core/KeepAlive.h"

#include <chrono>
#include <functional>

namespace ds {

struct LocalDateTime {
    int year = 1970;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0; // 0..999999
};

// Called with the whole seconds still to wait: first with the full wait, then after every
// second that has passed, down to 1.
using SecondsLeft = std::function<void(int secondsLeft)>;

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDateTime now() = 0;
    virtual void waitSeconds(int seconds) = 0;

    // A wait that tells how much of it is left, so the operator can watch it count down. This
    // fallback reports the whole wait once and then waits; a clock that can do better should.
    virtual void waitCountingDown(int seconds, const SecondsLeft& secondsLeft) {
        if (secondsLeft && seconds > 0)
            secondsLeft(seconds);
        waitSeconds(seconds);
    }

    // Seconds since a fixed moment, never going back: how long something has taken so far.
    virtual double steadySeconds() {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
};

// The real clock. Waits sleep in short slices and call keepAlive between them.
class SystemClock final : public Clock {
public:
    explicit SystemClock(KeepAlive keepAlive = {}) : keepAlive_(std::move(keepAlive)) {}
    LocalDateTime now() override;
    void waitSeconds(int seconds) override;
    void waitCountingDown(int seconds, const SecondsLeft& secondsLeft) override;

private:
    KeepAlive keepAlive_;
};

} // namespace ds
