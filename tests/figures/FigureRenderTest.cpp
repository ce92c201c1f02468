// What the figures look like once drawn: texts clear of the tick labels at any size, figure 4
// filling its image, contour bands without outlines or seams, real minus signs. Checked on
// rendered pixels, in PNG renders and in figure windows resized as an operator would.
#include "FigureTestTable.h"
#include "figures/ProfileFigures.h"
#include "platform/plot/FigureImage.h"
#include "platform/plot/FigurePlot.h"
#include "platform/plot/TickLabels.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <qcustomplot.h>

namespace ds {
namespace {

// The limits 60 and 300 equal the default maX and maY of surveyTable, so the record and the table
// describe the same grid. Change them together.
SurveyRecord scanRecord() {
    SurveyRecord record;
    record.maX = 60;
    record.maY = 300;
    return record;
}

// Pixels that differ between two renders of the same size.
struct Mask {
    // Row-major: pixel (x, y) sits at y * width + x, so in a mask 100 wide, (5, 2) is element 205.
    std::vector<bool> set;
    int width = 0;
    int height = 0;
    // A position outside the mask reads as false, which lets callers count in boxes that reach
    // past the image edge.
    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height &&
               set[static_cast<std::size_t>(y) * width + x];
    }
    // Grows a null rectangle by one pixel at a time. With no pixel set it stays null, and callers
    // use isEmpty() to tell that nothing was drawn.
    QRect bounds() const {
        QRect box;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y))
                    box |= QRect(x, y, 1, 1);
        return box;
    }
};

Mask difference(const QImage& a, const QImage& b) {
    Mask m;
    // Images of different sizes give an empty mask. The callers require a minimum of differing
    // pixels, so a size mismatch fails their checks instead of passing as "no difference".
    if (a.size() != b.size())
        return m;
    m.width = a.width();
    m.height = a.height();
    m.set.resize(static_cast<std::size_t>(m.width) * m.height);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            m.set[static_cast<std::size_t>(y) * m.width + x] = a.pixel(x, y) != b.pixel(x, y);
    return m;
}

// QRect's bottom() and right() name the last row and column inside the box, hence <=. A null box
// has bottom() at -1, so the loops do not run and the count is 0.
int countIn(const Mask& m, const QRect& box) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += m.at(x, y);
    return n;
}

// Items of other kinds give a null qobject_cast and are left out.
std::vector<QCPItemText*> figureTexts(QCustomPlot& plot) {
    std::vector<QCPItemText*> texts;
    for (int i = 0; i < plot.itemCount(); ++i)
        if (auto* text = qobject_cast<QCPItemText*>(plot.item(i)))
            texts.push_back(text);
    return texts;
}

void setTickLabelColour(QCustomPlot& plot, const QColor& colour) {
    for (QCPAxisRect* rect : plot.axisRects())
        for (QCPAxis* axis : rect->axes())
            axis->setTickLabelColor(colour);
}

// Each figure text's pixels, found by rendering it transparent, must keep clear of every tick
// label's pixels (found the same way): made invisible, neither changes the layout.
void expectTextsClearOfTickLabels(QCustomPlot& plot, const std::function<QImage()>& render,
                                  const std::string& where) {
    // The reference image with everything visible. Each mask below is the difference between it
    // and a render with one element made transparent.
    const QImage all = render();
    setTickLabelColour(plot, Qt::transparent);
    const Mask ticks = difference(all, render());
    // Black has to be the colour the labels had in the reference image. Otherwise they would
    // differ from it in the renders below and count as part of each text.
    setTickLabelColour(plot, Qt::black);
    // Without this floor, a plot that drew no labels would pass the overlap check with nothing to
    // collide with. ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_GT(countIn(ticks, ticks.bounds()), 50) << where << ": no tick labels drawn";
    const std::vector<QCPItemText*> texts = figureTexts(plot);
    ASSERT_EQ(texts.size(), 2u) << where;
    for (QCPItemText* text : texts) {
        const QColor colour = text->color();
        text->setColor(Qt::transparent);
        const Mask own = difference(all, render());
        // Restored before the next text is hidden, so that each mask holds the pixels of one text
        // alone.
        text->setColor(colour);
        const QRect box = own.bounds();
        const std::string name = text->text().toStdString();
        ASSERT_FALSE(box.isEmpty()) << where << ": " << name << " not drawn";
        // Ink in column 0 counts as cut off, since a clipped text reaches the edge itself.
        EXPECT_GT(box.left(), 0) << where << ": " << name << " cut at the left edge";
        EXPECT_LT(box.bottom(), all.height() - 1) << where << ": " << name << " cut at the bottom";
        // The box grows by two pixels on each side, so a text spanning columns 10 to 19 is checked
        // over 8 to 21. Near misses fail as well as real overlaps.
        EXPECT_EQ(countIn(ticks, box.adjusted(-2, -2, 2, 2)), 0)
            << where << ": " << name << " at " << box.x() << "," << box.y() << " " << box.width()
            << "x" << box.height() << " runs into the tick labels";
    }
}

// GoogleTest builds a new fixture for each test, so the figures are composed afresh. The tests
// rely on their order: indexes 0 to 2 carry the two texts checked above, and index 3 is the
// three-dimensional view.
class FigureRender : public ::testing::Test {
protected:
    test::TempDir dir;
    std::vector<plot::Figure> figures = composeProfileFigures(test::surveyTable(), scanRecord());
};

TEST_F(FigureRender, TextsKeepClearOfTickLabelsAtEverySize) {
    const std::vector<QSize> sizes{{700, 350}, {1200, 500}, {1600, 900},
                                   {480, 300}, {1200, 300}, {500, 700}};
    for (int n = 0; n < 3; ++n) {
        for (const QSize size : sizes) {
            // A new plot for each figure and size, so no layout from an earlier size is carried
            // over.
            QCustomPlot plot;
            plot.resize(size);
            plot::composePlot(plot, figures[n]);
            // The callback renders at the plot's own size with scale 1.0, so image pixels and plot
            // coordinates agree. It runs again for each hidden element and has to show the plot's
            // current colours.
            expectTextsClearOfTickLabels(
                plot, [&] { return plot.toPixmap(size.width(), size.height(), 1.0).toImage(); },
                figures[n].windowTitle + " at " + std::to_string(size.width()) + "x" +
                    std::to_string(size.height()));
        }
    }
}

// The bounding box of everything that is not background white, and of the vivid band colours.
struct Coverage {
    QRect drawn;
    QRect coloured;
};

// Finds both boxes in one pass over the pixels. A blank white image leaves both null, which then
// fails the minimum widths in expectFilled.
Coverage coverage(const QImage& image) {
    Coverage c;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (p != qRgb(255, 255, 255))
                c.drawn |= QRect(x, y, 1, 1);
            // The spread between the strongest and weakest channel separates band colours from
            // text, frame and grid. Any grey has a spread of 0, while (20, 40, 200) has 180 and
            // passes the limit of 100.
            const int hi = std::max({qRed(p), qGreen(p), qBlue(p)});
            const int lo = std::min({qRed(p), qGreen(p), qBlue(p)});
            if (hi - lo > 100)
                c.coloured |= QRect(x, y, 1, 1);
        }
    return c;
}

// The limits scale with the image. At 700 x 385 the drawing must be at least 651 pixels wide, with
// at most 23 empty rows below it and its first row no lower than 15.
void expectFilled(const QImage& image, const std::string& where) {
    const Coverage c = coverage(image);
    const double w = image.width();
    const double h = image.height();
    EXPECT_GE(c.drawn.width(), 0.93 * w) << where;
    // bottom() is the last drawn row, so h - 1 - bottom() is the number of empty rows beneath it.
    EXPECT_LE(h - 1 - c.drawn.bottom(), 0.06 * h) << where << ": empty at the bottom";
    EXPECT_LE(c.drawn.top(), 0.04 * h) << where << ": empty at the top";
    // The bands themselves, the figure's content, take most of the width.
    EXPECT_GE(c.coloured.width(), 0.7 * w) << where;
    EXPECT_GE(c.coloured.height(), 0.5 * h) << where;
}

TEST_F(FigureRender, ThreeDimensionalViewFillsItsImageAndWindow) {
    const plot::Figure& view = figures[3];
    const QImage png = plot::renderFigure(view);
    expectFilled(png, "Figure_4.png");
    // A wide, a square and an in-between shape, because a view that keeps its proportions could
    // fill one of them and leave margins in another.
    for (const QSize size : {QSize(1200, 500), QSize(500, 500), QSize(700, 385)}) {
        QCustomPlot plot;
        plot.resize(size);
        plot::composePlot(plot, view);
        expectFilled(plot.toPixmap(size.width(), size.height(), 1.0).toImage(),
                     "Figure 4 at " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
    }
}

// Band pieces in a blue square: one hair-thin red sliver, and two blue triangles meeting along
// the diagonal.
plot::FilledContour sliverContour(double thickness) {
    // Three levels bound two bands, so there are two colours and two values. The thickness is a
    // fraction of the unit square's height: 1e-4 is invisible at normal sizes, 0.05 is a clear
    // bar.
    plot::FilledContour c;
    c.levels = {1.0, 2.0, 3.0};
    c.bandColours = {{20, 40, 200}, {220, 20, 20}};
    c.bandValues = {1.5, 2.5};
    // Each piece is a band index followed by its corners. The triangles share the edge from (0, 0)
    // to (1, 1), where a seam would show, and the sliver spans x from 0.1 to 0.9.
    c.polygons = {
        {0, {{0, 0}, {1, 0}, {1, 1}}},
        {0, {{0, 0}, {1, 1}, {0, 1}}},
        {1, {{0.1, 0.5}, {0.9, 0.5}, {0.9, 0.5 + thickness}, {0.1, 0.5 + thickness}}},
    };
    c.xMin = 0;
    c.xMax = 1;
    c.yMin = 0;
    c.yMax = 1;
    return c;
}

// The margin of 60 keeps out white, black and greys, whose red and blue are equal. Band colour
// (220, 20, 20) passes, and an even mix with the blue, about (120, 30, 110), does not.
bool reddish(QRgb p) {
    return qRed(p) > qBlue(p) + 60;
}

TEST_F(FigureRender, BandPiecesHaveNoOutlineAndNoSeams) {
    plot::Figure flat;
    flat.title = "Sliver";
    flat.axes = plot::Axes2D{sliverContour(1e-4), {}, {}, false};
    const QImage image = plot::renderFigure(flat);
    int red = 0;
    int blue = 0;
    int other = 0; // neither band colour inside the band area: a seam
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == qRgb(20, 40, 200))
                area |= QRect(x, y, 1, 1);
    // If the blue fill were missing, the area would be empty and the seam check below would have
    // no pixels to look at. This stops the test first.
    ASSERT_GT(area.width(), image.width() / 2);
    // Inside the square, away from its frame.
    const QRect inner = area.adjusted(3, 3, -3, -3);
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            // An exact match on purpose: a pixel blended with the background along the diagonal is
            // neither this blue nor reddish, and so counts as a seam.
            if (p == qRgb(20, 40, 200))
                ++blue;
            else if (reddish(p))
                ++red;
            else
                ++other;
        }
    // 80 % of the width, 1e-4 of the height thick: far less than a pixel row.
    EXPECT_LT(red, 0.05 * inner.width()) << "the sliver is drawn as a line";
    EXPECT_EQ(other, 0) << "seam between pieces";

    // A thick piece is still drawn: the fill itself works.
    flat.axes = plot::Axes2D{sliverContour(0.05), {}, {}, false};
    const QImage thick = plot::renderFigure(flat);
    int thickRed = 0;
    for (int y = 0; y < thick.height(); ++y)
        for (int x = 0; x < thick.width(); ++x)
            thickRed += reddish(thick.pixel(x, y));
    // The bar covers 0.8 of the width and 0.05 of the height, and the last 0.8 lets a fifth of it
    // go missing. For an area of 500 x 300 that asks for more than 4800 of 6000 pixels.
    EXPECT_GT(thickRed, 0.8 * 0.05 * 0.8 * area.width() * area.height());

    // The 3-D view draws its bands the same way.
    plot::Figure lifted;
    lifted.title = "Sliver";
    lifted.axes = plot::Axes3D{sliverContour(1e-4), {"x", "y", "z"}, 30.0, -45.0};
    const QImage view = plot::renderFigure(lifted);
    int liftedRed = 0;
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
            liftedRed += reddish(view.pixel(x, y));
    EXPECT_LT(liftedRed, 40) << "the lifted sliver is drawn as a line";
}

TEST_F(FigureRender, NegativeTickLabelsUseARealMinusSign) {
    // U+2212 has to replace the ASCII hyphen both in front of a number and in its exponent.
    EXPECT_EQ(plot::tickLabel(-2.5), QString::fromUtf8("\u22122.5"));
    EXPECT_EQ(plot::tickLabel(1e-7), QString::fromUtf8("1e\u221207"));
    EXPECT_EQ(plot::tickLabel(40), "40");

    plot::Figure curve = figures[2];
    // Both axes reach below zero, x to -40 and y to -3, so each of them has negative ticks to
    // label.
    curve.axes = plot::Axes2D{{}, plot::LinePlot{{-40, -10, 20}, {-3, 5, 9}}, {}, false};
    QCustomPlot plot;
    plot.resize(700, 385);
    plot::composePlot(plot, curve);
    // The image is not needed. Drawing is what makes QCustomPlot work out the ticks and their
    // labels, which are read below.
    plot.toPixmap(700, 385, 1.0);
    int negative = 0;
    for (QCPAxis* axis : plot.axisRect()->axes({QCPAxis::atBottom, QCPAxis::atLeft})) {
        for (const QString& label : axis->tickVectorLabels()) {
            EXPECT_FALSE(label.contains('-')) << label.toStdString();
            negative += label.startsWith(QChar(0x2212));
        }
    }
    // Guards the loop above, which would pass without checking anything if the label lists were
    // empty.
    EXPECT_GE(negative, 3);
}

// Resizes every figure window as an operator would, checks it, and closes it.
TEST_F(FigureRender, WindowsStayCleanWhenResized) {
    ProfileFigures shown;
    shown.drawFigures(test::surveyTable(), scanRecord());
    // Optional folder for screenshots. When the variable is unset the pointer is null and nothing
    // is saved.
    const char* shots = std::getenv("DEPTHSURVEY_TEST_SHOTS");
    int checked = 0;
    QTimer timer;
    // The checks run from a timer because showFigures() below holds this function until the
    // windows are closed. The captured locals outlive the handler's calls for the same reason.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        std::vector<QWidget*> open;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().startsWith("Figure "))
                open.push_back(w);
        // Not all four windows are up yet. The timer keeps running, so the handler looks again 20
        // ms later.
        if (open.size() < 4)
            return;
        // Stopped before the work starts, because processEvents() below would otherwise let the
        // timer fire and enter this handler a second time.
        timer.stop();
        for (QWidget* window : open) {
            auto* plot = window->findChild<QCustomPlot*>();
            ASSERT_NE(plot, nullptr);
            const std::string title = window->windowTitle().toStdString();
            for (const QSize size : {QSize(1200, 500), QSize(520, 330)}) {
                window->resize(size);
                // Delivers the resize to the plot, so that it lays itself out for the new size
                // before the first grab.
                QApplication::processEvents();
                const auto grab = [&] {
                    // Redraws at once, so that a colour changed since the last paint shows in the
                    // grabbed image. expectTextsClearOfTickLabels depends on that when it hides
                    // elements.
                    plot->replot(QCustomPlot::rpImmediateRefresh);
                    return plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
                };
                const std::string where = title + " window at " + std::to_string(size.width()) +
                                          "x" + std::to_string(size.height());
                // Names the file after window and size, for example Figure_4-1200x500.png.
                if (shots)
                    grab().save(QString("%1/%2-%3x%4.png")
                                    .arg(shots, window->windowTitle().replace(' ', '_'))
                                    .arg(size.width())
                                    .arg(size.height()));
                if (title == "Figure 4") {
                    QImage image = grab();
                    image.setDevicePixelRatio(1.0);
                    expectFilled(image, where);
                } else {
                    expectTextsClearOfTickLabels(*plot, grab, where);
                }
                ++checked;
            }
        }
        // Closing the windows is what lets showFigures() return.
        for (QWidget* window : open)
            window->close();
    });
    timer.start(20);
    shown.showFigures();
    // Four windows at two sizes each. A lower count means that the handler never ran or left
    // early, which would otherwise go unnoticed.
    EXPECT_EQ(checked, 8);
}

} // namespace
} // namespace ds
