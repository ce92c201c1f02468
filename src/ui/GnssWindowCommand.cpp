#include "ui/GnssWindowCommand.h"

#include "core/CommandAbandoned.h"
#include "core/CommandFailure.h"
#include "platform/clock/Clock.h"
#include "ui/BusyWindowGuard.h"
#include "ui/FormWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <cmath>

namespace ds {

namespace {

// Installed after the busy guard, so it sees input first: Esc is the one key that gets through
// while the command waits, and it asks the command to stop.
class EscapeWatch final : public QObject {
public:
    EscapeWatch() { qApp->installEventFilter(this); }
    ~EscapeWatch() override { qApp->removeEventFilter(this); }
    bool pressed() const { return pressed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            pressed_ = true;
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool pressed_ = false;
};

// The countdown in the form's status label, for as long as there is a form: the averaging
// may outlive it, and nothing may then reach for it, not even to end the countdown.
class FormProgress {
public:
    explicit FormProgress(const QPointer<FormWindow>& form) : form_(form) {}
    ~FormProgress() { end(); }
    FormProgress(const FormProgress&) = delete;
    FormProgress& operator=(const FormProgress&) = delete;

    void show(const std::string& text) {
        if (!form_)
            return;
        active_ = true;
        form_->showProgress(text);
    }
    void end() {
        if (active_ && form_)
            form_->endProgress();
        active_ = false;
    }

private:
    const QPointer<FormWindow>& form_;
    bool active_ = false;
};

std::string doneText(const GnssPosition& position) {
    std::string error = std::isfinite(position.errorMetres)
                            ? "\u00b1" + std::to_string(std::llround(position.errorMetres)) + " m"
                            : "error unknown";
    return "GNSS: " + std::to_string(position.satellites) + " satellites, " + error + ", " +
           std::to_string(position.fixes) + " fixes averaged";
}

} // namespace

GnssFill positionFromGnss(const Settings& settings, FormWindow& form, const KeepAlive& keepAlive) {
    BusyWindowGuard busy;
    EscapeWatch escape;
    // The form may be closed, or even gone, by the time gpsd is looked at again.
    const QPointer<FormWindow> alive(&form);
    const auto stopIfGone = [&alive] {
        if (!alive || alive->isClosed())
            throw CommandAbandoned();
    };
    const KeepAlive watching = [&] {
        if (keepAlive)
            keepAlive();
        stopIfGone();
        if (escape.pressed())
            throw CommandFailure("Position from GNSS cancelled");
    };
    SystemClock clock(watching);
    FormProgress progress(alive);
    GnssFill fill = takeGnssPosition(
        settings, clock, [&progress](const std::string& text) { progress.show(text); }, watching);
    stopIfGone();
    progress.end();
    alive->form_no_field->setText(QString::fromStdString(fill.latitudeText));
    alive->contact_no_field->setText(QString::fromStdString(fill.longitudeText));
    alive->showStatus(doneText(fill.position), FailureKind::Done);
    return fill;
}

} // namespace ds
