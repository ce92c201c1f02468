// While a command holds the window, nothing the operator does may reach it: not keys or clicks,
// nor text that arrives through an input method or a drop. Paints and timers still run.
#include "ui/BusyWindowGuard.h"

#include <QApplication>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

class BusyWindowGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        entry = new QLineEdit(&window);
        layout->addWidget(entry);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        entry->setFocus();
    }

    QWidget window;
    QLineEdit* entry = nullptr;
};

void typeThroughInputMethod(QLineEdit* entry) {
    QInputMethodEvent event;
    event.setCommitString(QStringLiteral("typed"));
    QApplication::sendEvent(entry, &event);
}

void dropText(QLineEdit* entry) {
    QMimeData mime;
    mime.setText(QStringLiteral("typed"));
    const QPointF at(entry->width() / 2.0, entry->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(entry, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(entry, &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(entry, &drop);
}

TEST_F(BusyWindowGuardTest, OperatorInputIsDroppedUntilReleased) {
    struct Case {
        const char* what;
        std::function<void(QLineEdit*)> input;
    };
    const Case cases[] = {
        {"keys", [](QLineEdit* e) { QTest::keyClicks(e, QStringLiteral("typed")); }},
        {"input method", typeThroughInputMethod},
        {"drop", dropText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        entry->clear();
        {
            ds::BusyWindowGuard busy;
            EXPECT_NE(QApplication::overrideCursor(), nullptr);
            c.input(entry);
            ds::BusyWindowGuard::keepAlive();
            EXPECT_EQ(entry->text(), QString());
        }
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // The same input reaches the entry once the command is over, so the cases above test
        // the guard and not the way the input was made.
        c.input(entry);
        EXPECT_EQ(entry->text(), QStringLiteral("typed"));
    }
}

TEST_F(BusyWindowGuardTest, TimersRunAndTheWindowStillClosesWhileBusy) {
    ds::BusyWindowGuard busy;
    bool timerRan = false;
    QTimer::singleShot(0, [&timerRan] { timerRan = true; });
    ds::BusyWindowGuard::keepAlive();
    EXPECT_TRUE(timerRan);

    // Closing is not input to drop: the operator may end the program at any moment, and the
    // running command learns of it through its keep-alive.
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    window.show();

    busy.release();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    entry->clear();
    QTest::keyClicks(entry, QStringLiteral("x"));
    EXPECT_EQ(entry->text(), QStringLiteral("x")); // released early: input reaches the form
}

} // namespace
