// What the tests that drive a whole scan through the form window share: the settings of a scan
// against a unit on loopback, and closing the figure windows so that the scan can end.
#pragma once

#include "core/Settings.h"

#include <QApplication>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>

namespace ds::test {

// The unit at `unitAddress` with `unitKey`, example map and maker sites, and the archive in
// `archiveDir`.
inline Settings scanSettings(const std::string& unitAddress,
                             const std::filesystem::path& archiveDir,
                             const std::string& unitKey = "unit-key") {
    Settings settings;
    settings.unitAddress = unitAddress;
    settings.unitKey = unitKey;
    settings.makerSite = "https://maker.example";
    settings.mapBase = "https://maps.example";
    settings.archiveDir = archiveDir.string();
    return settings;
}

// The figure windows on screen.
inline QList<QWidget*> figureWindows() {
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().startsWith(QLatin1String("Figure ")))
            found.push_back(w);
    return found;
}

// While it lives, closes the figure windows whenever some are shown; whileShown, when given, runs
// once the first time, before they are closed.
class FigureWindowCloser {
public:
    explicit FigureWindowCloser(std::function<void()> whileShown = {})
        : whileShown_(std::move(whileShown)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto shown = figureWindows();
            if (shown.isEmpty())
                return;
            if (whileShown_) {
                const auto once = std::move(whileShown_);
                whileShown_ = nullptr;
                once();
            }
            for (QWidget* w : shown)
                w->close();
        });
        timer_.start(20);
    }
    FigureWindowCloser(const FigureWindowCloser&) = delete;
    FigureWindowCloser& operator=(const FigureWindowCloser&) = delete;

private:
    std::function<void()> whileShown_;
    QTimer timer_;
};

} // namespace ds::test
