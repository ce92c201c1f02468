// Tick label texts as typeset figures print them: negative numbers with a real minus sign
// (U+2212), which is as wide as a plus and sits on the figures' middle, not a hyphen.
#pragma once

#include <QString>

namespace ds::plot {

QString withMinusSign(QString number);

// Up to six significant digits, as the axes the plot layer draws itself label their ticks.
QString tickLabel(double value);

} // namespace ds::plot
