// The four figure images of an archived survey, one tab each, as the scan saved them: each
// fitted to the window, or at its own size on request. Ctrl+Tab steps through them; Esc and
// Ctrl+W close it.
#pragma once

#include <QWidget>
#include <filesystem>

class QCheckBox;
class QTabWidget;

namespace ds {

class ArchivedFiguresWindow final : public QWidget {
    Q_OBJECT
public:
    // Throws std::runtime_error naming the figure that cannot be read.
    ArchivedFiguresWindow(const QString& title, const std::filesystem::path& folder,
                          QWidget* parent = nullptr);

    QCheckBox* actualSize; // every figure at its own size rather than fitted
    QTabWidget* tabs;      // one FittedImage per figure

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace ds
