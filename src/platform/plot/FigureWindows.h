// On-screen figures: each in a top-level window of its own, with pan, zoom and Save. Only one
// set is ever on screen: showing a new set closes the windows of the one before.
#pragma once

#include "platform/plot/Figure.h"

#include <QPointer>
#include <vector>

class QWidget;

namespace ds::plot {

class FigureWindows {
public:
    FigureWindows() = default;
    ~FigureWindows();
    FigureWindows(const FigureWindows&) = delete;
    FigureWindows& operator=(const FigureWindows&) = delete;

    // Closes the windows of an earlier call, shows every figure in a window titled with its
    // windowTitle, and returns once each of them is closed or gone (a window destroyed from
    // outside the program counts as closed), once a later call has replaced them, or when the
    // application quits. Runs a nested event loop, so the rest of the application stays live.
    void showAndWait(std::vector<Figure> figures);

    // Closes every window on screen; a showAndWait waiting on them returns.
    void closeAll();

    // How many windows of the current set are still on screen.
    int openCount() const;

private:
    std::vector<QPointer<QWidget>> shown_;
};

} // namespace ds::plot
