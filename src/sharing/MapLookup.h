// Geo-Location: opens the map's place page for the Location Name as typed.
#pragma once

#include "core/RequiredSetting.h"
#include "platform/browser/BrowserLauncher.h"

#include <string>

namespace ds {

struct MapSettings {
    RequiredSetting mapBase; // scheme and host of the map pages, without a trailing "/"
};

// mapBase + "/maps/place/" + locationText, the text appended unchanged. Throws CommandFailure
// when mapBase is not set or when no browser could be started.
void geoPoint(const std::string& locationText, const MapSettings& settings,
              BrowserLauncher& launcher);

// The address geoPoint opens.
std::string mapPlaceAddress(const std::string& mapBase, const std::string& locationText);

} // namespace ds
