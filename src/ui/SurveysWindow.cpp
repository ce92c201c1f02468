#include "ui/SurveysWindow.h"

#include "app/ArchivedReport.h"
#include "archive/ArchiveError.h"
#include "archive/SurveyArchive.h"
#include "core/CommandFailure.h"
#include "core/Settings.h"
#include "platform/browser/BrowserLauncher.h"
#include "ui/ArchivedFiguresWindow.h"
#include "ui/BusyWindowGuard.h"
#include "ui/SurveyFilterProxy.h"
#include "ui/SurveyMapExport.h"
#include "ui/SurveyTableModel.h"
#include "ui/WindowState.h"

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

constexpr int Number = SurveyTableModel::Number;
const QString kStateGeometry = QStringLiteral("surveys/geometry");
const QString kStateColumns = QStringLiteral("surveys/columns");

std::string archiveFolderOf(const Settings& settings) {
    return settings.archiveDir.empty() ? defaultArchiveDir(processEnvironment())
                                       : settings.archiveDir;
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
    // Beside the filter: it exports what the filter lets through.
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(filter, 1);
    exportMapButton = new QPushButton(QStringLiteral("Export map\u2026"), this);
    exportMapButton->setObjectName(QStringLiteral("exportMap"));
    filterRow->addWidget(exportMapButton);
    layout->addLayout(filterRow);

    model_ = new SurveyTableModel(this);
    proxy_ = new SurveyFilterProxy(SurveyTableModel::SearchRole, this);
    proxy_->setSourceModel(model_);
    proxy_->setSortRole(Qt::UserRole);

    table = new QTableView(this);
    table->setObjectName(QStringLiteral("surveys"));
    table->setModel(proxy_);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSortingEnabled(true);
    table->sortByColumn(Number, Qt::DescendingOrder);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    // Uploaded or waiting, and why: only where there is a team archive to upload to.
    table->setColumnHidden(SurveyTableModel::TeamArchive, settings_.teamArchive.empty());
    // Long names end in "…" within their column; the tooltip holds them whole.
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    layout->addWidget(table, 1);

    auto* buttons = new QHBoxLayout;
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
    mapExport = new SurveyMapExport(this);

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));
    // Messages carry names, addresses and paths: shown as they are, never read as markup.
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    layout->addWidget(status);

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
    connect(exportMapButton, &QPushButton::clicked, this, &SurveysWindow::exportMap);
    connect(mapExport, &SurveyMapExport::started, this,
            [this](const QString& line) { showStatus(line, false); });
    connect(mapExport, &SurveyMapExport::finished, this,
            [this](const QString& line, bool failed) { showStatus(line, failed); });

    // Several changes in a row (a survey's files, then its row) make one refresh.
    changed_ = new QTimer(this);
    changed_->setSingleShot(true);
    changed_->setInterval(200);
    connect(changed_, &QTimer::timeout, this, [this] {
        if (isVisible())
            refresh();
    });
    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, changed_, qOverload<>(&QTimer::start));
    connect(watcher_, &QFileSystemWatcher::fileChanged, changed_, qOverload<>(&QTimer::start));

    addShortcuts();
    restoreState();
    updateButtons();
}

SurveysWindow::~SurveysWindow() = default;

void SurveysWindow::addShortcuts() {
    // Not Qt::WindowShortcut: that would also take the keys of the figure windows opened from
    // here, and Esc there would close this window.
    const auto key = [this](const QKeySequence& keys, auto action,
                            Qt::ShortcutContext context = Qt::WidgetWithChildrenShortcut,
                            QWidget* on = nullptr) {
        auto* shortcut = new QShortcut(keys, on ? on : this);
        shortcut->setContext(context);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    // Delete in the filter or the address deletes a character, not a survey.
    key(
        QKeySequence::Delete, [this] { deleteSurvey(); }, Qt::WidgetShortcut, table);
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

void SurveysWindow::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}

void SurveysWindow::hideEvent(QHideEvent* event) {
    saveState();
    QWidget::hideEvent(event);
}

void SurveysWindow::restoreState() {
    if (const auto geometry = loadWindowState(kStateGeometry))
        restoreGeometry(*geometry);
    auto* header = table->horizontalHeader();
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
    for (const QString& path : {folder, folder + QStringLiteral("/surveys")})
        if (QFileInfo(path).isDir())
            wanted.push_back(path);
    const QStringList watched = watcher_->directories();
    if (watched != wanted) {
        if (!watched.isEmpty())
            watcher_->removePaths(watched);
        if (!wanted.isEmpty())
            watcher_->addPaths(wanted);
    }
}

void SurveysWindow::fitColumns() {
    table->resizeColumnsToContents();
    const int widest = std::max(60, width() / 3);
    auto* header = table->horizontalHeader();
    for (int column = 0; column < header->count(); ++column)
        if (header->sectionSize(column) > widest)
            header->resizeSection(column, widest);
}

void SurveysWindow::refresh() {
    const auto selected = selectedSurvey();
    std::vector<SurveySummary> surveys;
    try {
        SurveyArchive archive(archiveFolderOf(settings_), ArchiveOpening::ExistingOnly);
        surveys = archive.list();
    } catch (const NoArchive&) {
        // Only a scan makes the archive; until then there is simply nothing to show.
    } catch (const std::exception& failure) {
        model_->setSurveys({});
        showStatus(QStringLiteral("The archive cannot be read: %1").arg(failure.what()), true);
        watchArchive();
        updateButtons();
        return;
    }
    // One reset: the proxy then sorts and filters once, by the column and text the operator
    // chose.
    model_->setSurveys(surveys);
    // Fitted to the first surveys shown; after that the widths are the operator's.
    if (!columnsKept_ && !surveys.empty()) {
        fitColumns();
        columnsKept_ = true;
    }
    watchArchive();
    if (selected)
        selectSurvey(*selected);
    if (surveys.empty())
        showStatus(QStringLiteral("No surveys archived yet in %1")
                       .arg(QString::fromStdString(archiveFolderOf(settings_))),
                   false);
    updateButtons();
}

std::optional<std::int64_t> SurveysWindow::selectedSurvey() const {
    const auto rows = table->selectionModel()->selectedRows(Number);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.front().data(Qt::UserRole).toLongLong();
}

void SurveysWindow::selectSurvey(std::int64_t id) {
    for (int row = 0; row < proxy_->rowCount(); ++row)
        if (proxy_->index(row, Number).data(Qt::UserRole).toLongLong() == id) {
            table->selectRow(row);
            return;
        }
    table->clearSelection();
}

std::vector<std::int64_t> SurveysWindow::shownSurveys() const {
    std::vector<std::int64_t> ids;
    ids.reserve(static_cast<std::size_t>(proxy_->rowCount()));
    for (int row = 0; row < proxy_->rowCount(); ++row)
        ids.push_back(proxy_->index(row, Number).data(Qt::UserRole).toLongLong());
    return ids;
}

void SurveysWindow::exportMap() {
    auto ids = shownSurveys();
    if (ids.empty()) {
        showStatus(QStringLiteral("No surveys shown: nothing to put on a map"), true);
        return;
    }
    mapExport->chooseFileAndExport(
        {QString::fromStdString(archiveFolderOf(settings_)), std::move(ids)});
}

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

void SurveysWindow::withSurvey(const std::function<void(SurveyArchive&, std::int64_t)>& action) {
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

void SurveysWindow::openReport() {
    withSurvey([this](SurveyArchive& archive, std::int64_t id) {
        const auto pdf = archive.surveyFolder(id) / "profile.pdf";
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
        auto* window = new ArchivedFiguresWindow(QStringLiteral("Survey %1 — figures").arg(id),
                                                 archive.surveyFolder(id), this);
        window->show();
    });
}

void SurveysWindow::resendReport() {
    withSurvey([this](SurveyArchive& archive, std::int64_t id) {
        BusyWindowGuard busy;
        const auto to = resendTo->text().toStdString();
        resendArchivedReport(archive, id, to, settings_, &BusyWindowGuard::keepAlive);
        const auto survey = archive.get(id);
        showStatus(QStringLiteral("Report of survey %1 sent to %2")
                       .arg(id)
                       .arg(QString::fromStdString(to.empty() ? survey.recipient : to)),
                   false);
    });
}

void SurveysWindow::deleteSurvey() {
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
