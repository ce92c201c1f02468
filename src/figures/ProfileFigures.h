// The four profile figures of a scan: built from the table read back from disk, saved as
// Figure_1.png .. Figure_4.png, and kept open until they are shown or discarded.
#pragma once

#include "core/StagedFiles.h"
#include "core/SurveyRecord.h"
#include "core/WorkingFiles.h"
#include "figures/ContourLevels.h"
#include "figures/MiddleSelection.h"
#include "platform/plot/Figure.h"
#include "profile/ResultTable.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ds::plot {
class FigureWindows;
}

namespace ds {

class ProfileFigures {
public:
    ProfileFigures();
    ~ProfileFigures();
    ProfileFigures(const ProfileFigures&) = delete;
    ProfileFigures& operator=(const ProfileFigures&) = delete;

    // Builds the four figures from the table columns and the record's maX, miX, divi, scale,
    // ncolours, colourscheme and lcolourscheme, and writes Figure_1.png .. Figure_4.png into the
    // working directory, in that order, once all four are complete. Figures of an earlier call
    // that were never shown are dropped. Throws CommandFailure on an empty table, values that
    // give no colour scale, points that allow no triangulation or a file that cannot be written;
    // then no figure is open and the earlier PNG files are untouched. Gives the bytes written to
    // each file, in that order, for the report.
    std::vector<std::string> drawFigures(const TableColumns& columns, const SurveyRecord& record);

    // The same, but the PNG files are only staged in `files` under their final names; they
    // replace the earlier ones when the caller commits the set. `meanwhile`, when given, runs on
    // this thread while the last file is still being written: work that needs none of the
    // figures; it must not throw. Throws like drawFigures.
    std::vector<std::string> drawFigures(const TableColumns& columns, const SurveyRecord& record,
                                         StagedFiles& files,
                                         const std::function<void()>& meanwhile = {});

    // Shows every open figure in a window titled "Figure 1" .. "Figure 4" and returns once all
    // are closed; the rest of the application stays live meanwhile. The figures are gone after.
    // The windows of an earlier call still on screen close first: only the newest figures are
    // ever shown, and that earlier call returns.
    void showFigures();

    // Closes every figure window on screen.
    void closeWindows();

    // Drops the open figures without showing them.
    void discard();

    bool hasOpenFigures() const { return !figures_.empty(); }

private:
    // Draws and stages the figures; gives the bytes of each.
    std::vector<std::string> stageFigures(const TableColumns& columns, const SurveyRecord& record,
                                          StagedFiles& files,
                                          const std::function<void()>& meanwhile);

    std::vector<plot::Figure> figures_;
    std::unique_ptr<plot::FigureWindows> windows_;
};

// The four figures as plain data, without writing anything; throws like drawFigures.
std::vector<plot::Figure> composeProfileFigures(const TableColumns& columns,
                                                const SurveyRecord& record);

// The message of a figure file that could not be written or put in place.
std::string figureNotWritten(const StagingFailure& failure);

} // namespace ds
