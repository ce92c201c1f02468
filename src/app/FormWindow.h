// The survey form: eight captioned entries, four command buttons, the status label and the
// listing, on one grid in the one window of the program.
#pragma once

#include "app/FormView.h"
#include "app/StatusLabel.h"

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
    };

    explicit FormWindow(Commands commands, QWidget* parent = nullptr);

    // FormView
    FormEntries entries() const override;
    void focusCustomerName() override;
    void showStatus(const std::string& text, const std::string& background) override;
    Listing& listing() override;
    void showProgress(const std::string& text) override;
    void endProgress() override;

    // The Clear command: empties the entries and the listing; nothing else changes.
    void clear();

    // The menu of the form's background: "Surveys…" and "Settings…", so that neither hides
    // behind its shortcut alone.
    QMenu* backgroundMenu() const { return backgroundMenu_; }

    // Runs a command; a CommandFailure it throws ends it and shows its message.
    void runCommand(const std::function<void()>& command);

    // True once the operator has closed the form: a running command is to stop.
    bool isClosed() const { return closed_; }

    // Named widgets, for the commands and for tests.
    QLineEdit* name_field;
    QLineEdit* course_field;
    QLineEdit* sem_field;
    QLineEdit* maX_field;
    QLineEdit* form_no_field;
    QLineEdit* contact_no_field;
    QLineEdit* email_id_field;
    QLineEdit* address_field;
    QPlainTextEdit* gp_field;
    QLabel* heading;
    StatusLabel* error;
    QPushButton* clear1;
    QPushButton* scan;
    QPushButton* email;
    QPushButton* geo;

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void focus1();
    void focus2();
    void focus3();
    void focus4();
    void focus5();
    void focus6();
    void focus7();

    // The form is 600 pixels high whatever the fonts: where their lines make the grid taller,
    // the listing gives up the difference, not the window (down to a few lines).
    void fitListingToFormHeight();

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
