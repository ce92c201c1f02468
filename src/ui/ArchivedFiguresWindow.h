// The four figure images of an archived survey, one tab each, as the scan saved them.
#pragma once

#include <QWidget>
#include <filesystem>

namespace ds {

class ArchivedFiguresWindow final : public QWidget {
    Q_OBJECT
public:
    // Throws std::runtime_error naming the figure that cannot be read.
    ArchivedFiguresWindow(const QString& title, const std::filesystem::path& folder,
                          QWidget* parent = nullptr);
};

} // namespace ds
