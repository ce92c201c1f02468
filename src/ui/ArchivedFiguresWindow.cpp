#include "ui/ArchivedFiguresWindow.h"

#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <stdexcept>

namespace ds {

ArchivedFiguresWindow::ArchivedFiguresWindow(const QString& title,
                                             const std::filesystem::path& folder, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing the form ends the program even while this window is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    layout->addWidget(tabs);
    for (int n = 1; n <= 4; ++n) {
        const auto path = folder / ("Figure_" + std::to_string(n) + ".png");
        QPixmap image;
        if (!image.load(QString::fromStdString(path.string())))
            throw std::runtime_error("Figure_" + std::to_string(n) + ".png of this survey cannot " +
                                     "be read");
        auto* label = new QLabel;
        label->setPixmap(image);
        auto* scroll = new QScrollArea;
        scroll->setWidget(label);
        tabs->addTab(scroll, QStringLiteral("Figure %1").arg(n));
    }
    resize(1000, 650);
}

} // namespace ds
