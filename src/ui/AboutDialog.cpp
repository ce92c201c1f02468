/*
 * Builds a dialog that shows the program version, a licence note and two paths, and opens those
 * paths on request. The constructor lays everything out once, calling addPlace() for each path
 * row. A click on a row's button hands the path to the BrowserLauncher as a local file address; a
 * failed start fills the red line under the rows, and a later successful one hides it. The
 * launcher is kept by reference, so it must outlive the dialog.
 */
#include "ui/AboutDialog.h"

#include "core/ProgramVersion.h"
#include "platform/browser/BrowserLauncher.h"
#include "ui/OperatorGuide.h"
#include "ui/ProgramIcon.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ds {

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Paths are shown as they are, never read as markup.
    label->setTextFormat(Qt::PlainText);
    // Lets the operator copy a path or the version out of the dialog.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

AboutDialog::AboutDialog(const QString& settingsFile, const QString& archiveFolder,
                         BrowserLauncher& browser, QWidget* parent)
    : QDialog(parent), browser_(browser) {
    setWindowTitle(QStringLiteral("About Depth Survey"));
    auto* layout = new QVBoxLayout(this);

    auto* head = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setPixmap(programIcon().pixmap(64, 64));
    head->addWidget(picture, 0, Qt::AlignTop);
    // The two literals are joined at compile time, so DS_PROGRAM_VERSION must be a string literal.
    auto* title = plainLabel(QStringLiteral("Depth Survey " DS_PROGRAM_VERSION), this);
    title->setObjectName(QStringLiteral("version"));
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    title->setFont(big);
    auto* words = new QVBoxLayout;
    words->addWidget(title);
    words->addWidget(plainLabel(QStringLiteral("Depth profile scans and reports for field ground "
                                               "surveys."),
                                this));
    auto* licence = plainLabel(
        QStringLiteral("Copyright 2026 Depth Survey developers. Not published under a licence: "
                       "all rights reserved."),
        this);
    licence->setObjectName(QStringLiteral("licence"));
    licence->setWordWrap(true);
    words->addWidget(licence);
    head->addLayout(words, 1);
    layout->addLayout(head);

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    addPlace(*grid, 0, QStringLiteral("Settings file:"), settingsFile,
             QStringLiteral("openSettingsFile"));
    addPlace(*grid, 1, QStringLiteral("Archive folder:"), archiveFolder,
             QStringLiteral("openArchiveFolder"));
    layout->addLayout(grid);

    // Created after the rows although their click handlers use it: those run on a click, which
    // cannot come before the constructor has returned.
    problem_ = plainLabel({}, this);
    problem_->setObjectName(QStringLiteral("problem"));
    problem_->setStyleSheet(QStringLiteral("color: red"));
    problem_->setWordWrap(true);
    problem_->hide();
    layout->addWidget(problem_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so the box reports it as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString AboutDialog::problem() const {
    return problem_->text();
}

void AboutDialog::addPlace(QGridLayout& grid, int row, const QString& caption, const QString& path,
                           const QString& buttonName) {
    grid.addWidget(plainLabel(caption, this), row, 0);
    auto* where = plainLabel(path, this);
    where->setObjectName(buttonName + QStringLiteral("Path"));
    where->setWordWrap(true);
    grid.addWidget(where, row, 1);
    auto* open = new QPushButton(QStringLiteral("Open"), this);
    open->setObjectName(buttonName);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // this one.
    open->setAutoDefault(false);
    // A settings file appears with the first save; until then there is nothing to open.
    if (!QFileInfo::exists(path)) {
        // Decided once, when the row is built: a file saved while the dialog is open does not
        // enable the button.
        open->setEnabled(false);
        open->setToolTip(QStringLiteral("Not there yet"));
    }
    // The path is captured by value, as the reference may be gone by the time of a click.
    connect(open, &QPushButton::clicked, this, [this, path] {
        if (browser_.open(localFileAddress(path))) {
            problem_->hide();
            return;
        }
        problem_->setText(QStringLiteral("Nothing could be started to open %1").arg(path));
        problem_->show();
    });
    grid.addWidget(open, row, 2);
}

} // namespace ds
