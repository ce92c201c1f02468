#include "ui/ArchivedFiguresWindow.h"

#include "ui/FittedImage.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPixmap>
#include <QScreen>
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
    actualSize = new QCheckBox(QStringLiteral("Actual size (1:1)"), this);
    actualSize->setObjectName(QStringLiteral("actualSize"));
    layout->addWidget(actualSize);
    tabs = new QTabWidget(this);
    layout->addWidget(tabs, 1);
    for (int n = 1; n <= 4; ++n) {
        const auto path = folder / ("Figure_" + std::to_string(n) + ".png");
        QPixmap image;
        if (!image.load(QString::fromStdString(path.string())))
            throw std::runtime_error("Figure_" + std::to_string(n) + ".png of this survey cannot " +
                                     "be read");
        auto* shown = new FittedImage(image);
        tabs->addTab(shown, QStringLiteral("Figure %1").arg(n));
        connect(actualSize, &QCheckBox::toggled, shown, &FittedImage::setActualSize);
    }

    // On the screen of the window it is opened from, whole: never larger than what it offers.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    QSize size(1000, 650);
    if (screen) {
        const QRect room = screen->availableGeometry();
        size = size.boundedTo(room.size() * 9 / 10);
        resize(size);
        QRect placed(room.center() - QPoint(size.width() / 2, size.height() / 2), size);
        move(placed.topLeft());
    } else {
        resize(size);
    }
}

void ArchivedFiguresWindow::keyPressEvent(QKeyEvent* event) {
    // Whatever has the focus inside leaves these keys to the window.
    if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Close)) {
        close();
        return;
    }
    // From the check box too, not only from inside the tabs, Ctrl+Tab steps through the figures.
    if (event->modifiers() & Qt::ControlModifier) {
        const bool back = event->key() == Qt::Key_Backtab || event->key() == Qt::Key_PageUp ||
                          (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier));
        const bool forward =
            !back && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_PageDown);
        if ((back || forward) && tabs->count() > 0) {
            tabs->setCurrentIndex((tabs->currentIndex() + (back ? tabs->count() - 1 : 1)) %
                                  tabs->count());
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

} // namespace ds
