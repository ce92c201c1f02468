#include "ui/SurveysWindow.h"

#include "app/ArchivedReport.h"
#include "archive/ArchiveError.h"
#include "archive/SurveyArchive.h"
#include "core/CommandFailure.h"
#include "core/Settings.h"
#include "platform/browser/BrowserLauncher.h"
#include "ui/ArchivedFiguresWindow.h"
#include "ui/BusyWindowGuard.h"
#include "ui/SurveyTableModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

namespace ds {
namespace {

constexpr int Number = SurveyTableModel::Number;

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
    layout->addWidget(filter);

    model_ = new SurveyTableModel(this);
    proxy_ = new QSortFilterProxyModel(this);
    proxy_->setSourceModel(model_);
    proxy_->setFilterKeyColumn(-1); // any column
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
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

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));
    // Messages carry names, addresses and paths: shown as they are, never read as markup.
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    layout->addWidget(status);

    connect(filter, &QLineEdit::textChanged, proxy_, &QSortFilterProxyModel::setFilterFixedString);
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
    updateButtons();
}

SurveysWindow::~SurveysWindow() = default;

void SurveysWindow::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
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
        updateButtons();
        return;
    }
    // One reset: the proxy then sorts and filters once, by the column and text the operator
    // chose.
    model_->setSurveys(surveys);
    table->resizeColumnsToContents();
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
