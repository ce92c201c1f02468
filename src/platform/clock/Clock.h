// Local time to the microsecond and whole-second waits, behind an interface so that tests do not
// wait and a window can stay painted while the one thread waits.
#pragma once

#include "core/KeepAlive.h"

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

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDateTime now() = 0;
    virtual void waitSeconds(int seconds) = 0;
};

// The real clock. Waits sleep in short slices and call keepAlive between them.
class SystemClock final : public Clock {
public:
    explicit SystemClock(KeepAlive keepAlive = {}) : keepAlive_(std::move(keepAlive)) {}
    LocalDateTime now() override;
    void waitSeconds(int seconds) override;

private:
    KeepAlive keepAlive_;
};

} // namespace ds
