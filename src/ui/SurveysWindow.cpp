/*
 * Lists the surveys of this laptop's archive or of the team archive in one table and acts on the
 * selected one. The flag team_ picks the route: the laptop's archive is read on the window's
 * thread, while server work goes to worker_ as a job that returns a closure for updating the
 * window. Rows enter model_, pass the filter in proxy_ and reach the table; actions read the
 * selection back as a number or a UUID. Opening, re-sending and showing figures go through
 * withSurvey, which supplies an open archive and, for a team survey that is not here yet, fetches
 * it first.
 */
#include "ui/SurveysWindow.h"

#include "app/ArchivedReport.h"
#include "archive/ArchiveError.h"
#include "archive/SurveyArchive.h"
#include "core/CommandFailure.h"
#include "core/Settings.h"
#include "platform/browser/BrowserLauncher.h"
#include "team/TeamConnection.h"
#include "team/TeamSurveys.h"
#include "ui/ArchivedFiguresWindow.h"
#include "ui/BusyWindowGuard.h"
#include "ui/SurveyFilterProxy.h"
#include "ui/SurveyMapExport.h"
#include "ui/SurveyTableModel.h"
#include "ui/TeamArchiveWorker.h"
#include "ui/WindowState.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace ds {
namespace {

// The column asked for a row's survey number: its Qt::UserRole key is the number itself, where its
// display text is a string.
constexpr int Number = SurveyTableModel::Number;
const QString kStateGeometry = QStringLiteral("surveys/geometry");
const QString kStateColumns = QStringLiteral("surveys/columns");

// An empty setting means the default folder for this process's environment. Listing, watching,
// exporting and acting on a survey all ask here, so they agree on one folder.
std::string archiveFolderOf(const Settings& settings) {
    return settings.archiveDir.empty() ? defaultArchiveDir(processEnvironment())
                                       : settings.archiveDir;
}

// A failure on the team archive's side as one line: its cause first.
std::string teamProblem(const std::exception& failure) {
    // Server failures have a wording of their own; any other gets the prefix, so one that says
    // "timed out" reads "team archive: timed out".
    if (const auto* server = dynamic_cast<const pg::Failure*>(&failure))
        return teamFailureLine(*server);
    return std::string("team archive: ") + failure.what();
}

} // namespace

SurveysWindow::SurveysWindow(const Settings& settings, BrowserLauncher& opener, QWidget* parent)
    : QWidget(parent, Qt::Window), settings_(settings), opener_(opener) {
    setWindowTitle(QStringLiteral("Surveys"));
    // Closing the form ends the program even while this window is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(980, 480);

    auto* layout = new QVBoxLayout(this);
    filter = new QLineEdit(this);
    filter->setObjectName(QStringLiteral("filter"));
    filter->setPlaceholderText(
        QStringLiteral("Filter by date, customer, surveyor, place, ranges or recipient"));
    filter->setClearButtonEnabled(true);
    // This laptop's surveys or the team's: two buttons of which one is down. Beside the
    // filter, the map export of what the filter lets through.
    auto* top = new QHBoxLayout;
    thisLaptopButton = new QPushButton(QStringLiteral("This laptop"), this);
    thisLaptopButton->setObjectName(QStringLiteral("thisLaptop"));
    teamButton = new QPushButton(QStringLiteral("Team"), this);
    teamButton->setObjectName(QStringLiteral("team"));
    auto* views = new QButtonGroup(this);
    for (QPushButton* b : {thisLaptopButton, teamButton}) {
        b->setCheckable(true);
        views->addButton(b);
        top->addWidget(b);
    }
    // Exclusive, so a click on the button that is down leaves it down; the click still reaches
    // showTeam, which then has nothing to load.
    views->setExclusive(true);
    top->addWidget(filter, 1);
    exportMapButton = new QPushButton(QStringLiteral("Export map\u2026"), this);
    exportMapButton->setObjectName(QStringLiteral("exportMap"));
    top->addWidget(exportMapButton);
    layout->addLayout(top);

    model_ = new SurveyTableModel(this);
    proxy_ = new SurveyFilterProxy(SurveyTableModel::SearchRole, this);
    proxy_->setSourceModel(model_);

    table = new QTableView(this);
    table->setObjectName(QStringLiteral("surveys"));
    // setModel gives the table a new selection model, so the selectionChanged connection below has
    // to come after it.
    table->setModel(proxy_);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSortingEnabled(true);
    // Highest number first until restoreState brings back a kept order. The call passes through
    // the proxy to the model, which applies the order to rows given later too.
    table->sortByColumn(Number, Qt::DescendingOrder);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    // Long names end in "…" within their column; the tooltip holds them whole.
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    layout->addWidget(table, 1);

    auto* buttons = new QHBoxLayout;
    // Each call appends to the row, so the order of the calls is the order on screen; the address
    // field is added between two of them to stand beside its button.
    auto button = [&](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    openReportButton = button(QStringLiteral("Open report"), "openReport");
    showFiguresButton = button(QStringLiteral("Show figures"), "showFigures");
    openFolderButton = button(QStringLiteral("Open folder"), "openFolder");
    resendButton = button(QStringLiteral("Re-send report"), "resend");
    resendTo = new QLineEdit(this);
    resendTo->setObjectName(QStringLiteral("resendTo"));
    resendTo->setPlaceholderText(QStringLiteral("to the survey's recipient, or type an address"));
    resendTo->setMinimumWidth(240);
    buttons->addWidget(resendTo, 1);
    deleteButton = button(QStringLiteral("Delete"), "delete");
    layout->addLayout(buttons);
    // A child of the window and destroyed with it: its destructor then waits up to 60 * 1000 ms
    // for a map still being written.
    mapExport = new SurveyMapExport(this);

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));
    // Messages carry names, addresses and paths: shown as they are, never read as markup.
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    layout->addWidget(status);

    // Slots run in the order they were connected: the proxy first drops rows, perhaps the selected
    // one, and updateButtons then asks what is still selected.
    connect(filter, &QLineEdit::textChanged, proxy_, &SurveyFilterProxy::setSearchText);
    connect(filter, &QLineEdit::textChanged, this, &SurveysWindow::updateButtons);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SurveysWindow::updateButtons);
    connect(table, &QTableView::doubleClicked, this, &SurveysWindow::openReport);

    connect(openReportButton, &QPushButton::clicked, this, &SurveysWindow::openReport);
    connect(showFiguresButton, &QPushButton::clicked, this, &SurveysWindow::showFigures);
    connect(openFolderButton, &QPushButton::clicked, this, &SurveysWindow::openFolder);
    connect(resendButton, &QPushButton::clicked, this, &SurveysWindow::resendReport);
    connect(resendTo, &QLineEdit::returnPressed, this, &SurveysWindow::resendReport);
    connect(deleteButton, &QPushButton::clicked, this, &SurveysWindow::deleteSurvey);
    connect(thisLaptopButton, &QPushButton::clicked, this, [this] { showTeam(false); });
    connect(teamButton, &QPushButton::clicked, this, [this] { showTeam(true); });
    worker_ = new TeamArchiveWorker(this);
    connect(exportMapButton, &QPushButton::clicked, this, &SurveysWindow::exportMap);
    connect(mapExport, &SurveyMapExport::started, this,
            [this](const QString& line) { showStatus(line, false); });
    connect(mapExport, &SurveyMapExport::finished, this,
            [this](const QString& line, bool failed) { showStatus(line, failed); });

    // Several changes in a row (a survey's files, then its row) make one refresh.
    changed_ = new QTimer(this);
    changed_->setSingleShot(true);
    // Starting a running timer begins its interval again, so the 200 ms count from the last
    // change: changes at 0, 150 and 300 ms give one refresh at 500 ms.
    changed_->setInterval(200);
    connect(changed_, &QTimer::timeout, this, [this] {
        // A survey fetched from the team archive changes this laptop's archive, not the team's.
        if (isVisible() && !team_)
            refresh();
    });
    watcher_ = new QFileSystemWatcher(this);
    // QTimer::start also comes with an interval as argument; the empty qOverload picks the one
    // without, which keeps the interval set above.
    connect(watcher_, &QFileSystemWatcher::directoryChanged, changed_, qOverload<>(&QTimer::start));
    connect(watcher_, &QFileSystemWatcher::fileChanged, changed_, qOverload<>(&QTimer::start));

    addShortcuts();
    restoreState();
    // After restoreState, because a kept header state also holds which columns were hidden, and
    // those may belong to the other view or to other settings.
    applyView();
    updateButtons();
}

SurveysWindow::~SurveysWindow() = default;

void SurveysWindow::addShortcuts() {
    // Not Qt::WindowShortcut: that would also take the keys of the figure windows opened from
    // here, and Esc there would close this window.
    const auto key = [this](const QKeySequence& keys, auto action,
                            Qt::ShortcutContext context = Qt::WidgetWithChildrenShortcut,
                            QWidget* on = nullptr) {
        // The shortcut's parent is also the widget its context is judged by: the table for keys
        // that must work there alone, else this window with its children.
        auto* shortcut = new QShortcut(keys, on ? on : this);
        shortcut->setContext(context);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    // Delete in the filter or the address deletes a character, not a survey.
    key(
        QKeySequence::Delete, [this] { deleteSurvey(); }, Qt::WidgetShortcut, table);
    // Qt tells the main Return key from the keypad's Enter, so both are bound. They belong to the
    // table alone, since Return in the address field re-sends the report.
    key(
        QKeySequence(Qt::Key_Return), [this] { openReport(); }, Qt::WidgetShortcut, table);
    key(
        QKeySequence(Qt::Key_Enter), [this] { openReport(); }, Qt::WidgetShortcut, table);
    key(QKeySequence(Qt::Key_F5), [this] { refresh(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_R), [this] { refresh(); });
    key(QKeySequence::Find, [this] {
        filter->setFocus(Qt::ShortcutFocusReason);
        filter->selectAll();
    });
    key(QKeySequence(Qt::Key_Escape), [this] { close(); });
}

// The timer passes over changes that come while the window is hidden, so each showing lists anew;
// in the team view that asks the server again.
void SurveysWindow::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}

// Closing a widget hides it, so the layout is kept at each close as well as at a plain hide.
void SurveysWindow::hideEvent(QHideEvent* event) {
    saveState();
    QWidget::hideEvent(event);
}

void SurveysWindow::restoreState() {
    if (const auto geometry = loadWindowState(kStateGeometry))
        restoreGeometry(*geometry);
    auto* header = table->horizontalHeader();
    // With no kept state, or one the header does not accept, columnsKept_ stays false and the
    // first listing that has surveys fits the widths.
    if (const auto columns = loadWindowState(kStateColumns);
        columns && header->restoreState(*columns)) {
        columnsKept_ = true;
        // The header remembers the order; the rows follow it.
        table->sortByColumn(header->sortIndicatorSection(), header->sortIndicatorOrder());
    }
}

void SurveysWindow::saveState() const {
    saveWindowState(kStateGeometry, saveGeometry());
    saveWindowState(kStateColumns, table->horizontalHeader()->saveState());
}

void SurveysWindow::watchArchive() {
    const QString folder = QString::fromStdString(archiveFolderOf(settings_));
    // The folder itself tells when the archive is made or its database replaced; surveys/ when
    // a survey is added or removed.
    QStringList wanted;
    // A path must exist to be watched. Before the first scan neither folder may be there; this
    // runs after each listing of the laptop's archive, so folders made since are then taken in.
    for (const QString& path : {folder, folder + QStringLiteral("/surveys")})
        if (QFileInfo(path).isDir())
            wanted.push_back(path);
    const QStringList watched = watcher_->directories();
    // Equal lists leave the watches alone. A folder deleted from disk drops out of the watcher's
    // own list, so once it is made again the lists differ and it is added anew.
    if (watched != wanted) {
        if (!watched.isEmpty())
            watcher_->removePaths(watched);
        if (!wanted.isEmpty())
            watcher_->addPaths(wanted);
    }
}

void SurveysWindow::fitColumns() {
    table->resizeColumnsToContents();
    // A first limit for any single column: 326 pixels in a window 980 wide, and never under 60 in
    // a narrow one. keepColumnsInView then makes the columns fit together.
    const int widest = std::max(60, width() / 3);
    auto* header = table->horizontalHeader();
    // A hidden column reports size 0, so it is never over the limit and keeps its own width.
    for (int column = 0; column < header->count(); ++column)
        if (header->sectionSize(column) > widest)
            header->resizeSection(column, widest);
    keepColumnsInView();
}

void SurveysWindow::keepNumbersWhole() {
    // Widths kept from fewer or smaller surveys, or from this laptop's view before the team's
    // numbers, would cut a survey's number short; no other column widens by itself.
    const QAbstractItemView* view = table; // the size hint is public there
    // The wider of the numbers and the title. Both listings call this after fitColumns, so the
    // number column wins over the shrinking done there; as it is only widened here, a larger width
    // set by the operator stays.
    const int needed =
        std::max(view->sizeHintForColumn(SurveyTableModel::Number),
                 table->horizontalHeader()->sectionSizeHint(SurveyTableModel::Number));
    if (table->columnWidth(SurveyTableModel::Number) < needed)
        table->setColumnWidth(SurveyTableModel::Number, needed);
}

void SurveysWindow::keepColumnsInView() {
    // Long texts in two or three columns would otherwise push the numbers and the recipient out
    // of view: the widest columns give way first, each down to a floor that keeps a few words.
    auto* header = table->horizontalHeader();
    const int room = table->viewport()->width();
    const int floor = fontMetrics().averageCharWidth() * 12;
    // The width all columns would take if none were wider than cap. It never falls as cap grows,
    // which is what lets the halving below work.
    const auto total = [header](int cap) {
        int sum = 0;
        for (int column = 0; column < header->count(); ++column)
            sum += std::min(header->sectionSize(column), cap);
        return sum;
    };
    int widest = 0;
    for (int column = 0; column < header->count(); ++column)
        widest = std::max(widest, header->sectionSize(column));
    // Nothing is narrowed when the columns fit as they are, or when even the widest is no wider
    // than the floor.
    if (total(widest) <= room || widest <= floor)
        return;
    // The largest cap that fits, found by halving.
    int fits = floor;
    // tooWide is always a cap that overflows, while fits is one that fits or the floor itself.
    // With columns of 50, 300 and 400, room for 500 and a floor of 84, the caps tried are 242
    // (534, too wide), 163 (376, fits) and so on until fits is 225: the columns become 50, 225 and
    // 225. If even the floor overflows, fits stays there and the table scrolls.
    int tooWide = widest;
    while (tooWide - fits > 1) {
        const int cap = (fits + tooWide) / 2;
        (total(cap) <= room ? fits : tooWide) = cap;
    }
    for (int column = 0; column < header->count(); ++column)
        if (header->sectionSize(column) > fits)
            header->resizeSection(column, fits);
}

void SurveysWindow::applyView() {
    // An empty teamArchive setting turns the team side off: both view buttons are hidden and the
    // window falls back to this laptop's surveys, even when team_ was set.
    const bool offered = !settings_.teamArchive.empty();
    if (!offered)
        team_ = false;
    thisLaptopButton->setVisible(offered);
    teamButton->setVisible(offered);
    // setChecked does not emit clicked, so putting the buttons in line with team_ does not call
    // showTeam again.
    thisLaptopButton->setChecked(!team_);
    teamButton->setChecked(team_);
    // Uploaded or waiting, and why: for this laptop's surveys, where there is a team archive to
    // upload to. Which laptop made a survey, and when it went up: for the team's.
    table->setColumnHidden(SurveyTableModel::TeamArchive, !offered || team_);
    table->setColumnHidden(SurveyTableModel::Laptop, !team_);
    table->setColumnHidden(SurveyTableModel::Uploaded, !team_);
    // The map is made from this laptop's archive; the team's surveys are already a layer in
    // the team database.
    exportMapButton->setEnabled(!team_);
}

void SurveysWindow::showTeam(bool team) {
    // A click on the view already shown loads nothing; applyView just puts buttons and columns
    // back in line with team_.
    if (team == team_) {
        applyView();
        return;
    }
    // Emptying the model below also drops the selection, so refresh finds no old number to select
    // again. The two views number their surveys separately, and the same number could be another
    // survey.
    team_ = team;
    // The other view's rows are never acted on, not even while the new ones load.
    model_->setSurveys({});
    status->clear();
    refresh();
}

void SurveysWindow::refresh() {
    applyView();
    if (team_) {
        refreshTeam();
        return;
    }
    // Read before the model is given new rows, because the reset clears the selection;
    // selectSurvey brings it back afterwards.
    const auto selected = selectedSurvey();
    std::vector<SurveySummary> surveys;
    try {
        // ExistingOnly keeps a mere look from making an archive. With none there, NoArchive leaves
        // the list empty and the code below goes on as for an archive without surveys.
        SurveyArchive archive(archiveFolderOf(settings_), ArchiveOpening::ExistingOnly);
        surveys = archive.list();
    } catch (const NoArchive&) {
        // Only a scan makes the archive; until then there is simply nothing to show.
    } catch (const std::exception& failure) {
        model_->setSurveys({});
        showStatus(QStringLiteral("The archive cannot be read: %1").arg(failure.what()), true);
        // Watched after a failure too, so a later change in the folder leads to another try.
        watchArchive();
        updateButtons();
        return;
    }
    // One reset: the model then sorts and the proxy filters once, by the column and text the
    // operator chose.
    model_->setSurveys(surveys);
    // Fitted to the first surveys shown; after that the widths are the operator's.
    if (!columnsKept_ && !surveys.empty()) {
        // Done after the rows are in, since the widths come from their contents; an empty listing
        // leaves the fitting to a later one.
        fitColumns();
        columnsKept_ = true;
    }
    keepNumbersWhole();
    watchArchive();
    if (selected)
        selectSurvey(*selected);
    // With surveys to show, the status is left as it is, so the outcome of an earlier action
    // outlives a refresh.
    if (surveys.empty())
        showStatus(QStringLiteral("No surveys archived yet in %1")
                       .arg(QString::fromStdString(archiveFolderOf(settings_))),
                   false);
    updateButtons();
}

// The text in done, when given, takes the place of the survey count once the rows are in, so a
// deletion can report its outcome after the loading message.
void SurveysWindow::refreshTeam(const QString& done) {
    // Marks this listing as the latest; a result with an older number is dropped. After two quick
    // refreshes numbered 4 and 5, the result of 4 finds teamListing_ at 5 and does nothing, so
    // slow old rows never replace newer ones.
    const int listing = ++teamListing_;
    showStatus(QStringLiteral("Loading the team archive\u2026"), false);
    // The job works on its own copy of the settings and touches no widget. Whatever needs the
    // window belongs in the closure it returns.
    worker_->run([this, listing, done, settings = settings_]() -> TeamArchiveWorker::Then {
        std::string problem;
        try {
            pg::Connection server(teamConnectionSettings(settings));
            // The rows are made here too, each as it arrives: for a long listing that is most of
            // the work, and the window's thread only swaps them in.
            auto rows = std::make_shared<SurveyTableModel::Rows>();
            forEachTeamSurvey(
                server,
                [&rows](const TeamSurvey& survey) {
                    rows->push_back(SurveyTableModel::teamRow(survey));
                },
                TeamListing::WithoutPosition);
            // The shared pointer keeps the rows alive after the job has ended, and copying the
            // closure copies no rows.
            return [this, listing, done, rows] {
                if (listing != teamListing_ || !team_)
                    return;
                const auto selected = selectedSurvey();
                // Counted before the move below, after which the vector no longer tells how many
                // rows there were.
                const auto count = static_cast<qlonglong>(rows->size());
                model_->setRows(std::move(*rows));
                if (!columnsKept_ && count > 0) {
                    fitColumns();
                    columnsKept_ = true;
                }
                keepNumbersWhole();
                if (selected)
                    selectSurvey(*selected);
                showStatus(!done.isEmpty() ? done
                           : count == 0    ? QStringLiteral("The team archive holds no surveys yet")
                           : count == 1
                               ? QStringLiteral("1 survey in the team archive")
                               : QStringLiteral("%1 surveys in the team archive").arg(count),
                           false);
                updateButtons();
            };
        } catch (const std::exception& failure) {
            // Turned into text here, because the exception is gone by the time the closure shows
            // it.
            problem = teamProblem(failure);
        }
        return [this, listing, problem] {
            if (listing != teamListing_ || !team_)
                return;
            // A failed listing empties the table, so no action can start from rows that may be out
            // of date.
            model_->setRows({});
            showStatus(QString::fromStdString(problem), true);
            updateButtons();
        };
    });
}

// The number is the archive's id in the laptop's view but the server's in the team view, so there
// it must not be used to look a survey up in this laptop's archive.
std::optional<std::int64_t> SurveysWindow::selectedSurvey() const {
    const auto rows = table->selectionModel()->selectedRows(Number);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.front().data(Qt::UserRole).toLongLong();
}

// Looks through the rows that pass the filter. A survey that was deleted or is filtered out is not
// found, and the selection is then cleared rather than left on another row.
void SurveysWindow::selectSurvey(std::int64_t id) {
    for (int row = 0; row < proxy_->rowCount(); ++row)
        if (proxy_->index(row, Number).data(Qt::UserRole).toLongLong() == id) {
            table->selectRow(row);
            return;
        }
    table->clearSelection();
}

// Taken from the proxy, so the ids are the filtered ones in the order on screen; the map export
// passes them on in that order.
std::vector<std::int64_t> SurveysWindow::shownSurveys() const {
    std::vector<std::int64_t> ids;
    ids.reserve(static_cast<std::size_t>(proxy_->rowCount()));
    for (int row = 0; row < proxy_->rowCount(); ++row)
        ids.push_back(proxy_->index(row, Number).data(Qt::UserRole).toLongLong());
    return ids;
}

void SurveysWindow::exportMap() {
    if (team_) {
        showStatus(QStringLiteral("Export map works on this laptop's surveys; the team's are a "
                                  "map layer in the team database"),
                   true);
        return;
    }
    // The list is fixed before the dialog opens, so a refresh behind the open dialog does not
    // change which surveys are exported.
    auto ids = shownSurveys();
    if (ids.empty()) {
        showStatus(QStringLiteral("No surveys shown: nothing to put on a map"), true);
        return;
    }
    mapExport->chooseFileAndExport(
        {QString::fromStdString(archiveFolderOf(settings_)), std::move(ids)});
}

// Resetting the model drops the selection without a selectionChanged signal, so each listing calls
// this itself. The export button is not among these: it depends on the view and is set in
// applyView.
void SurveysWindow::updateButtons() {
    const bool any = selectedSurvey().has_value();
    for (QPushButton* b :
         {openReportButton, showFiguresButton, openFolderButton, resendButton, deleteButton})
        b->setEnabled(any);
}

void SurveysWindow::showStatus(const QString& text, bool failure) {
    status->setText(text);
    status->setStyleSheet(failure ? QStringLiteral("QLabel { color: #b00000; }") : QString());
}

// An action reports failure by throwing: the exception ends as a red status line here or in
// withTeamSurvey. The archive lives no longer than the call, so an action must not keep the
// reference. For a team survey still to be fetched, the action runs after this method has
// returned.
void SurveysWindow::withSurvey(const std::function<void(SurveyArchive&, std::int64_t)>& action) {
    if (team_) {
        withTeamSurvey(action);
        return;
    }
    const auto id = selectedSurvey();
    if (!id) {
        showStatus(QStringLiteral("Select a survey first"), true);
        return;
    }
    try {
        SurveyArchive archive(archiveFolderOf(settings_), ArchiveOpening::ExistingOnly);
        archive.get(*id); // deleted by another program meanwhile?
        action(archive, *id);
    } catch (const std::exception& failure) {
        showStatus(QString::fromStdString(failure.what()), true);
    }
}

// The UUID is what a survey keeps in both archives, whatever its number in each. Empty when no row
// is selected.
QString SurveysWindow::selectedUuid() const {
    const auto rows = table->selectionModel()->selectedRows(Number);
    return rows.isEmpty() ? QString() : rows.front().data(SurveyTableModel::UuidRole).toString();
}

// Runs the action on this laptop's copy of the selected team survey: at once when the copy is
// here, else after a job has fetched it and a closure has looked it up again.
void SurveysWindow::withTeamSurvey(
    const std::function<void(SurveyArchive&, std::int64_t)>& action) {
    const auto number = selectedSurvey();
    const std::string uuid = selectedUuid().toStdString();
    if (!number || uuid.empty()) {
        showStatus(QStringLiteral("Select a survey first"), true);
        return;
    }
    const std::string folder = archiveFolderOf(settings_);
    // A team survey this laptop made or fetched before is here already: no server needed.
    try {
        SurveyArchive archive(folder, ArchiveOpening::ExistingOnly);
        // The action gets the local id, not the team's number: team survey 120 may be survey 7
        // here, and the action's messages then say 7.
        if (const auto id = archive.findUuid(uuid)) {
            action(archive, *id);
            return;
        }
    } catch (const NoArchive&) {
        // The fetch makes it.
    } catch (const std::exception& failure) {
        showStatus(QString::fromStdString(failure.what()), true);
        return;
    }
    showStatus(QStringLiteral("Fetching team survey %1 from the team archive\u2026").arg(*number),
               false);
    // The action is copied into the job, since the reference passed in may be gone when the job
    // runs. The folder is copied too, so fetching and looking up use the same archive.
    worker_->run([this, action, folder, uuid, settings = settings_]() -> TeamArchiveWorker::Then {
        std::string problem;
        try {
            pg::Connection server(teamConnectionSettings(settings));
            // Opened without ExistingOnly, so the first survey fetched can make the archive.
            SurveyArchive archive(folder);
            fetchTeamSurvey(server, archive, {uuid, 0});
        } catch (const pg::Failure& failure) {
            // Only server failures get the team's wording. Others here may come from this laptop's
            // archive, and teamProblem would put "team archive: " before them.
            problem = teamFailureLine(failure);
        } catch (const std::exception& failure) {
            problem = failure.what();
        }
        // Acts on the UUID taken at the start, not on the present selection, which may have moved
        // or changed view during the fetch.
        return [this, action, folder, uuid, problem] {
            if (!problem.empty()) {
                showStatus(QString::fromStdString(problem), true);
                return;
            }
            try {
                SurveyArchive archive(folder, ArchiveOpening::ExistingOnly);
                const auto id = archive.findUuid(uuid);
                if (!id)
                    throw CommandFailure("Survey " + uuid +
                                         " was fetched but is no longer in this laptop's archive");
                action(archive, *id);
            } catch (const std::exception& failure) {
                showStatus(QString::fromStdString(failure.what()), true);
            }
        };
    });
}

void SurveysWindow::openReport() {
    withSurvey([this](SurveyArchive& archive, std::int64_t id) {
        const auto pdf = archive.surveyFolder(id) / "profile.pdf";
        // Checked before the viewer is started, so a missing report is named as the cause.
        if (!std::filesystem::is_regular_file(pdf))
            throw CommandFailure("Survey " + std::to_string(id) + " has no profile.pdf");
        if (!opener_.open(pdf.string()))
            throw CommandFailure("No PDF viewer could be started (xdg-open is missing)");
        showStatus(QStringLiteral("Opened the report of survey %1").arg(id), false);
    });
}

void SurveysWindow::openFolder() {
    withSurvey([this](SurveyArchive& archive, std::int64_t id) {
        if (!opener_.open(archive.surveyFolder(id).string()))
            throw CommandFailure("No file manager could be started (xdg-open is missing)");
        showStatus(QStringLiteral("Opened the folder of survey %1").arg(id), false);
    });
}

void SurveysWindow::showFigures() {
    withSurvey([this](SurveyArchive& archive, std::int64_t id) {
        // The figures window gets the folder's path rather than the archive, which is closed once
        // the action returns. This window is its parent and destroys it along with itself.
        auto* window = new ArchivedFiguresWindow(QStringLiteral("Survey %1 — figures").arg(id),
                                                 archive.surveyFolder(id), this);
        window->show();
    });
}

void SurveysWindow::resendReport() {
    withSurvey([this](SurveyArchive& archive, std::int64_t id) {
        // Lives until the action returns or throws, so it spans the whole sending, which runs on
        // the window's thread with keepAlive as its callback.
        BusyWindowGuard busy;
        const auto to = resendTo->text().toStdString();
        resendArchivedReport(archive, id, to, settings_, &BusyWindowGuard::keepAlive);
        // An empty address field means the survey's own recipient, so the record is read to name
        // that recipient in the message.
        const auto survey = archive.get(id);
        showStatus(QStringLiteral("Report of survey %1 sent to %2")
                       .arg(id)
                       .arg(QString::fromStdString(to.empty() ? survey.recipient : to)),
                   false);
    });
}

// Deletes on the server by UUID and needs no copy here, so unlike the other actions it does not go
// through withSurvey.
void SurveysWindow::deleteFromTeam() {
    const auto number = selectedSurvey();
    const std::string uuid = selectedUuid().toStdString();
    if (!number || uuid.empty()) {
        showStatus(QStringLiteral("Select a survey first"), true);
        return;
    }
    // A number was found above, so a row is selected and front() has something to return.
    const auto row = table->selectionModel()->selectedRows(SurveyTableModel::Customer).front();
    QMessageBox question(
        QMessageBox::Question, QStringLiteral("Delete survey"),
        QStringLiteral("Delete team survey %1 (%2, %3) from the team archive, for every laptop? "
                       "The copies already on laptops stay there. This cannot be undone.")
            .arg(*number)
            .arg(row.data().toString(),
                 row.siblingAtColumn(SurveyTableModel::Date).data(Qt::ToolTipRole).toString()),
        QMessageBox::Yes | QMessageBox::No, this);
    question.setDefaultButton(QMessageBox::No);
    question.setTextFormat(Qt::PlainText);
    // exec runs an event loop in which a refresh may change the selection. Number and UUID were
    // read before it, so what is deleted is the survey the question named.
    if (question.exec() != QMessageBox::Yes)
        return;
    showStatus(QStringLiteral("Deleting team survey %1\u2026").arg(*number), false);
    worker_->run([this, number, uuid, settings = settings_]() -> TeamArchiveWorker::Then {
        std::string problem;
        try {
            pg::Connection server(teamConnectionSettings(settings));
            ds::deleteTeamSurvey(server, {uuid, 0});
        } catch (const std::exception& failure) {
            problem = teamProblem(failure);
        }
        return [this, number, problem] {
            if (!problem.empty()) {
                showStatus(QString::fromStdString(problem), true);
                return;
            }
            // The outcome goes along as done, because the listing's own messages would replace a
            // line set here. In the laptop's view nothing is shown; a switch back to the team's
            // lists anew.
            if (team_)
                refreshTeam(
                    QStringLiteral("Team survey %1 deleted from the team archive").arg(*number));
        };
    });
}

void SurveysWindow::deleteSurvey() {
    // Decided before withSurvey, which in the team view would hand over this laptop's copy,
    // fetching it if need be, and so delete the wrong one.
    if (team_) {
        deleteFromTeam();
        return;
    }
    withSurvey([this](SurveyArchive& archive, std::int64_t id) {
        const auto survey = archive.get(id);
        QMessageBox question(
            QMessageBox::Question, QStringLiteral("Delete survey"),
            QStringLiteral("Delete survey %1 (%2, %3) with its report and figures? This cannot "
                           "be undone.")
                .arg(id)
                .arg(QString::fromStdString(survey.customer), QString::fromStdString(survey.time)),
            QMessageBox::Yes | QMessageBox::No, this);
        question.setDefaultButton(QMessageBox::No);
        // The name is shown as it was typed: read as markup, a name could hide which survey
        // goes.
        question.setTextFormat(Qt::PlainText);
        if (question.exec() != QMessageBox::Yes)
            return;
        archive.remove(id);
        // Before the message, since refresh writes its own when the last survey is gone. The
        // deleted id is no longer found there, so the selection is cleared and the buttons go off.
        refresh();
        showStatus(settings_.teamArchive.empty()
                       ? QStringLiteral("Survey %1 deleted").arg(id)
                       : QStringLiteral("Survey %1 deleted from this laptop; the team archive "
                                        "keeps its copy")
                             .arg(id),
                   false);
    });
}

} // namespace ds
