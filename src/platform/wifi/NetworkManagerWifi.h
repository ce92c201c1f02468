// Wi-Fi control through NetworkManager on the system D-Bus. The unit's profile is kept in
// NetworkManager's memory only, so its passphrase never lands in a connection file, and our
// earlier profile is replaced rather than piling up one per join.
#pragma once

#include "platform/wifi/WifiControl.h"

namespace ds {

class NetworkManagerWifi final : public WifiControl {
public:
    // The id under which the unit's profile is held; a profile with this id is ours to replace.
    static constexpr const char* kConnectionId = "Depth Survey unit link";

    // Each failure throws CommandFailure starting with "Wi-Fi join failed: ".
    std::vector<std::string> wirelessInterfaces() override; // device object paths
    // A device that is not active counts as disconnected already.
    void disconnect(const std::string& iface) override;
    // The device state in NetworkManager's words: "disconnected", "activated", "failed", ...
    std::string status(const std::string& iface) override;
    WifiProfile addProfile(const std::string& iface, const WifiProfile& profile) override;
    void connect(const std::string& iface, const WifiProfile& profile) override;
};

} // namespace ds
