// The few Wi-Fi operations a unit join needs (list interfaces, disconnect, status, add a
// profile, connect), so the join reads the same whatever manages the radio.
#pragma once

#include <string>
#include <vector>

namespace ds {

// A WPA2-PSK network profile as handed to the Wi-Fi facility.
struct WifiProfile {
    std::string ssid;
    std::string authAlgorithm = "open";
    std::vector<std::string> keyManagement; // e.g. {"wpa-psk"}
    std::string cipher = "ccmp";
    std::string key; // the passphrase: never printed
    std::string id;  // how the facility holds the profile once added (e.g. a D-Bus object path)
};

class WifiControl {
public:
    virtual ~WifiControl() = default;
    // False when the radio is managed elsewhere and joining is to be skipped altogether.
    virtual bool joinsNetworks() const { return true; }
    // Names or object paths of the wireless interfaces; the first one is used.
    virtual std::vector<std::string> wirelessInterfaces() = 0;
    virtual void disconnect(const std::string& iface) = 0;
    // e.g. "disconnected", "inactive", "activated", "deactivating".
    virtual std::string status(const std::string& iface) = 0;
    // Returns the profile as it is now held, with its id set.
    virtual WifiProfile addProfile(const std::string& iface, const WifiProfile& profile) = 0;
    virtual void connect(const std::string& iface, const WifiProfile& profile) = 0;
};

} // namespace ds
