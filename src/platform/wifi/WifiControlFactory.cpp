/*
 * Turns the wifiControl setting into a newly made control that the caller owns. The comparison is
 * exact, so "None" or an empty string ends in the throw, not in a default.
 */
#include "platform/wifi/WifiControlFactory.h"

#include "core/CommandFailure.h"
#include "platform/wifi/NetworkManagerWifi.h"
#include "platform/wifi/NoWifiControl.h"

namespace ds {

std::unique_ptr<WifiControl> makeWifiControl(const WifiSettings& settings) {
    if (settings.control == "networkmanager")
        return std::make_unique<NetworkManagerWifi>();
    if (settings.control == "none")
        return std::make_unique<NoWifiControl>();
    throw CommandFailure("Setting wifiControl must be networkmanager or none, not \"" +
                         settings.control + "\"");
}

} // namespace ds
