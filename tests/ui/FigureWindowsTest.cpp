// The scan's figure windows as an operator meets them: beside the form, a view that can be reset,
// Save as PNG, Copy, and Esc or Ctrl+W to close.
#include "platform/plot/FigureWindows.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcustomplot.h>

namespace {

// The title doubles as the key by which shownWindow finds the window again, so figures shown
// together need different titles.
ds::plot::Figure lineFigure(const char* title) {
    ds::plot::Figure figure;
    figure.windowTitle = title;
    figure.axes = ds::plot::Axes2D{{}, ds::plot::LinePlot{{0.0, 1.0}, {0.0, 1.0}}, {}, false};
    // Small enough for two beside the form on the offscreen screen.
    figure.widthMm = 60.0;
    figure.heightMm = 40.0;
    return figure;
}

// Gives null until a visible top-level window carries exactly this title, so a caller can poll it
// while the figures are still opening.
QWidget* shownWindow(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    return nullptr;
}

// Key presses and focus need an active window, and activation arrives later through the event
// loop, hence the wait. ASSERT_TRUE leaves only this helper: after a failure the caller carries
// on.
void activate(QWidget* window) {
    QApplication::processEvents();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }));
}

TEST(FigureWindows, BesideTheFormResetSaveCopyAndCloseFromTheKeyboard) {
    QWidget form;
    form.setWindowTitle(QStringLiteral("Survey Form"));
    form.setGeometry(20, 20, 400, 300);
    form.show();
    activate(&form);
    const QRect formFrame = form.frameGeometry();

    bool checked = false;
    // showAndWait holds the test until the figures are closed, so the checks are hung on a timer
    // beforehand and run from inside that wait.
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* first = shownWindow(QStringLiteral("Figure 1"));
        QWidget* second = shownWindow(QStringLiteral("Figure 2"));
        if (!first || !second || checked)
            return;
        // Set before the checks begin, because activate() processes events and another timeout
        // could otherwise start the checks a second time inside themselves.
        checked = true;
        driver.stop();
        // Beside the form, the second a step down and to the right of the first.
        EXPECT_GE(first->x(), formFrame.right());
        EXPECT_EQ(second->pos() - first->pos(), QPoint(32, 32));

        QStringList menu;
        for (QAction* action : first->actions())
            menu << action->text();
        EXPECT_EQ(menu.join(QLatin1Char(';')).toStdString(),
                  "Reset view;Save as PNG\u2026;Copy;Close");

        auto* plot = first->findChild<QCustomPlot*>();
        ASSERT_NE(plot, nullptr);
        // The range as first composed is read before the test alters it; both Home and a double
        // click must bring back exactly this one.
        const QCPRange composed = plot->xAxis->range();
        activate(first);
        plot->xAxis->setRange(0.25, 0.5); // as a zoom leaves it
        QTest::keyClick(first, Qt::Key_Home);
        EXPECT_EQ(plot->xAxis->range(), composed);
        plot->xAxis->setRange(0.25, 0.5);
        QTest::mouseDClick(plot, Qt::LeftButton, {}, plot->rect().center());
        EXPECT_EQ(plot->xAxis->range(), composed);

        // Emptied first, so that an image found afterwards can only have come from the Copy
        // action.
        QApplication::clipboard()->clear();
        for (QAction* action : first->actions())
            if (action->text() == QStringLiteral("Copy"))
                action->trigger();
        const QImage copied = QApplication::clipboard()->image();
        EXPECT_FALSE(copied.isNull());
        EXPECT_EQ(copied.size(), plot->toPixmap().size());

        QTest::keyClick(first, Qt::Key_Escape);
        EXPECT_FALSE(first->isVisible());
        activate(second);
        QTest::keyClick(second, Qt::Key_W, Qt::ControlModifier);
        EXPECT_FALSE(second->isVisible());
    });
    driver.start(20);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    // Without this a failed check could leave a figure open and the test waiting for ever. After
    // 30 seconds the remaining figures are closed so that showAndWait can return.
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowTitle().startsWith(QLatin1String("Figure ")))
                w->close();
    });
    giveUp.start(30000);
    ds::plot::FigureWindows windows;
    windows.showAndWait({lineFigure("Figure 1"), lineFigure("Figure 2")});
    // The checks sit in a callback, so a run in which the two windows never appeared together
    // would otherwise pass without having tested anything.
    EXPECT_TRUE(checked);
}

} // namespace
