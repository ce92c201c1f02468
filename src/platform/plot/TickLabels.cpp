/*
 * Formats to six significant digits, then swaps each hyphen, so 1e-07 gets U+2212 in its exponent.
 */
#include "platform/plot/TickLabels.h"

namespace ds::plot {

QString withMinusSign(QString number) {
    return number.replace(QLatin1Char('-'), QChar(0x2212));
}

QString tickLabel(double value) {
    return withMinusSign(QString::number(value, 'g', 6));
}

} // namespace ds::plot
