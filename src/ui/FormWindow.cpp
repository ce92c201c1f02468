#include "ui/FormWindow.h"

#include "core/CommandAbandoned.h"
#include "core/CommandFailure.h"
#include "ui/FailureColours.h"
#include "ui/FormKeys.h"
#include "ui/ProgramIcon.h"
#include "ui/StatusLabel.h"
#include "ui/TextAreaListing.h"
#include "ui/X11Colours.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>

namespace ds {
namespace {

const char* const kInitialStatus = "For any error message-see here";
const char* const kLabelBackground = "dark green";
// One line: a second would not fit above the listing without the window growing.
constexpr int kStatusLines = 1;
constexpr int kFormWidth = 900;
constexpr int kFormHeight = 600;
constexpr int kListingLines = 15;
// What the listing keeps when fonts with tall lines would make the form higher than
// kFormHeight; only fonts taller still make the window grow.
constexpr int kListingFewestLines = 5;

// The listing's height for a number of its lines, frame included.
int listingHeight(const QPlainTextEdit& listing, int lines) {
    return QFontMetrics(listing.font()).lineSpacing() * lines + 2 * listing.frameWidth() + 8;
}

// The form's colour names are X11's; a name outside the table still looks like a failure.
QString colourName(const std::string& name) {
    return QString::fromStdString(x11Colour(name).value_or(*x11Colour("red")));
}

QString lightGreen() {
    return colourName("light green");
}

QFont statusFont() {
    QFont font(QStringLiteral("Helvetica"), 20, QFont::Bold, true);
    return font;
}

// The font goes into the style sheet too: a style sheet's font wins over setFont(), and the
// label must be measured with the font it is drawn in. The right padding keeps the italic
// overhang of the last letter inside the label.
QString statusStyle(const std::string& background) {
    return QStringLiteral("QLabel { color: %1; background-color: %2; "
                          "font-family: Helvetica; font-size: 20pt; font-weight: bold; "
                          "font-style: italic; padding: 0px 8px 0px 2px; }")
        .arg(lightGreen(), colourName(background));
}

} // namespace

FormWindow::FormWindow(Commands commands, QWidget* parent)
    : QWidget(parent), commands_(std::move(commands)) {
    setWindowTitle(QStringLiteral("Survey Form"));
    resize(kFormWidth, kFormHeight);
    setObjectName(QStringLiteral("surveyForm"));
    setStyleSheet(QStringLiteral("QWidget#surveyForm { background-color: %1; }").arg(lightGreen()));

    auto* grid = new QGridLayout(this);
    // The window grows rather than cut off the listing when a message wraps onto a second line.
    grid->setSizeConstraint(QLayout::SetMinimumSize);

    // Creation order matters: the focus chain, and so Tab, follows it.
    auto caption = [&](const QString& text, int row, int column) {
        auto* label = new QLabel(text, this);
        label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; }").arg(lightGreen()));
        grid->addWidget(label, row, column);
        return label;
    };
    heading = caption(QStringLiteral("Input"), 0, 1);
    const QString captions[] = {QStringLiteral("Customer Name"), QStringLiteral("Surveyor Name"),
                                QStringLiteral("Depth Range"),   QStringLiteral("Sensor Range"),
                                QStringLiteral("Latitude"),      QStringLiteral("Longitude"),
                                QStringLiteral("Email id"),      QStringLiteral("Location Name")};
    for (int i = 0; i < 8; ++i)
        caption(captions[i], i + 1, 0);

    error = new StatusLabel(QLatin1String(kInitialStatus), QLatin1String(kInitialStatus),
                            kStatusLines, this);
    error->setObjectName(QStringLiteral("error"));
    error->setFont(statusFont());
    error->setStyleSheet(statusStyle(kLabelBackground));
    // Column 0 is as wide as the first text, as ever. A longer message runs on under the empty
    // cells to its right, within the grid's columns, and is elided where they end: a message
    // never makes the window larger.
    error->ensurePolished();
    grid->setColumnMinimumWidth(0, error->sizeHint().width());
    grid->addWidget(error, 15, 0, 1, 4);

    QLineEdit** entries[] = {&name_field,    &course_field,     &sem_field,      &maX_field,
                             &form_no_field, &contact_no_field, &email_id_field, &address_field};
    const char* names[] = {"name_field",    "course_field",     "sem_field",      "maX_field",
                           "form_no_field", "contact_no_field", "email_id_field", "address_field"};
    for (int i = 0; i < 8; ++i) {
        auto* entry = new QLineEdit(this);
        entry->setObjectName(QLatin1String(names[i]));
        // The entry's default width plus 100 pixels of inner space on each side.
        entry->setMinimumWidth(entry->sizeHint().width() + 200);
        grid->addWidget(entry, i + 1, 1);
        *entries[i] = entry;
    }
    connect(name_field, &QLineEdit::returnPressed, this, &FormWindow::focus1);
    connect(course_field, &QLineEdit::returnPressed, this, &FormWindow::focus2);
    connect(sem_field, &QLineEdit::returnPressed, this, &FormWindow::focus3);
    connect(maX_field, &QLineEdit::returnPressed, this, &FormWindow::focus7);
    connect(form_no_field, &QLineEdit::returnPressed, this, &FormWindow::focus4);
    connect(contact_no_field, &QLineEdit::returnPressed, this, &FormWindow::focus5);
    connect(email_id_field, &QLineEdit::returnPressed, this, &FormWindow::focus6);

    gp_field = new QPlainTextEdit(this);
    gp_field->setObjectName(QStringLiteral("gp_field"));
    gp_field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    gp_field->setWordWrapMode(QTextOption::WordWrap);
    gp_field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    {
        const QFontMetrics metrics(gp_field->font());
        const int frame = 2 * gp_field->frameWidth() + 8;
        gp_field->setMinimumWidth(metrics.horizontalAdvance(QLatin1Char('0')) * 30 + frame +
                                  gp_field->verticalScrollBar()->sizeHint().width());
        gp_field->setFixedHeight(listingHeight(*gp_field, kListingLines));
    }
    grid->addWidget(gp_field, 17, 1, 1, 3);
    listing_ = std::make_unique<TextAreaListing>(*gp_field);

    auto button = [&](const QString& text, const char* name, int row, int column) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // A click leaves the focus where it was (the empty-form scan relies on it); Tab still
        // reaches the buttons.
        b->setFocusPolicy(Qt::TabFocus);
        // The focus frame is drawn inside the button's own box, so the grid does not move.
        b->setStyleSheet(QStringLiteral("QPushButton { color: black; background-color: red; "
                                        "border: 1px solid black; padding: 3px; } "
                                        "QPushButton:focus { border: 3px dotted black; "
                                        "padding: 1px; }"));
        const QFontMetrics metrics(b->font());
        b->setFixedWidth(metrics.horizontalAdvance(QLatin1Char('0')) * 15 + 12);
        grid->addWidget(b, row, column);
        return b;
    };
    clear1 = button(QStringLiteral("Clear       "), "clear1", 9, 1);
    scan = button(QStringLiteral("Profile Scan"), "scan", 9, 2);
    email = button(QStringLiteral("Send Report "), "email", 12, 1);
    geo = button(QStringLiteral("Geo-Location "), "geo", 12, 2);
    connect(clear1, &QPushButton::clicked, this, [this] { clear(); });
    connect(scan, &QPushButton::clicked, this, [this] { runCommand(commands_.scanForMaps); });
    connect(email, &QPushButton::clicked, this, [this] { runCommand(commands_.emailReport); });
    connect(geo, &QPushButton::clicked, this, [this] { runCommand(commands_.geoPoint); });
    // Entries, listing, buttons: Tab goes in that order, and out of the listing with Ctrl+Tab.
    clickOnEnter({clear1, scan, email, geo});
    leaveOnCtrlTab(*gp_field);

    // No row or column grows with the window: the spare room goes past the last row and column.
    grid->setRowStretch(18, 1);
    grid->setColumnStretch(4, 1);
    fitListingToFormHeight();

    auto* settingsShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+,")), this);
    connect(settingsShortcut, &QShortcut::activated, this,
            [this] { runCommand(commands_.openSettings); });
    auto* surveysShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+H")), this);
    connect(surveysShortcut, &QShortcut::activated, this,
            [this] { runCommand(commands_.openSurveys); });

    auto* gnssShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+G")), this);
    connect(gnssShortcut, &QShortcut::activated, this,
            [this] { runCommand(commands_.positionFromGnss); });

    // Built once and only popped up: the grid of the form stays as it is.
    backgroundMenu_ = new QMenu(this);

    // The shortcut after a tab is only shown: the window's own shortcuts do the work.
    auto* surveys = backgroundMenu_->addAction(QStringLiteral("Surveys\u2026\tCtrl+H"));
    connect(surveys, &QAction::triggered, this, [this] { runCommand(commands_.openSurveys); });
    auto* settings = backgroundMenu_->addAction(QStringLiteral("Settings\u2026\tCtrl+,"));
    connect(settings, &QAction::triggered, this, [this] { runCommand(commands_.openSettings); });
    auto* gnss = backgroundMenu_->addAction(QStringLiteral("Position from GNSS\tCtrl+G"));
    connect(gnss, &QAction::triggered, this, [this] { runCommand(commands_.positionFromGnss); });
    addHelpItems();
}

void FormWindow::addHelpItems() {
    setWindowIcon(programIcon());
    auto* helpShortcut = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(helpShortcut, &QShortcut::activated, this, [this] { runCommand(commands_.showHelp); });
    backgroundMenu_->addSeparator();
    auto* help = backgroundMenu_->addAction(QStringLiteral("Help\tF1"));
    connect(help, &QAction::triggered, this, [this] { runCommand(commands_.showHelp); });
    auto* about = backgroundMenu_->addAction(QStringLiteral("About Depth Survey"));
    connect(about, &QAction::triggered, this, [this] { runCommand(commands_.showAbout); });
}

void FormWindow::fitListingToFormHeight() {
    // Measured with the fonts and style the widgets are drawn with.
    ensurePolished();
    layout()->invalidate();
    const int excess = layout()->totalMinimumSize().height() - kFormHeight;
    if (excess <= 0)
        return;
    gp_field->setFixedHeight(std::max(gp_field->maximumHeight() - excess,
                                      listingHeight(*gp_field, kListingFewestLines)));
}

void FormWindow::contextMenuEvent(QContextMenuEvent* event) {
    // Entries and the listing keep their own menus; only the background and captions get here.
    backgroundMenu_->popup(event->globalPos());
    event->accept();
}

FormEntries FormWindow::entries() const {
    return {name_field->text().toStdString(),     course_field->text().toStdString(),
            sem_field->text().toStdString(),      maX_field->text().toStdString(),
            form_no_field->text().toStdString(),  contact_no_field->text().toStdString(),
            email_id_field->text().toStdString(), address_field->text().toStdString()};
}

void FormWindow::focusCustomerName() {
    name_field->setFocus(Qt::OtherFocusReason);
}

void FormWindow::showStatus(const std::string& text, FailureKind kind) {
    inProgress_ = false;
    setStatus(QString::fromStdString(text), failureBackground(kind));
}

void FormWindow::setStatus(const QString& text, const std::string& background) {
    if (background != background_ || error->styleSheet().isEmpty()) {
        error->setFont(statusFont());
        error->setStyleSheet(statusStyle(background));
        background_ = background;
    }
    error->setMessage(text);
}

void FormWindow::showProgress(const std::string& text) {
    if (!inProgress_) {
        messageBefore_ = error->text();
        backgroundBefore_ = background_;
        inProgress_ = true;
    }
    setStatus(QString::fromStdString(text), kLabelBackground);
    // The command holds the one thread: paint now, not when it returns.
    error->repaint();
}

void FormWindow::endProgress() {
    if (!inProgress_)
        return;
    inProgress_ = false;
    setStatus(messageBefore_, backgroundBefore_);
    error->repaint();
}

Listing& FormWindow::listing() {
    return *listing_;
}

void FormWindow::clear() {
    for (QLineEdit* entry : {name_field, course_field, sem_field, maX_field, form_no_field,
                             contact_no_field, email_id_field, address_field})
        entry->clear();
    listing_->clear();
}

void FormWindow::runCommand(const std::function<void()>& command) {
    if (!command)
        return;
    try {
        command();
    } catch (const CommandAbandoned&) {
        // The form is closing: nothing to show, the program ends.
    } catch (const CommandFailure& failure) {
        showStatus(failure.what(), failure.kind());
        error->setCause(QString::fromStdString(failure.cause()));
    } catch (const std::exception& unexpected) {
        // Not a foreseen failure, but the operator still sees it and the window stays usable.
        showStatus(std::string("Command failed: ") + unexpected.what(), FailureKind::Error);
    }
}

void FormWindow::closeEvent(QCloseEvent* event) {
    closed_ = true;
    event->accept();
    if (commands_.formClosed)
        commands_.formClosed();
}

void FormWindow::focus1() {
    course_field->setFocus(Qt::OtherFocusReason);
}
void FormWindow::focus2() {
    sem_field->setFocus(Qt::OtherFocusReason);
}
void FormWindow::focus3() {
    form_no_field->setFocus(Qt::OtherFocusReason);
}
void FormWindow::focus7() {
    form_no_field->setFocus(Qt::OtherFocusReason);
}
void FormWindow::focus4() {
    contact_no_field->setFocus(Qt::OtherFocusReason);
}
void FormWindow::focus5() {
    email_id_field->setFocus(Qt::OtherFocusReason);
}
void FormWindow::focus6() {
    address_field->setFocus(Qt::OtherFocusReason);
}

} // namespace ds
