// Stand-ins for what cannot run in a test: the random draws, the browser, the Wi-Fi radio and
// the clock's waits. One home for them, so every test scripts the same behaviour the same way.
#pragma once

#include "core/CommandFailure.h"
#include "core/RandomDraw.h"
#include "platform/browser/BrowserLauncher.h"
#include "platform/clock/Clock.h"
#include "platform/wifi/WifiControl.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ds::test {

// Draws the test chose, remembering the bounds each draw asked for.
class ScriptedDraw final : public RandomDraw {
public:
    // Answers the draws with `script` in order, exactly as written; a draw more than scripted
    // fails the test.
    explicit ScriptedDraw(std::vector<std::int64_t> script) : script_(std::move(script)) {}

    // Answers every draw with `value`, pulled into the draw's bounds when it lies outside them.
    static ScriptedDraw always(std::int64_t value) {
        ScriptedDraw draw({});
        draw.always_ = value;
        return draw;
    }

    std::int64_t between(std::int64_t low, std::int64_t high) override {
        asked.emplace_back(low, high);
        if (always_)
            return *always_ < low ? low : (*always_ > high ? high : *always_);
        if (next_ >= script_.size()) {
            ADD_FAILURE() << "draw " << asked.size() << " in [" << low << ", " << high
                          << "] was not scripted";
            return low;
        }
        return script_[next_++];
    }

    std::vector<std::pair<std::int64_t, std::int64_t>> asked;

private:
    std::vector<std::int64_t> script_;
    std::size_t next_ = 0;
    std::optional<std::int64_t> always_;
};

// A browser that is always there and opens nothing.
class NoBrowser final : public BrowserLauncher {
public:
    bool open(const std::string&) override { return true; }
};

// Stands in for the radio: every operation goes into `events` as one line (the passphrase only
// as whether it was the unit key), and each added profile gets the id "profile-N".
class FakeWifi final : public WifiControl {
public:
    FakeWifi(std::vector<std::string>& events, std::string unitKey)
        : events_(events), unitKey_(std::move(unitKey)) {}

    std::vector<std::string> wirelessInterfaces() override {
        events_.push_back("interfaces");
        return interfaces;
    }
    void disconnect(const std::string& iface) override {
        events_.push_back("disconnect " + iface);
        if (refuseDisconnect)
            throw CommandFailure("Wi-Fi join failed: disconnect refused");
    }
    std::string status(const std::string& iface) override {
        events_.push_back("status " + iface);
        return state;
    }
    WifiProfile addProfile(const std::string& iface, const WifiProfile& profile) override {
        std::string keyManagement;
        for (const auto& k : profile.keyManagement)
            keyManagement += k + ";";
        events_.push_back("add " + iface + " ssid=" + profile.ssid +
                          " auth=" + profile.authAlgorithm + " km=" + keyManagement +
                          " cipher=" + profile.cipher +
                          " key=" + (profile.key == unitKey_ ? "unitKey" : "other"));
        WifiProfile held = profile;
        held.id = "profile-" + std::to_string(++added_);
        return held;
    }
    void connect(const std::string& iface, const WifiProfile& profile) override {
        events_.push_back("connect " + iface + " " + profile.id);
        if (refuseConnect)
            throw CommandFailure("Wi-Fi join failed: NetworkManager could not activate the "
                                 "unit profile (no network with SSID found)");
    }

    std::vector<std::string> interfaces = {"wlan0", "wlan1"};
    std::string state = "disconnected";
    bool refuseDisconnect = false;
    bool refuseConnect = false;

private:
    std::vector<std::string>& events_;
    std::string unitKey_;
    int added_ = 0;
};

// A clock whose waits return at once and are recorded, with whatever the test wants to note
// about the moment of each wait. A counting-down wait calls back for every second, as the real
// clock does, without the seconds passing. The time of day and the steady reading are the
// test's to set.
class RecordingClock final : public Clock {
public:
    explicit RecordingClock(LocalDateTime time = {}) : time(time) {}

    LocalDateTime now() override { return time; }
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

    LocalDateTime time;
    std::vector<int> waits;
    std::function<void(int)> onWait;
    std::atomic<double> steady{1000.0};
};

} // namespace ds::test
