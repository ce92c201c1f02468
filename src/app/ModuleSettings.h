// Each module's own settings, built from the whole Settings where a command calls the module: the
// modules never see the settings they do not use.
#pragma once

#include "core/RequiredSetting.h"
#include "core/Settings.h"
#include "platform/browser/BrowserLauncher.h"
#include "platform/secrets/SecretStore.h"
#include "platform/wifi/WifiControlFactory.h"
#include "report/SurveyReport.h"
#include "sharing/MapLookup.h"
#include "sharing/ReportEmail.h"
#include "unit/UnitLink.h"

#include <vector>

namespace ds {

// The value of `field`, or why a command that needs it must stop: the reason it was refused, or
// that it is not set and where to set it.
RequiredSetting requiredSetting(const Settings& settings, std::string Settings::*field);

WifiSettings wifiSettings(const Settings& settings);
UnitSettings unitSettings(const Settings& settings);
ReportSettings reportSettings(const Settings& settings);
MailSettings mailSettings(const Settings& settings);
MapSettings mapSettings(const Settings& settings);
// The browser is kept from every secret setting's variable.
BrowserSettings browserSettings();
// Every secret setting of the catalogue, its value going into `settings`.
std::vector<SecretSetting> secretSettings(Settings& settings);

} // namespace ds
