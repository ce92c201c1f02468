/*
 * Exercises the drawn figures end to end: the PNG files and their pixels, the failures that must
 * leave existing files alone, and the windows shown on screen. Most tests call drawFigures on a
 * synthetic table and then read the files back from the current folder by relative name; others
 * render composed figures directly and compare images. The window tests call showFigures, which
 * blocks until the windows are closed, so a timer started beforehand has to close them from inside
 * its event loop. Some tests check every entry of the current folder, so it must be empty when
 * they start.
 */
#include "FigureTestTable.h"
#include "core/CommandFailure.h"
#include "figures/ProfileFigures.h"
#include "platform/plot/FigureCanvas.h"
#include "platform/plot/FigureImage.h"
#include "support/ExpectFailure.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

namespace ds {
namespace {

using test::readFile;
using test::writeFile;

// maY stays at 300, the depth range the tables here use as well. A test that changes maX passes
// the same value to surveyTable, so that record and table agree.
SurveyRecord scanRecord(std::int64_t maX = 60) {
    SurveyRecord record;
    record.maX = maX;
    record.maY = 300;
    return record;
}

// Width, height, bit depth and colour type from a PNG's header chunk.
struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    // No PNG colour type is -1, whereas 0 would mean greyscale, so a header that could not be read
    // cannot pass for a real one.
    int colourType = -1;
};

PngHeader pngHeader(const std::string& bytes) {
    PngHeader h;
    // The last byte read below is number 25, hence the minimum of 26. Eight signature bytes and a
    // four-byte chunk length come before the name IHDR at 12. Anything else returns the default
    // header, whose zero width then fails the size checks.
    if (bytes.size() < 26 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return h;
    // char may be signed, and a byte such as 0x89 would then be sign-extended and spoil the shifts
    // below.
    const auto u8 = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    // PNG stores its numbers with the high byte first: 00 00 05 78 is 5 * 256 + 120 = 1400.
    const auto u32 = [&](std::size_t i) {
        return (std::uint32_t{u8(i)} << 24) | (std::uint32_t{u8(i + 1)} << 16) |
               (std::uint32_t{u8(i + 2)} << 8) | u8(i + 3);
    };
    h.width = u32(16);
    h.height = u32(20);
    h.bitDepth = u8(24);
    h.colourType = u8(25);
    return h;
}

// Coloured, as opposed to the white, black and grey of background, frame and text.
bool vivid(QRgb p) {
    // Greys have equal channels and a spread near 0. The curve's colour 1f 77 b4 spreads from 31
    // to 180, which is 149 and counts as vivid.
    const int hi = std::max({qRed(p), qGreen(p), qBlue(p)});
    const int lo = std::min({qRed(p), qGreen(p), qBlue(p)});
    return hi - lo > 100;
}
bool blueish(QRgb p) {
    // Only red and blue are weighed against each other, with a margin of 60. A pure green is
    // therefore neither blueish nor reddish.
    return qBlue(p) > qRed(p) + 60;
}
bool reddish(QRgb p) {
    return qRed(p) > qBlue(p) + 60;
}

// First vivid pixel of column x, walking down from the top or up from the bottom.
std::optional<QRgb> firstVivid(const QImage& image, int x, bool fromTop) {
    // i is the distance from the starting edge, so one loop serves both directions. A column
    // without a vivid pixel gives nullopt, which callers must rule out before dereferencing.
    for (int i = 0; i < image.height(); ++i) {
        const int y = fromTop ? i : image.height() - 1 - i;
        if (vivid(image.pixel(x, y)))
            return image.pixel(x, y);
    }
    return std::nullopt;
}

int vividCount(const QImage& image) {
    // Samples every second pixel in both directions, about a quarter of the image, so a threshold
    // of 500 stands for roughly 2000 coloured pixels.
    int n = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            n += vivid(image.pixel(x, y));
    return n;
}

class FigureOutput : public ::testing::Test {
protected:
    // Declared before figures and therefore destroyed after it, so the folder outlives the object
    // that writes into it. Each test gets a fresh pair.
    test::TempDir dir;
    ProfileFigures figures;
};

TEST_F(FigureOutput, WritesFourOpaqueRgbPngsAtTheirReportAspect) {
    const std::vector<std::string> written = figures.drawFigures(test::surveyTable(), scanRecord());
    ASSERT_EQ(written.size(), 4u);
    EXPECT_TRUE(figures.hasOpenFigures());
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes{
        {1400, 700}, {1400, 770}, {1400, 770}, {1400, 770}};
    // The earliest possible time lets the first file pass the order check.
    auto previous = std::filesystem::file_time_type::min();
    for (int n = 1; n <= 4; ++n) {
        const auto name = figureFileName(n);
        ASSERT_TRUE(std::filesystem::is_regular_file(name)) << name;
        EXPECT_TRUE(written[n - 1] == readFile(name)) << name << ": its bytes are given back";
        const PngHeader h = pngHeader(readFile(name));
        EXPECT_EQ(h.width, sizes[n - 1].first) << name;
        EXPECT_EQ(h.height, sizes[n - 1].second) << name;
        EXPECT_EQ(h.bitDepth, 8) << name;
        EXPECT_EQ(h.colourType, 2) << name << ": RGB without alpha";
        const auto written = std::filesystem::last_write_time(name);
        // Equal times are accepted, because files written in quick succession can share a
        // timestamp.
        EXPECT_GE(written, previous) << name << " written out of order";
        previous = written;
        const QImage image(QString::fromStdString(name.string()));
        EXPECT_EQ(image.pixel(2, 2), qRgb(255, 255, 255)) << name << ": white background";
        EXPECT_GT(vividCount(image), 500) << name << " has no colour";
    }
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_EQ(entry.path().extension(), ".png") << "left behind: " << entry.path();
}

TEST_F(FigureOutput, PngFilesHoldExactlyTheRenderedPixelsAndTheirResolution) {
    const std::vector<plot::Figure> composed =
        composeProfileFigures(test::surveyTable(), scanRecord());
    for (const plot::Figure& figure : composed) {
        const QImage rendered = plot::renderFigure(figure);
        plot::writeFigurePng(figure, "check.png");
        const QImage read("check.png");
        // QImage reports an unreadable file as a null image instead of throwing, so this must be
        // checked before the pixels are compared.
        ASSERT_FALSE(read.isNull()) << figure.windowTitle;
        ASSERT_EQ(read.size(), rendered.size()) << figure.windowTitle;
        EXPECT_FALSE(read.hasAlphaChannel()) << figure.windowTitle;
        // Pixel for pixel: a channel order mix-up or a lossy step shows at once.
        int differing = 0;
        for (int y = 0; y < read.height(); ++y)
            for (int x = 0; x < read.width(); ++x)
                differing += read.pixel(x, y) != rendered.pixel(x, y);
        EXPECT_EQ(differing, 0) << figure.windowTitle;
        // 1400 pixels over 200 mm: 7000 per metre, about 178 dpi.
        EXPECT_EQ(read.dotsPerMeterX(), 7000) << figure.windowTitle;
        EXPECT_EQ(read.dotsPerMeterY(), 7000) << figure.windowTitle;
        EXPECT_GE(read.dotsPerMeterX() * 0.0254, 150.0) << figure.windowTitle;
    }
    // Where the file cannot be made, the reason comes back.
    std::filesystem::create_directory("taken.png");
    // A folder holding the name makes opening the file fail, and the expected words are the Linux
    // system's own text for that error.
    test::expectFailure<std::runtime_error>(
        [&] { plot::writeFigurePng(composed.front(), "taken.png"); }, "Is a directory");
}

TEST_F(FigureOutput, TheCallersWorkRunsWhileTheLastFigureIsWritten) {
    const std::vector<plot::Figure> composed =
        composeProfileFigures(test::surveyTable(), scanRecord());
    const std::vector<std::filesystem::path> paths{"a.png", "b.png", "c.png", "d.png"};
    // Decodes from disk on every call, so a file that is still incomplete shows up as a null
    // image.
    const auto decoded = [](const std::filesystem::path& path) {
        return QImage(QString::fromStdString(path.string()));
    };
    int calls = 0;
    std::vector<bool> wholeThen;
    const std::vector<std::string> written = plot::writeFigurePngs(composed, paths, [&] {
        ++calls;
        // Stops one short of the end: the last file may still be in the making while this callback
        // runs, so nothing is claimed about it here.
        for (std::size_t i = 0; i + 1 < paths.size(); ++i)
            wholeThen.push_back(!decoded(paths[i]).isNull());
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(wholeThen, (std::vector<bool>{true, true, true})) << "the earlier figures are done";
    // What comes back is what each file holds, for the report to embed.
    ASSERT_EQ(written.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_TRUE(written[i] == test::readFile(paths[i])) << paths[i];
    // Drawn over the reused canvases, each file holds its own figure's pixels and nothing of the
    // figure drawn there before.
    for (std::size_t i = 0; i < composed.size(); ++i) {
        const QImage read = decoded(paths[i]);
        // QImage treats images of different pixel formats as unequal, so the rendered one is first
        // converted to the format the PNG reader chose.
        const QImage rendered = plot::renderFigure(composed[i]).convertToFormat(read.format());
        EXPECT_TRUE(read == rendered) << paths[i];
    }
    // A single figure is also the last one.
    calls = 0;
    // With one figure there are no earlier ones to write first, yet the callback must still run
    // exactly once.
    plot::writeFigurePngs(std::span(composed).first(1), std::span(paths).first(1),
                          [&] { ++calls; });
    EXPECT_EQ(calls, 1);
}

// A canvas made large enough once serves every figure of the set without new memory, and each
// figure drawn there is the figure alone, whatever was drawn before it.
TEST_F(FigureOutput, OneCanvasServesEveryFigureThatFits) {
    const std::vector<plot::Figure> composed =
        composeProfileFigures(test::surveyTable(), scanRecord());
    plot::FigureCanvas canvas;
    canvas.reserve(QSize(1400, 770));
    // constBits does not detach the image, whereas bits could copy shared pixels and change the
    // address. The pointer is only compared, as a mark that no new memory was allocated.
    const uchar* const memory = canvas.image().constBits();
    // Figure 1 is the lower one: drawn last, over figure 4's pixels.
    for (const std::size_t i : {3, 1, 2, 0}) {
        SCOPED_TRACE(composed[i].windowTitle);
        plot::renderFigure(composed[i], canvas);
        EXPECT_EQ(canvas.image().constBits(), memory) << "drawn into the same image";
        const QImage alone = plot::renderFigure(composed[i]);
        // The image keeps its 1400 by 770 pixels while the area follows the figure. For figure 1,
        // 700 high, the lowest 70 rows lie outside it and must not appear in copyOfFigure.
        EXPECT_EQ(canvas.area(), QRect(QPoint(0, 0), alone.size()));
        EXPECT_TRUE(canvas.copyOfFigure() == alone);
    }
    // A larger figure grows the image, and keeps the larger of each side.
    canvas.begin(QSize(1500, 20), Qt::white);
    EXPECT_EQ(canvas.image().size(), QSize(1500, 770));
    EXPECT_EQ(canvas.area(), QRect(0, 0, 1500, 20));
}

TEST_F(FigureOutput, DepthGrowsDownwardsAndTheColourBarRunsBlueToRed) {
    // Low values only in the two shallowest rows: with depth growing downwards the top of the
    // plot area is blue in jet, the bottom red.
    const TableColumns table = test::gridTable(60, 300, [](int row, int column) -> std::int64_t {
        // The two shallow rows start at 1, while rows 2 to 9 hold 902 to 909, so the two groups
        // fall at opposite ends of the colour scale.
        return row < 2 ? 1 + column : 900 + row;
    });
    figures.drawFigures(table, scanRecord());
    const QImage image("Figure_1.png");
    ASSERT_FALSE(image.isNull());
    // Four columns spread over the plot area, all left of the three-quarter mark beyond which the
    // colour bar is expected.
    for (const double fraction : {0.2, 0.35, 0.5, 0.65}) {
        const int x = static_cast<int>(image.width() * fraction);
        const auto top = firstVivid(image, x, true);
        const auto bottom = firstVivid(image, x, false);
        // Both optionals are dereferenced next, so a column without colour has to end the test
        // here.
        ASSERT_TRUE(top && bottom) << "column " << x;
        EXPECT_TRUE(blueish(*top)) << "column " << x << " top " << std::hex << *top;
        EXPECT_TRUE(reddish(*bottom)) << "column " << x << " bottom " << std::hex << *bottom;
    }
    // The colour bar is the rightmost coloured strip.
    int barX = -1;
    for (int x = image.width() - 1; x >= 0 && barX < 0; --x)
        if (firstVivid(image, x, true))
            barX = x - 4;
    // Fails both when no bar was found, as barX is still -1, and when the rightmost colour lies in
    // the plot itself: at a width of 1400 the limit is 1050.
    ASSERT_GT(barX, image.width() * 3 / 4);
    const auto barTop = firstVivid(image, barX, true);
    const auto barBottom = firstVivid(image, barX, false);
    ASSERT_TRUE(barTop && barBottom);
    // The bar runs opposite to the plot above: its values grow upwards, so red is at the top here,
    // while the plot has its high values at the bottom.
    EXPECT_TRUE(reddish(*barTop)) << std::hex << *barTop;
    EXPECT_TRUE(blueish(*barBottom)) << std::hex << *barBottom;
}

TEST_F(FigureOutput, CurveFigureHasALineOnlyWhenTheMiddleWindowHoldsPoints) {
    const auto lineColour = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // Accepts pixels less than 40 away from 1f 77 b4 in every channel, for example red
                // up to 70, so slightly blended line pixels count too.
                n += std::abs(qRed(p) - 0x1f) < 40 && std::abs(qGreen(p) - 0x77) < 40 &&
                     std::abs(qBlue(p) - 0xb4) < 40;
            }
        return n;
    };
    figures.drawFigures(test::surveyTable(60), scanRecord(60));
    EXPECT_GT(lineColour(QImage("Figure_3.png")), 1000);

    // Sensor Range 0: positions fall from 1.0, the window is empty; figures 1, 2 and 4 as usual.
    figures.drawFigures(test::surveyTable(0), scanRecord(0));
    // The first drawing left a curve in the same file, so a count of 0 also shows that the file
    // was replaced.
    EXPECT_EQ(lineColour(QImage("Figure_3.png")), 0);
    EXPECT_GT(vividCount(QImage("Figure_1.png")), 500);
    EXPECT_GT(vividCount(QImage("Figure_4.png")), 500);
}

TEST_F(FigureOutput, UndrawableTablesFailCleanlyAndKeepEarlierFiles) {
    struct Case {
        const char* name;
        TableColumns table;
        std::string message;
    };
    TableColumns uneven = test::surveyTable();
    uneven.Latitude.pop_back();
    TableColumns zero = test::surveyTable();
    // Levels are spaced by logarithm, and log10 of 0 is minus infinity, so one such value would
    // ruin all of them.
    zero.Res[17] = 0;
    TableColumns line;
    for (int i = 0; i < 20; ++i) {
        line.horizontal.push_back(i);
        line.vertical.push_back(2.0 * i);
        // The points lie on one straight line, but their values run from 1 to 704, so neither the
        // check for values below 1 nor the one for equal values can reject the table first.
        line.Res.push_back(1 + 37 * i);
        line.Latitude.push_back(i);
        line.Longitude.push_back(i + 3.0);
    }
    const std::vector<Case> cases{
        {"empty", TableColumns{}, "Figures not drawn: the profile table is empty"},
        {"all equal", test::gridTable(60, 300, [](int, int) { return 157; }),
         "Figures not drawn: all profile values are equal (157), so the colour levels do not "
         "increase"},
        {"uneven columns", uneven, "Figures not drawn: the columns of the profile table differ"},
        {"zero value", zero, "Figures not drawn: a profile value is below 1 (0)"},
        {"collinear points", line,
         "Figures not drawn: the depth profile points allow no triangulation"},
    };
    for (const Case& c : cases) {
        figures.drawFigures(test::surveyTable(), scanRecord()); // figures open, unseen
        // Overwrites the files just drawn with marker text, so any write by the failing call below
        // would be noticed.
        for (int n = 1; n <= 4; ++n)
            writeFile(figureFileName(n), "earlier " + std::to_string(n));
        SCOPED_TRACE(c.name);
        // Only the start of the message is fixed, which leaves room for details after it, but it
        // must stay on one line.
        test::expectFailure([&] { figures.drawFigures(c.table, scanRecord()); },
                            ::testing::AllOf(::testing::StartsWith(c.message),
                                             ::testing::Not(::testing::HasSubstr("\n"))));
        // The failed call must also drop the figures that the successful drawing before it had
        // left open.
        EXPECT_FALSE(figures.hasOpenFigures()) << c.name;
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(readFile(figureFileName(n)), "earlier " + std::to_string(n)) << c.name;
    }
}

TEST_F(FigureOutput, UnwritableTargetLeavesEveryEarlierFileAndNoFigure) {
    // Blocks the first, an inner and the last target, so the failure is tried at different points
    // of the sequence.
    for (const int blocked : {1, 3, 4}) {
        for (int n = 1; n <= 4; ++n) {
            // The previous round left a folder under one of these names and files under the
            // others; remove_all clears either kind. A folder in the way blocks the write even for
            // a user whom file permissions would not stop.
            std::filesystem::remove_all(figureFileName(n));
            if (n == blocked)
                std::filesystem::create_directory(figureFileName(n));
            else
                writeFile(figureFileName(n), "earlier " + std::to_string(n));
        }
        SCOPED_TRACE(blocked);
        test::expectFailure([&] { figures.drawFigures(test::surveyTable(), scanRecord()); },
                            "Figures not drawn: cannot write Figure_" + std::to_string(blocked) +
                                ".png (a folder of that name is in the way)");
        EXPECT_FALSE(figures.hasOpenFigures());
        for (int n = 1; n <= 4; ++n) {
            // With 4 blocked, files 1 to 3 must still hold their old text, so no target may be
            // replaced before the failure at the last one is known.
            if (n != blocked) {
                EXPECT_EQ(readFile(figureFileName(n)), "earlier " + std::to_string(n));
            }
        }
        int entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("."))
            ++entries;
        // The three marker files and the blocking folder make four entries; a fifth would be a
        // leftover.
        EXPECT_EQ(entries, 4) << "temporary files left behind";
    }
}

// Closes the figure windows from inside the nested loop and records what it saw.
struct WindowCloser {
    std::vector<std::string> titles;
    int ticks = 0;
    bool formAnswered = false;

    // The connection keeps a pointer to this object, so the timer must be stopped before the
    // object goes out of use.
    void start(QTimer& timer) {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            ++ticks;
            // Set from a timer handler, so it proves that other events are still served while
            // showFigures blocks.
            formAnswered = true;
            std::vector<QWidget*> open;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle().startsWith("Figure "))
                    open.push_back(w);
            // Waits until all four windows are visible. After 200 ticks of 20 ms, about 4 seconds,
            // it closes whatever is there, so that a missing window leads to a failed title
            // comparison and not to an endless wait.
            if (open.size() < 4 && ticks < 200)
                return;
            for (QWidget* w : open)
                titles.push_back(w->windowTitle().toStdString());
            // Qt promises no order for its top-level widgets, so the titles are sorted before they
            // are compared.
            std::sort(titles.begin(), titles.end());
            // One at a time, as an operator would.
            for (QWidget* w : open)
                w->close();
        });
        timer.start(20);
    }
};

TEST_F(FigureOutput, ShowFiguresReturnsOnceEveryWindowIsClosed) {
    // A second draw replaces the first one's unseen figures.
    figures.drawFigures(test::surveyTable(60, 300, 1), scanRecord());
    figures.drawFigures(test::surveyTable(60, 300, 2), scanRecord());
    QTimer timer;
    WindowCloser closer;
    // Must be running before showFigures is called, since that call returns only after the timer's
    // handler has closed the windows.
    closer.start(timer);
    figures.showFigures();
    timer.stop();
    EXPECT_EQ(closer.titles,
              (std::vector<std::string>{"Figure 1", "Figure 2", "Figure 3", "Figure 4"}));
    EXPECT_TRUE(closer.formAnswered);
    EXPECT_FALSE(figures.hasOpenFigures());
    QApplication::processEvents();
    // Visibility is not asked for here, so a window that was merely hidden and still exists fails
    // as well.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->windowTitle().startsWith("Figure "))
            << "still there: " << w->windowTitle().toStdString();

    // Nothing open: returns at once.
    figures.showFigures();
    // Discarded figures are never shown.
    figures.drawFigures(test::surveyTable(), scanRecord());
    figures.discard();
    EXPECT_FALSE(figures.hasOpenFigures());
    // No timer is left to close anything, so if a discarded figure did appear, this call would
    // block.
    figures.showFigures();
}

TEST_F(FigureOutput, ShowFiguresNestedInAnotherShowingReplacesItsWindows) {
    // A second scan started from the live form while the first scan's figures are on screen:
    // its figures are shown from inside the first showing, and they take the place of the
    // first scan's windows, which close at once; both showings return once the new windows
    // are closed.
    figures.drawFigures(test::surveyTable(60, 300, 1), scanRecord());
    std::vector<std::string> innerTitles;
    bool innerReturned = false;
    int outerShown = 0;
    // -1 tells a closer that never ran apart from one that found none of the outer windows left.
    int outerLeftWhenInnerShown = -1;
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, [&] {
        // QPointer turns null when its widget is deleted. Plain pointers would dangle once the
        // second showing removes the first windows.
        std::vector<QPointer<QWidget>> outer;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().startsWith("Figure "))
                outer.emplace_back(w);
        outerShown = static_cast<int>(outer.size());
        figures.drawFigures(test::surveyTable(60, 300, 2), scanRecord());
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            // Counted before this tick closes anything, so outer windows still visible at that
            // moment are seen, not ones this handler has just shut.
            outerLeftWhenInnerShown = static_cast<int>(
                std::count_if(outer.begin(), outer.end(), [](const QPointer<QWidget>& w) {
                    return !w.isNull() && w->isVisible();
                }));
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle().startsWith("Figure ")) {
                    // topLevelWidgets returns a list of its own, so closing windows inside the
                    // loop does not disturb the iteration.
                    innerTitles.push_back(w->windowTitle().toStdString());
                    w->close();
                }
        });
        closer.start(20);
        // Blocks inside the handler of the outer showing, so the outer call cannot return until
        // this one has.
        figures.showFigures();
        // The closer lives only in this handler, and its lambda refers to the local list outer, so
        // it is stopped before both disappear.
        closer.stop();
        innerReturned = true;
    });
    // Started before the outer showing but delivered by its event loop, 50 ms later, when the
    // first four windows should be on screen; outerShown confirms that they were.
    start.start(50);
    figures.showFigures();
    EXPECT_TRUE(innerReturned);
    EXPECT_EQ(outerShown, 4);
    EXPECT_EQ(outerLeftWhenInnerShown, 0);
    std::sort(innerTitles.begin(), innerTitles.end());
    EXPECT_EQ(innerTitles,
              (std::vector<std::string>{"Figure 1", "Figure 2", "Figure 3", "Figure 4"}));
    EXPECT_FALSE(figures.hasOpenFigures());
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->windowTitle().startsWith("Figure "))
            << "still there: " << w->windowTitle().toStdString();
}

} // namespace
} // namespace ds
