// What the Profile Scan needs from a survey form: the entries' texts, the focus, the status
// label and the listing. The Qt window implements it, and so does the headless scan command.
#pragma once

#include "core/FailureKind.h"
#include "core/Listing.h"
#include "core/SurveyRecord.h"

#include <string>

namespace ds {

class FormView {
public:
    virtual ~FormView() = default;
    virtual FormEntries entries() const = 0;
    virtual void focusCustomerName() = 0;
    // Sets the status label's text, shown as a message of its kind (the font and text colour stay).
    virtual void showStatus(const std::string& text, FailureKind kind) = 0;
    virtual Listing& listing() = 0;

    // While a command runs: what it is doing now, in the status label's own font and colours.
    // endProgress puts back the message that stood before the first showProgress; a failure
    // message shown afterwards replaces it as usual.
    virtual void showProgress(const std::string& text) { (void)text; }
    virtual void endProgress() {}
};

// Ends a command's progress however the command ends.
class ProgressScope {
public:
    explicit ProgressScope(FormView& form) : form_(form) {}
    ~ProgressScope() { end(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    void show(const std::string& text) {
        active_ = true;
        form_.showProgress(text);
    }
    void end() {
        if (active_)
            form_.endProgress();
        active_ = false;
    }

private:
    FormView& form_;
    bool active_ = false;
};

// The form-filled test: 1 (and the focus moves to Customer Name) when any entry holds text,
// spaces included; 0 when all eight are empty, leaving the focus where it is.
int insert(FormView& form);

} // namespace ds
