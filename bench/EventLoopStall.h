// The longest the event loop goes without turning, which the operator feels as a frozen window:
// a timer due every millisecond notes the gaps between its turns.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <utility>

namespace ds::bench {

class EventLoopStall {
public:
    // `eachTurn` runs at every turn the timer sees, after the gap before it is noted.
    explicit EventLoopStall(std::function<void()> eachTurn = {}) : eachTurn_(std::move(eachTurn)) {
        ticking_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticking_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, sinceLastTurn_.nsecsElapsed() / 1e6);
            sinceLastTurn_.restart();
            if (eachTurn_)
                eachTurn_();
        });
    }
    void start() {
        sinceLastTurn_.start();
        ticking_.start(1);
    }
    void stop() { ticking_.stop(); }
    // In milliseconds, since start().
    double longest() const { return longest_; }

private:
    std::function<void()> eachTurn_;
    QElapsedTimer sinceLastTurn_;
    QTimer ticking_;
    double longest_ = 0;
};

} // namespace ds::bench
