// The "Surveys" window: the archived surveys, newest first, filtered by any text in their row,
// with the commands to open a survey's report, figures and folder, re-send its report and
// delete it. With a team archive, a switch shows the team's surveys instead of this laptop's:
// listed off the GUI thread, and fetched into this laptop's archive when one is opened.
#pragma once

#include "core/KeepAlive.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace ds {

class BrowserLauncher;
class SurveyArchive;
class TeamArchiveWorker;
class SurveyFilterProxy;
class SurveyMapExport;
class SurveyTableModel;
struct Settings;

class SurveysWindow final : public QWidget {
    Q_OBJECT
public:
    // settings is read at each command, so a change in the settings dialog counts at once;
    // opener opens files and folders with the desktop's default programs.
    SurveysWindow(const Settings& settings, BrowserLauncher& opener, QWidget* parent = nullptr);
    ~SurveysWindow() override;

    // Reads the archive again; keeps the selection when the survey is still there. The window
    // also does so by itself when a scan or another program changes the archive.
    void refresh();

    // The survey of the selected row, if any.
    std::optional<std::int64_t> selectedSurvey() const;
    void selectSurvey(std::int64_t id);

    void openReport();
    void showFigures();
    void resendReport();
    void openFolder();
    void deleteSurvey();
    // The surveys shown, after the filter and in the shown order, as a map file the operator
    // chooses.
    void exportMap();
    // The survey numbers in the order the table shows them.
    std::vector<std::int64_t> shownSurveys() const;

    // This laptop's surveys, or the team archive's (only with a team archive).
    void showTeam(bool team);
    bool showingTeam() const { return team_; }

    // Widgets, for tests.
    QLineEdit* filter;
    QTableView* table;
    QLineEdit* resendTo;
    QPushButton* openReportButton;
    QPushButton* showFiguresButton;
    QPushButton* resendButton;
    QPushButton* openFolderButton;
    QPushButton* deleteButton;
    QPushButton* thisLaptopButton;
    QPushButton* teamButton;
    QPushButton* exportMapButton;
    SurveyMapExport* mapExport;
    QLabel* status;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Runs an action on the selected survey; its failure goes to the status line. A team
    // survey is fetched into this laptop's archive first, off the GUI thread.
    void withSurvey(const std::function<void(SurveyArchive&, std::int64_t)>& action);
    void withTeamSurvey(const std::function<void(SurveyArchive&, std::int64_t)>& action);
    // Lists the team archive's surveys; `done`, when given, is the line shown once they are in.
    void refreshTeam(const QString& done = {});
    void deleteFromTeam();
    // The UUID of the selected row, if any.
    QString selectedUuid() const;
    // Which columns the shown surveys have, and whether the switch is offered at all.
    void applyView();
    void showStatus(const QString& text, bool failure);
    void updateButtons();
    // The window's keys: Enter opens, Delete deletes, F5 and Ctrl+R refresh, Ctrl+F filters,
    // Esc closes.
    void addShortcuts();
    // Watches the archive's folders, whichever exist now, for surveys added or removed.
    void watchArchive();
    // Columns as wide as their texts, none wider than a third of the window.
    void fitColumns();
    // Narrows the widest columns until every column is in view, as far as a floor allows.
    void keepColumnsInView();
    // Widens the number column to the longest number shown.
    void keepNumbersWhole();
    void restoreState();
    void saveState() const;

    const Settings& settings_;
    BrowserLauncher& opener_;
    SurveyTableModel* model_;
    SurveyFilterProxy* proxy_;
    QFileSystemWatcher* watcher_;
    QTimer* changed_;
    bool columnsKept_ = false; // widths fitted once or restored: refresh keeps them
    bool team_ = false;
    // Counts the team listings asked for: only the last one's answer is shown.
    int teamListing_ = 0;
    TeamArchiveWorker* worker_;
};

} // namespace ds
