// The survey form: eight captioned entries, four command buttons, the status label and the
// listing, on one grid in the one window of the program.
#pragma once

#include "app/FormView.h"
#include "ui/StatusLabel.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace ds {

class FormWindow final : public QWidget, public FormView {
    Q_OBJECT
public:
    struct Commands {
        std::function<void()> scanForMaps;
        std::function<void()> emailReport;
        std::function<void()> geoPoint;
        std::function<void()> openSettings;
        // The operator closed the form: the program ends, whatever runs.
        std::function<void()> formClosed;
        std::function<void()> openSurveys;
        std::function<void()> positionFromGnss;
        std::function<void()> showHelp;  // F1: the operator guide
        std::function<void()> showAbout; // "About Depth Survey"
    };

    explicit FormWindow(Commands commands, QWidget* parent = nullptr);

    // FormView
    FormEntries entries() const override;
    void focusCustomerName() override;
    void showStatus(const std::string& text, FailureKind kind) override;
    Listing& listing() override;
    void showProgress(const std::string& text) override;
    void endProgress() override;

    // The Clear command: empties the entries and the listing; nothing else changes.
    void clear();

    // The menu of the form's background: "Surveys…", "Settings…", "Position from GNSS", "Help"
    // and "About Depth Survey", so that none hides behind its shortcut alone.
    QMenu* backgroundMenu() const { return backgroundMenu_; }

    // Runs a command; a CommandFailure it throws ends it and shows its message.
    void runCommand(const std::function<void()>& command);

    // True once the operator has closed the form: a running command is to stop.
    bool isClosed() const { return closed_; }

    // Named widgets, for the commands and for tests. The names are the form's own and stay,
    // although most do not say what the widget holds (course_field holds no course): the entries
    // carry them as object names too, and whatever drives the form finds the widgets by them.
    QLineEdit* name_field;       // Customer Name; a scan takes it into SurveyorName (crossed)
    QLineEdit* course_field;     // Surveyor Name; a scan takes it into CustomerName (crossed)
    QLineEdit* sem_field;        // Depth Range, whole metres: maY
    QLineEdit* maX_field;        // Sensor Range, whole metres: maX; Enter in Depth Range skips it
    QLineEdit* form_no_field;    // Latitude, decimal degrees: lat
    QLineEdit* contact_no_field; // Longitude, decimal degrees: lon
    QLineEdit* email_id_field;   // Email id: toaddr, the recipient of Send Report
    QLineEdit* address_field;    // Location Name: placeName, and what Geo-Location looks up
    QPlainTextEdit* gp_field;    // the listing: one entry per generated point
    QLabel* heading;             // the caption "Input" above the entries
    StatusLabel* error;          // the status label; a message stays until the next one
    QPushButton* clear1;         // "Clear       ", seven spaces included
    QPushButton* scan;           // "Profile Scan"
    QPushButton* email;          // "Send Report ", one trailing space
    QPushButton* geo;            // "Geo-Location ", one trailing space

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Enter in an entry moves the focus on. The numbers are the handlers' own names, not the form
    // order: Sensor Range's is focus7.
    void focus1(); // Customer Name -> Surveyor Name
    void focus2(); // Surveyor Name -> Depth Range
    void focus3(); // Depth Range -> Latitude: Sensor Range is passed over on purpose
    void focus4(); // Latitude -> Longitude
    void focus5(); // Longitude -> Email id
    void focus6(); // Email id -> Location Name
    void focus7(); // Sensor Range -> Latitude (Location Name has no handler: Enter does nothing)

    // The form is 600 pixels high whatever the fonts: where their lines make the grid taller,
    // the listing gives up the difference, not the window (down to a few lines).
    void fitListingToFormHeight();

    // F1 and the menu's Help and About items; the window's icon.
    void addHelpItems();

    // Text and background together, in the label's font; the style is redone only on a change.
    void setStatus(const QString& text, const std::string& background);

    Commands commands_;
    std::unique_ptr<Listing> listing_;
    std::string background_ = "dark green";
    bool inProgress_ = false;
    bool closed_ = false;
    QString messageBefore_;
    std::string backgroundBefore_;
    QMenu* backgroundMenu_;
};

} // namespace ds
