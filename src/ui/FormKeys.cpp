/*
 * Adds keys to widgets from outside, with event filters rather than subclasses. Each filter is a
 * child of the widget it watches, so it is deleted with it and nobody has to keep it. Returning
 * true consumes the event; false lets the widget handle it as usual.
 */
#include "ui/FormKeys.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>

namespace ds {
namespace {

class EnterClicks final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, so that one is masked out; with Shift, Ctrl
        // or Alt the key passes through.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->isEnabled())
            return false;
        button->click();
        return true;
    }
};

class CtrlTabLeaves final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (!tab || !(key->modifiers() & Qt::ControlModifier))
            return false;
        // Accepting the override makes Qt deliver the key as a KeyPress next, which the code below
        // handles.
        if (event->type() == QEvent::ShortcutOverride) {
            // Ours, not an application shortcut's.
            event->accept();
            return true;
        }
        const bool backward =
            key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
        // The window moves the focus as for a plain Tab, from the area that has it.
        QKeyEvent plain(QEvent::KeyPress, backward ? Qt::Key_Backtab : Qt::Key_Tab,
                        backward ? Qt::ShiftModifier : Qt::NoModifier);
        // Sent without Ctrl, with which QWidget would not move the focus, and to the window, since
        // the area would type a tab.
        QCoreApplication::sendEvent(static_cast<QWidget*>(watched)->window(), &plain);
        return true;
    }
};

} // namespace

void clickOnEnter(std::initializer_list<QAbstractButton*> buttons) {
    for (QAbstractButton* button : buttons)
        button->installEventFilter(new EnterClicks(button));
}

void leaveOnCtrlTab(QPlainTextEdit& area) {
    area.installEventFilter(new CtrlTabLeaves(&area));
}

} // namespace ds
