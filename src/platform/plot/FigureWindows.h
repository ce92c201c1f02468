// On-screen figures: each in a top-level window of its own, with pan, zoom and Save.
#pragma once

#include "platform/plot/Figure.h"

#include <vector>

namespace ds::plot {

// Shows every figure in a window titled with its windowTitle and returns once all of them are
// closed. Runs a nested event loop, so the rest of the application stays live meanwhile.
void showFiguresAndWait(const std::vector<Figure>& figures);

} // namespace ds::plot
