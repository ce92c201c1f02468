/*
 * Builds the four figures of a scan as plain data, writes them as staged PNG files and later shows
 * them in windows. composeProfileFigures checks the columns and does the building; stageFigures
 * writes the result and keeps it in figures_ only after the write has succeeded. One drawFigures
 * commits its own staged set, the other leaves the commit to its caller. showFigures and discard
 * empty figures_ again. Failed checks, triangulations, staging and PNG writes reach the caller as
 * CommandFailure.
 */
#include "figures/ProfileFigures.h"

#include "core/CommandFailure.h"
#include "platform/plot/ColourMap.h"
#include "platform/plot/FigureImage.h"
#include "platform/plot/FigureWindows.h"
#include "platform/plot/FilledContour.h"
#include "platform/plot/FlatTriangleMask.h"
#include "platform/plot/Triangulation.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ds {
namespace {

// Used for the depth profile alone; the latitude-longitude and 3-D triangulations get no such
// mask.
constexpr double kMinCircleRatio = 0.1;

[[noreturn]] void fail(const std::string& reason) {
    throw CommandFailure("Figures not drawn: " + reason);
}

void checkColumns(const TableColumns& columns) {
    const std::size_t n = columns.Res.size();
    if (columns.horizontal.size() != n || columns.vertical.size() != n ||
        columns.Latitude.size() != n || columns.Longitude.size() != n)
        fail("the columns of the profile table differ in length");
    if (n == 0)
        fail("the profile table is empty");
    // The iterators can be dereferenced below only because an empty table has already failed.
    const auto [smallest, largest] = std::minmax_element(columns.Res.begin(), columns.Res.end());
    // The lowest value accepted is 1, whose log10 is 0; zero and negative values have no
    // logarithm.
    if (*smallest < 1)
        fail("a profile value is below 1 (" + std::to_string(*smallest) +
             "), which the logarithmic colour scale cannot show");
    // If every value were 200, the step between levels would be 0 and all levels would coincide.
    if (*smallest == *largest)
        fail("all profile values are equal (" + std::to_string(*smallest) +
             "), so the colour levels do not increase");
}

plot::Triangulation triangulate(const std::vector<double>& x, const std::vector<double>& y,
                                const char* what) {
    try {
        return plot::delaunayTriangulation(x, y);
    } catch (const std::exception& error) {
        fail(std::string("the ") + what + " points allow no triangulation (" + error.what() + ")");
    }
}

// Only std::invalid_argument is taken to mean an unknown name; other exceptions pass through
// unchanged.
plot::ColourMap colourMap(const std::string& name) {
    try {
        return plot::ColourMap::named(name);
    } catch (const std::invalid_argument&) {
        fail("unknown colour map \"" + name + "\"");
    }
}

plot::FigureText below(const std::string& text) {
    return {text, 0.5, 0.01, plot::TextPlacement::CentredHorizontally};
}

plot::FigureText beside(const std::string& text, double fx) {
    return {text, fx, 0.5, plot::TextPlacement::CentredVerticallyReadingUp};
}

} // namespace

std::string figureNotWritten(const StagingFailure& failure) {
    return "Figures not drawn: cannot write " + failure.name() + " (" + failure.what() + ")";
}

std::vector<plot::Figure> composeProfileFigures(const TableColumns& columns,
                                                const SurveyRecord& record) {
    // Has to come first: middleSelection would silently cut unequal columns to the shortest, and
    // contourLevels would take logarithms of values below 1.
    checkColumns(columns);
    const MiddleSelection middle = middleSelection(columns, record.maX, record.miX, record.divi);
    const std::vector<double> clevels = contourLevels(columns.Res, record.ncolours);
    // Unequal values can still give equal levels: 9007199254740992 and 9007199254740993 become the
    // same double. The negated comparison also catches NaN.
    for (std::size_t k = 1; k < clevels.size(); ++k)
        if (!(clevels[k] > clevels[k - 1]))
            fail("the colour levels do not increase");

    plot::Triangulation t1 = triangulate(columns.horizontal, columns.vertical, "depth profile");
    const plot::Triangulation t2 =
        triangulate(columns.Latitude, columns.Longitude, "latitude-longitude");
    // The 3D view draws the same triangles without the flat ones masked: a copy, not a second
    // triangulation of the same points.
    const plot::Triangulation t4 = t1;
    // Must follow the copy into t4, or the 3-D view would lose the flat triangles too.
    t1.mask = plot::flatTriangleMask(t1, kMinCircleRatio);

    const auto [smallest, largest] = std::minmax_element(columns.Res.begin(), columns.Res.end());
    // Spans the same smallest and largest value as clevels, so colours and levels cover one range.
    const plot::LogNorm norm(static_cast<double>(*smallest), static_cast<double>(*largest));
    const plot::ColourMap depthMap = colourMap(record.colourscheme);
    const plot::ColourMap latLongMap = colourMap(record.lcolourscheme);
    // Entry i belongs to point i of each triangulation, which relies on the equal column lengths
    // checked above.
    const std::vector<double> values(columns.Res.begin(), columns.Res.end());

    // Neighbouring labels can repeat, since levels 1.2 and 1.9 both read "1".
    const std::vector<std::string> clabels = contourLabels(clevels);
    const plot::ColourBar bar{clevels, clabels};
    const std::string& unit = record.scale;

    // The position decides the file name: stageFigures saves entry 0 as Figure_1.png and entry 3
    // as Figure_4.png.
    std::vector<plot::Figure> figures(4);

    plot::Figure& depth = figures[0];
    depth.windowTitle = "Figure 1";
    depth.title = "Earth Depth Profile";
    depth.heightMm = 100.0;
    depth.texts = {below("Surface-X (" + unit + ")"), beside("Depth-Z (" + unit + ")", 0.04)};
    depth.axes =
        plot::Axes2D{plot::filledContour(t1, values, clevels, norm, depthMap), {}, bar, true};

    plot::Figure& latLong = figures[1];
    latLong.windowTitle = "Figure 2";
    latLong.title = "Earth Lat-Long Profile";
    latLong.texts = {below("Latitude"), beside("Longitude", 0.02)};
    latLong.axes =
        plot::Axes2D{plot::filledContour(t2, values, clevels, norm, latLongMap), {}, bar, true};

    plot::Figure& curve = figures[2];
    curve.windowTitle = "Figure 3";
    curve.title = "Depth Vs Frequency Mapping";
    curve.texts = {below("Depth (" + unit + ")"), beside("Freq (MHz)", 0.02)};
    // The points stay in table order, not sorted by depth, and both lists are empty when no row
    // falls inside the middle window.
    curve.axes = plot::Axes2D{{}, plot::LinePlot{middle.depths, middle.values}, {}, false};

    plot::Figure& view = figures[3];
    view.windowTitle = "Figure 4";
    view.title = "3D Mapping:Surface-Depth-Frequency";
    // Takes levels, norm and colour map from the depth profile, so a colour means the same value
    // in both figures.
    view.axes =
        plot::Axes3D{plot::filledContour(t4, values, clevels, norm, depthMap),
                     {"Surface-X (" + unit + ")", "Depth (" + unit + ")", "Frequency (MHz)"},
                     30.0,
                     -45.0};
    return figures;
}

// Constructor and destructor are defined here because the header only declares FigureWindows, and
// unique_ptr needs the complete type to delete it.
ProfileFigures::ProfileFigures() : windows_(std::make_unique<plot::FigureWindows>()) {}
ProfileFigures::~ProfileFigures() = default;

std::vector<std::string> ProfileFigures::drawFigures(const TableColumns& columns,
                                                     const SurveyRecord& record) {
    StagedFiles files;
    std::vector<std::string> written = stageFigures(columns, record, files, {});
    try {
        files.commit();
    } catch (const StagingFailure& failure) {
        // stageFigures has already stored the new figures, so they are dropped here to leave none
        // open after a failed commit.
        figures_.clear();
        throw CommandFailure(figureNotWritten(failure));
    }
    return written;
}

// On return the figures are already open although their files are not yet in place; a caller whose
// commit fails can drop them with discard.
std::vector<std::string> ProfileFigures::drawFigures(const TableColumns& columns,
                                                     const SurveyRecord& record, StagedFiles& files,
                                                     const std::function<void()>& meanwhile) {
    return stageFigures(columns, record, files, meanwhile);
}

std::vector<std::string> ProfileFigures::stageFigures(const TableColumns& columns,
                                                      const SurveyRecord& record,
                                                      StagedFiles& files,
                                                      const std::function<void()>& meanwhile) {
    // Cleared before anything can throw, so a failure further down leaves no figures open, not
    // even the earlier ones.
    figures_.clear();
    std::vector<plot::Figure> figures = composeProfileFigures(columns, record);
    std::vector<std::string> names;
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        names.push_back(figureFileName(static_cast<int>(i) + 1).string());
        try {
            // names keeps the final file name and paths the place to write to; both share the
            // index of the figure.
            paths.push_back(files.stage(names.back()));
        } catch (const StagingFailure& failure) {
            throw CommandFailure(figureNotWritten(failure));
        }
    }
    std::vector<std::string> written;
    try {
        written = plot::writeFigurePngs(figures, paths, meanwhile);
    } catch (const plot::FigureFileFailure& failure) {
        // The index counts along paths, so index 1 is reported as Figure_2.png, the name the
        // operator knows, and not as the staged path.
        throw CommandFailure(
            figureNotWritten(StagingFailure(names.at(failure.index()), failure.what())));
    }
    figures_ = std::move(figures);
    return written;
}

void ProfileFigures::showFigures() {
    // The windows hold what they show; nothing of these figures stays here while they wait.
    std::vector<plot::Figure> figures = std::move(figures_);
    // Emptied before the wait, not after: the application stays live while the windows are up, and
    // clearing later could drop figures drawn in the meantime.
    figures_.clear();
    windows_->showAndWait(std::move(figures));
}

void ProfileFigures::closeWindows() {
    // Leaves figures_ alone, so figures drawn but not yet shown can still be shown.
    windows_->closeAll();
}

void ProfileFigures::discard() {
    figures_.clear();
}

} // namespace ds
