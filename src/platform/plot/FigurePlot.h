// Builds a figure's plot areas, texts and colour bar on a plot widget; shared by the PNG output
// and the figure windows so both show the same thing.
#pragma once

#include "platform/plot/Figure.h"

#include <QColor>
#include <QSize>

class QCustomPlot;

namespace ds::plot {

// The figure's size in layout pixels (fonts are sized for this) and the factor to print
// resolution.
QSize figureLayoutSize(const Figure& figure);
constexpr double kPrintScale = 2.0;
// What every figure is drawn on.
inline const QColor kFigureBackground{Qt::white};

// Fills an empty plot. Texts placed at figure fractions, and the room kept for them, follow the
// size the plot is drawn at (a window's, or the PNG's).
void composePlot(QCustomPlot& plot, const Figure& figure);

} // namespace ds::plot
