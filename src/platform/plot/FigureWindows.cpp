#include "platform/plot/FigureWindows.h"

#include "platform/plot/FigureImage.h"
#include "platform/plot/FigurePlot.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <memory>
#include <qcustomplot.h>

namespace ds::plot {
namespace {

QWidget* makeWindow(const Figure& figure) {
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QString::fromStdString(figure.windowTitle));
    const QSize size = figureLayoutSize(figure);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* plot = new QCustomPlot(window);
    composePlot(*plot, figure);
    layout->addWidget(plot);
    window->resize(size);

    // The view as composed, for "Reset view" after zooming and panning.
    std::vector<std::pair<QPointer<QCPAxis>, QCPRange>> composed;
    for (QCPAxisRect* rect : plot->axisRects())
        for (QCPAxis* axis : rect->axes())
            composed.emplace_back(axis, axis->range());
    const auto resetView = [plot, composed] {
        for (const auto& [axis, range] : composed)
            if (axis)
                axis->setRange(range);
        plot->replot();
    };
    auto* reset = new QAction(QObject::tr("Reset view"), window);
    reset->setShortcut(QKeySequence(Qt::Key_Home));
    reset->setShortcutContext(Qt::WindowShortcut);
    window->addAction(reset);
    QObject::connect(reset, &QAction::triggered, plot, resetView);
    QObject::connect(plot, &QCustomPlot::mouseDoubleClick, plot, resetView);

    auto* save = new QAction(QObject::tr("Save as PNG…"), window);
    save->setShortcut(QKeySequence::Save);
    save->setShortcutContext(Qt::WindowShortcut);
    window->addAction(save);
    window->setContextMenuPolicy(Qt::ActionsContextMenu);
    plot->setContextMenuPolicy(Qt::NoContextMenu);
    QObject::connect(save, &QAction::triggered, window, [window, figure] {
        const QString name = QFileDialog::getSaveFileName(
            window, QObject::tr("Save figure"),
            QString::fromStdString(figure.windowTitle).replace(' ', '_') + ".png",
            QObject::tr("PNG image (*.png)"));
        if (name.isEmpty())
            return;
        try {
            writeFigurePng(figure, name.toStdString());
        } catch (const std::exception& error) {
            QMessageBox failed(QMessageBox::Warning, QObject::tr("Save figure"),
                               QObject::tr("Could not save %1: %2")
                                   .arg(name, QString::fromStdString(error.what())),
                               QMessageBox::Ok, window);
            // A file name is shown as typed, never read as markup.
            failed.setTextFormat(Qt::PlainText);
            failed.exec();
        }
    });

    auto* copy = new QAction(QObject::tr("Copy"), window);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WindowShortcut);
    window->addAction(copy);
    QObject::connect(copy, &QAction::triggered, plot,
                     [plot] { QApplication::clipboard()->setImage(plot->toPixmap().toImage()); });

    auto* close = new QAction(QObject::tr("Close"), window);
    // Every binding of Close (Ctrl+W and Ctrl+F4), not only the first.
    QList<QKeySequence> closing = QKeySequence::keyBindings(QKeySequence::Close);
    closing.prepend(QKeySequence(Qt::Key_Escape));
    close->setShortcuts(closing);
    close->setShortcutContext(Qt::WindowShortcut);
    window->addAction(close);
    QObject::connect(close, &QAction::triggered, window, &QWidget::close);
    return window;
}

// Tells once that a figure window has left the screen, however it went: closed by the operator,
// hidden or deleted by the program, or its native window destroyed from outside the program
// without a close request.
class WindowGone final : public QObject {
public:
    WindowGone(QWidget& window, std::function<void()> gone)
        : QObject(&window), window_(window), gone_(std::move(gone)) {
        window.installEventFilter(this);
    }

    // The native window exists once the widget is shown.
    void watchNativeWindow() {
        QWindow* handle = window_.windowHandle();
        if (!handle)
            return;
        handle->installEventFilter(this);
        connect(handle, &QObject::destroyed, this, [this] { fire(); });
    }

    void fire() {
        if (fired_)
            return;
        fired_ = true;
        gone_();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_) {
            // A spontaneous hide is the window being minimised: it is still there.
            if (event->type() == QEvent::Hide && !event->spontaneous())
                fire();
        } else if (event->type() == QEvent::PlatformSurface &&
                   static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                       QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
            fire();
        }
        return false;
    }

private:
    QWidget& window_;
    std::function<void()> gone_;
    bool fired_ = false;
};

} // namespace

FigureWindows::~FigureWindows() {
    closeAll();
}

void FigureWindows::closeAll() {
    // Deleted at once, not later: a deferred delete would wait for the nested loop of a newer
    // call to end, and the old windows would stay on screen until then.
    std::vector<QPointer<QWidget>> shown;
    shown.swap(shown_);
    for (const QPointer<QWidget>& window : shown)
        delete window.data();
}

int FigureWindows::openCount() const {
    int open = 0;
    for (const QPointer<QWidget>& window : shown_)
        if (window && window->isVisible())
            ++open;
    return open;
}

void FigureWindows::showAndWait(std::vector<Figure> figures) {
    closeAll();
    if (figures.empty())
        return;
    QEventLoop loop;
    int open = 0;
    bool over = false;
    std::vector<QPointer<QWidget>> own;
    // Cascaded beside the window the scan was started from, not over it; on its screen.
    const QWidget* from = QApplication::activeWindow();
    const QScreen* screen = from ? from->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    QPoint next = from ? from->frameGeometry().topRight() + QPoint(8, 0) : room.topLeft();
    constexpr int kCascade = 32;
    for (const Figure& figure : figures) {
        QWidget* window = makeWindow(figure);
        if (room.isValid()) {
            // Where the form leaves no room beside it, the cascade starts at the screen's left.
            QPoint at = next;
            if (at.x() + window->width() > room.right())
                at.setX(std::max(room.left(), room.right() - window->width()));
            if (at.y() + window->height() > room.bottom())
                at.setY(std::max(room.top(), room.bottom() - window->height()));
            window->move(at);
            next += QPoint(kCascade, kCascade);
        }
        QPointer<QWidget> guarded(window);
        auto counted = std::make_shared<bool>(false);
        const auto gone = [&open, &loop, &over, counted] {
            if (over || *counted)
                return;
            *counted = true;
            if (--open == 0)
                loop.quit();
        };
        auto* watch = new WindowGone(*window, [gone, guarded] {
            gone();
            // A window that went without being deleted (hidden, or its native window destroyed)
            // is of no further use.
            if (guarded)
                guarded->deleteLater();
        });
        // However the window went, its deletion counts too.
        QObject::connect(window, &QObject::destroyed, &loop, gone);
        ++open;
        own.push_back(guarded);
        shown_.push_back(guarded);
        window->show();
        watch->watchNativeWindow();
    }
    // Each window keeps the figure it shows (for Save); the list is not needed while waiting.
    figures = {};
    if (open > 0)
        loop.exec();
    // The loop also ends when the application quits or a later call took over: take down what
    // is still open of this call.
    over = true;
    for (const QPointer<QWidget>& window : own)
        delete window.data();
    std::erase_if(shown_, [](const QPointer<QWidget>& window) { return window.isNull(); });
}

} // namespace ds::plot
