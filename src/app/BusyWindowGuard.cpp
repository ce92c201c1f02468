/*
 * Shuts out user input across the application while a long command runs, yet lets pending events
 * be handled. The constructor installs an application-wide filter and a wait cursor, keepAlive
 * pumps events through that filter, and release undoes both.
 */
#include "app/BusyWindowGuard.h"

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
    // Override cursors stack, so the destructor's call after an explicit release would otherwise
    // pop another holder's cursor.
    if (!active_)
        return;
    active_ = false;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
}

void BusyWindowGuard::keepAlive() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool BusyWindowGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
        return true;
    // Filtering alone is not enough: a close event starts out accepted, and Qt would still close
    // the window.
    case QEvent::Close:
        // Closing the window mid-scan would pull the ground from under the running command.
        event->ignore();
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace ds
