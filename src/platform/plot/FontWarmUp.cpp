#include "platform/plot/FontWarmUp.h"

#include "platform/plot/FigurePlot.h"

#include <QFontDatabase>
#include <QFontMetricsF>

namespace ds::plot {

FontWarmUp::FontWarmUp()
    : worker_([] {
          // The font database and the font files it opens are shared by every thread, so what is
          // set up here is what the figures find; nothing is drawn and no widget is touched.
          (void)QFontDatabase::families();
          (void)QFontMetricsF(figureTextFont()).height();
      }) {}

FontWarmUp::~FontWarmUp() {
    if (worker_.joinable())
        worker_.join();
}

} // namespace ds::plot
