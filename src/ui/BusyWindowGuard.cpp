/*
 * Swallows mouse, key, touch, tablet and drop events for the whole program while a guard is
 * active. The filter sits on the application object, so it sees events before the widgets do;
 * keepAlive() lets a blocked command deliver what is pending through it.
 */
#include "ui/BusyWindowGuard.h"

#include <QApplication>
#include <QEvent>

namespace ds {

BusyWindowGuard::BusyWindowGuard() {
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyWindowGuard::~BusyWindowGuard() {
    release();
}

void BusyWindowGuard::release() {
    // Override cursors form a stack: a second restore, from the destructor after an early
    // release(), would take off someone else's.
    if (!active_)
        return;
    active_ = false;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
}

void BusyWindowGuard::keepAlive() {
    // Returns once nothing is pending, or after about 10 ms.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool BusyWindowGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    // With an input method (IBus and the like) typed text arrives as this, not as key presses.
    case QEvent::InputMethod:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace ds
