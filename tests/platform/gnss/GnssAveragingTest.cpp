// The averaging rules on scripted reports, where a case needs a report gpsfake cannot time:
// repeats of one fix, a receiver that falls silent, a fix that drops to 2-D mid-way.
#include "platform/gnss/GnssAveraging.h"

#include "StepClock.h"
#include "support/ExpectFailure.h"

#include <deque>
#include <gtest/gtest.h>

namespace ds {
namespace {

class ScriptedSource final : public GnssSource {
public:
    explicit ScriptedSource(std::deque<std::optional<GnssReport>> reports)
        : reports_(std::move(reports)) {}
    std::optional<GnssReport> next(double) override {
        if (reports_.empty())
            return std::nullopt; // nothing more: the receiver is silent
        auto report = reports_.front();
        reports_.pop_front();
        return report;
    }

private:
    std::deque<std::optional<GnssReport>> reports_;
};

GnssReport fix(double time, double latitude, double longitude, int mode = 3, double error = 4.0,
               int satellites = 8) {
    return GnssReport{GnssReport::Kind::Fix, mode, latitude, longitude, error, time, satellites};
}

GnssSettings windowOf(int seconds) {
    GnssSettings settings;
    settings.averageSeconds = seconds;
    return settings;
}

TEST(GnssAveraging, EachFixOfTheWindowCountsOnce) {
    // A poor fix before the window opens is passed over; a repeated report of one fix (gpsd
    // sends one per sentence that changes it) is not counted twice; the fix at the end of the
    // window closes it without joining it.
    ScriptedSource source({fix(99, 9, 9, 3, 50.0), fix(100, 1.0, 2.0), fix(100, 1.0, 2.0),
                           std::nullopt, fix(101, 2.0, 4.0, 3, 6.0, 7), fix(102, 3.0, 3.0),
                           fix(103, 80, 80)});
    test::StepClock clock;
    const auto position = averageGnssPosition(source, clock, windowOf(3));
    EXPECT_DOUBLE_EQ(position.latitude, 2.0);
    EXPECT_DOUBLE_EQ(position.longitude, 3.0);
    EXPECT_EQ(position.fixes, 3);
    EXPECT_EQ(position.errorMetres, 6.0);
    EXPECT_EQ(position.satellites, 7);
    EXPECT_EQ(position.fixTime, 102);
    EXPECT_EQ(gnssFixTimeText(1797422409.5), "2026-12-16T12:00:09Z");
}

TEST(GnssAveraging, FailuresDuringTheWindow) {
    struct Case {
        const char* what;
        std::deque<std::optional<GnssReport>> reports;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"drops to 2-D", {fix(100, 1, 1), fix(101, 1, 1, 2)}, "GNSS 3-D fix lost during averaging"},
        {"falls silent", {fix(100, 1, 1)}, "GNSS receiver silent for 60 s during averaging"},
        {"unplugged",
         {fix(100, 1, 1), GnssReport{.kind = GnssReport::Kind::DeviceGone}},
         "GNSS receiver lost during averaging"},
        {"gone before a fix",
         {fix(100, 1, 1, 2), GnssReport{.kind = GnssReport::Kind::DeviceGone}},
         "GNSS receiver lost before a fix"},
        {"never good enough",
         {fix(100, 1, 1, 3, 31.0), fix(101, 1, 1, 3, 25.4)},
         "GNSS fix worse than 20 m (\u00b125 m) within 60 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedSource source(c.reports);
        test::StepClock clock;
        test::expectFailure([&] { averageGnssPosition(source, clock, windowOf(10)); }, c.message);
    }
}

} // namespace
} // namespace ds
