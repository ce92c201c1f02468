// What the settings dialog calls each setting: words an operator reads, the setting's own name
// and its sentence from the catalogue kept for the tooltip.
#pragma once

#include <QString>

namespace ds {

struct SettingInfo;

// "Unit address" for unitAddress; the name itself for a setting without a label of its own.
QString settingLabel(const SettingInfo& info);
// "unitAddress (DEPTHSURVEY_UNIT_ADDRESS): Address of the field unit …", as plain text.
QString settingToolTipText(const SettingInfo& info);

} // namespace ds
