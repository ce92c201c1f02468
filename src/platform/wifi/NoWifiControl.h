// Wi-Fi control for installations where the unit is reached without joining its network (a
// simulator, a wired link): the join is skipped, and nothing waits.
#pragma once

#include "platform/wifi/WifiControl.h"

namespace ds {

class NoWifiControl final : public WifiControl {
public:
    bool joinsNetworks() const override { return false; }
    std::vector<std::string> wirelessInterfaces() override { return {}; }
    void disconnect(const std::string&) override {}
    std::string status(const std::string&) override { return "inactive"; }
    WifiProfile addProfile(const std::string&, const WifiProfile& profile) override {
        return profile;
    }
    void connect(const std::string&, const WifiProfile&) override {}
};

} // namespace ds
