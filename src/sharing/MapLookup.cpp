#include "sharing/MapLookup.h"

#include "core/CommandFailure.h"

namespace ds {

std::string mapPlaceAddress(const std::string& mapBase, const std::string& locationText) {
    // No trimming and no encoding: the page looked up is the one for exactly what was typed.
    return mapBase + "/maps/place/" + locationText;
}

void geoPoint(const std::string& locationText, const MapSettings& settings,
              BrowserLauncher& launcher) {
    if (!launcher.open(mapPlaceAddress(settings.mapBase.get(), locationText)))
        throw CommandFailure("Geo-Location: no web browser could be started");
}

} // namespace ds
