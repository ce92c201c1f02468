// Chooses the Wi-Fi control named by the wifiControl setting.
#pragma once

#include "core/Settings.h"
#include "platform/wifi/WifiControl.h"

#include <memory>

namespace ds {

// "networkmanager" or "none"; any other value throws CommandFailure naming the setting.
std::unique_ptr<WifiControl> makeWifiControl(const Settings& settings);

} // namespace ds
