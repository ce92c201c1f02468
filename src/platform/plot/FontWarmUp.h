// The system's font configuration is read the first time anything draws text: in a headless
// scan that is the first figure, which then waits for the configuration files to be parsed. Read on
// a worker thread while the scan joins the unit and probes it, the first figure finds it ready.
#pragma once

namespace ds::plot {

// Starts reading the font configuration on a worker thread. Call at most once, after the
// application object exists (it sets the locale the parser reads numbers with) and before
// anything draws text; the figures wait for it before they draw.
void warmUpFontsInBackground();

// Waits for the reading started above, if any; at once otherwise. A failure is left for the
// toolkit to meet and report when it reads the configuration itself.
void awaitFontWarmUp();

} // namespace ds::plot
