// Chooses the Wi-Fi control named by the wifiControl setting.
#pragma once

#include "platform/wifi/WifiControl.h"

#include <memory>
#include <string>

namespace ds {

struct WifiSettings {
    std::string control = "networkmanager"; // the setting wifiControl
};

// "networkmanager" or "none"; any other value throws CommandFailure naming the setting.
std::unique_ptr<WifiControl> makeWifiControl(const WifiSettings& settings);

} // namespace ds
