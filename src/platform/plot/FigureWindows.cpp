#include "platform/plot/FigureWindows.h"

#include "platform/plot/FigureImage.h"
#include "platform/plot/FigurePlot.h"

#include <QAction>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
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

    auto* save = new QAction(QObject::tr("Save…"), window);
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
            QMessageBox::warning(window, QObject::tr("Save figure"),
                                 QObject::tr("Could not save %1: %2")
                                     .arg(name, QString::fromStdString(error.what())));
        }
    });
    return window;
}

} // namespace

void showFiguresAndWait(const std::vector<Figure>& figures) {
    if (figures.empty())
        return;
    QEventLoop loop;
    int open = 0;
    std::vector<QPointer<QWidget>> windows;
    for (const Figure& figure : figures) {
        QWidget* window = makeWindow(figure);
        ++open;
        QObject::connect(window, &QObject::destroyed, &loop, [&open, &loop] {
            if (--open == 0)
                loop.quit();
        });
        windows.emplace_back(window);
        window->show();
    }
    loop.exec();
    // The loop also ends when the application quits; take down what is still open.
    for (const QPointer<QWidget>& window : windows) {
        if (window) {
            QObject::disconnect(window, &QObject::destroyed, &loop, nullptr);
            delete window.data();
        }
    }
}

} // namespace ds::plot
