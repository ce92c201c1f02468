// Position from GNSS in the window: Ctrl+G or the form's menu. The form stays painted and shows
// the countdown; Esc or closing the form cancels; only a good position touches the entries.
#pragma once

#include "app/GnssPositionCommand.h"
#include "core/KeepAlive.h"

#include <functional>

namespace ds {

class FormWindow;
struct Settings;

// Runs the command for form, with keepAlive between looks at gpsd. Gives the position written
// into the entries; throws CommandFailure for a failure or Esc, and CommandAbandoned once the
// form is closed or destroyed meanwhile, leaving the entries as they were and never touching a
// form that is gone.
GnssFill positionFromGnss(const Settings& settings, FormWindow& form, const KeepAlive& keepAlive);

} // namespace ds
