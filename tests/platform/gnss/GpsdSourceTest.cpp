// The position from a real gpsd, fed by gpsfake from the logs beside this file, each made for
// one case (logs/make_logs.py).
#include "platform/gnss/GpsdSource.h"

#include "StepClock.h"
#include "peers/GpsFake.h"
#include "peers/SmtpServer.h"
#include "platform/gnss/GnssAveraging.h"
#include "support/ExpectFailure.h"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ds {
namespace {

using test::GpsFake;

std::filesystem::path logPath(const std::string& name) {
    return std::filesystem::path(DS_SOURCE_DIR) / "tests/platform/gnss/logs" / name;
}

// Replaces settings.source by the address given. Time comes from a StepClock, so timeouts run by
// the number of clock reads and not by real time, while the reports come from a live gpsd.
GnssPosition averageFrom(const std::string& address, GnssSettings settings,
                         std::vector<std::string>* progress = nullptr) {
    settings.source = address;
    GpsdSource source(address);
    test::StepClock clock;
    return averageGnssPosition(source, clock, settings, [progress](const std::string& text) {
        if (progress)
            progress->push_back(text);
    });
}

TEST(GpsdSource, GoodFixesAverageToTheLogsMean) {
    // The damaged log holds the same fixes with broken sentences between them, which gpsd must
    // pass over without a wrong position getting into the mean.
    for (const char* name : {"good_3d.nmea", "garbage.nmea"}) {
        SCOPED_TRACE(name);
        const auto log = logPath(name);
        const auto expected = test::meanOfLog(log);
        // Guards the log itself: it must hold sixty fixes, of which the window below averages ten.
        // Those ten must therefore have the mean of all sixty, to within 1e-7 degrees, about a
        // centimetre of latitude.
        ASSERT_EQ(expected.fixes, 60);
        GpsFake gpsd(log, GpsFake::Replay::Once);
        GnssSettings settings;
        // Each look at the StepClock costs a second, so a limit this large keeps the wait for
        // gpsd's first fixes from running out on reads alone.
        settings.timeoutSeconds = 100000;
        std::vector<std::string> progress;
        const auto position = averageFrom(gpsd.address(), settings, &progress);
        EXPECT_NEAR(position.latitude, expected.latitude, 1e-7);
        EXPECT_NEAR(position.longitude, expected.longitude, 1e-7);
        EXPECT_EQ(position.fixes, 10);
        EXPECT_EQ(position.satellites, 9);
        EXPECT_NEAR(position.errorMetres, 9.5, 0.01); // an HDOP of 0.5, as gpsd scales it
        EXPECT_EQ(position.mode, 3);
        // Any second of that minute passes, because the test does not fix where in the log the
        // window falls.
        EXPECT_THAT(gnssFixTimeText(position.fixTime),
                    testing::MatchesRegex("2026-12-16T12:00:[0-5][0-9]Z"));
        ASSERT_FALSE(progress.empty());
        // The text counts the seconds down, from 10 s to a last 1 s, and shows the error of 9.5 m
        // rounded to 10.
        EXPECT_EQ(progress.back(), "GNSS: 9 satellites, \u00b110 m, 1 s\u2026");
        EXPECT_THAT(progress, testing::Contains("GNSS: 9 satellites, \u00b110 m, 10 s\u2026"));
    }
}

TEST(GpsdSource, EveryFailureIsOneMessage) {
    struct Case {
        const char* log; // null: gpsd without a receiver
        GpsFake::Replay replay;
        int averageSeconds;
        const char* message; // a regular expression
    };
    // Logs that must last until the timeout are repeated. The others play once, with windows long
    // enough for the trouble to fall inside: 100 s for the degrading fix, 1000 s for a receiver
    // that goes when its log ends. Messages must match as a whole, hence the escaped brackets.
    const Case cases[] = {
        {"fix_2d_only.nmea", GpsFake::Replay::Repeat, 10,
         "No 3-D GNSS fix within 60 s \\(2-D only\\)"},
        {"no_fix.nmea", GpsFake::Replay::Repeat, 10, "No GNSS fix within 60 s"},
        {"degrading.nmea", GpsFake::Replay::Once, 100,
         "GNSS fix worse than 20 m \\(\u00b12[89] m\\) during averaging"},
        {"vanishing.nmea", GpsFake::Replay::Once, 1000, "GNSS receiver lost during averaging"},
        {nullptr, GpsFake::Replay::Once, 10,
         "No GNSS receiver: gpsd at 127.0.0.1:[0-9]+ has no device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log ? c.log : "no device");
        auto gpsd = c.log ? std::make_unique<GpsFake>(logPath(c.log), c.replay)
                          : std::make_unique<GpsFake>();
        GnssSettings settings;
        settings.averageSeconds = c.averageSeconds;
        test::expectFailure([&] { averageFrom(gpsd->address(), settings); },
                            testing::MatchesRegex(c.message));
    }
}

TEST(GpsdSource, NoGpsdAtTheAddress) {
    // The port was bound and released without a listener, so the connection is refused. The
    // failure has to come from the constructor, before a report is asked for.
    const std::string address = "127.0.0.1:" + std::to_string(test::unusedLoopbackPort());
    test::expectFailure([&] { GpsdSource source(address); },
                        "No GNSS receiver: gpsd not reachable at " + address);
}

TEST(GpsdSource, AddressForms) {
    struct Case {
        const char* address;
        const char* host; // null: refused
        const char* port;
    };
    // A missing port becomes 2947, but a colon with nothing after it is refused. An IPv6 address
    // needs its brackets, since in "::1" the port could not be told from the address.
    const Case cases[] = {
        {"127.0.0.1:2947", "127.0.0.1", "2947"},
        {"gps.local", "gps.local", "2947"},
        {"[::1]:3000", "::1", "3000"},
        {"[::1]", "::1", "2947"},
        {"::1", nullptr, nullptr},
        {"host:0", nullptr, nullptr},
        {"host:", nullptr, nullptr},
        {":2947", nullptr, nullptr},
        {"a b:2947", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto parsed = parseGpsdAddress(c.address);
        // Must be an ASSERT: if an address that should be refused were parsed, the comparisons
        // below would read a null host.
        ASSERT_EQ(parsed.has_value(), c.host != nullptr);
        if (parsed) {
            EXPECT_EQ(parsed->host, c.host);
            EXPECT_EQ(parsed->port, c.port);
        }
    }
}

} // namespace
} // namespace ds
