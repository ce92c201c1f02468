#include "ui/GnssWindowCommand.h"

#include "core/CommandFailure.h"
#include "platform/clock/Clock.h"
#include "ui/BusyWindowGuard.h"
#include "ui/FormWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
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
    SystemClock clock(keepAlive);
    const KeepAlive watching = [&] {
        if (keepAlive)
            keepAlive();
        if (escape.pressed())
            throw CommandFailure("Position from GNSS cancelled");
    };
    ProgressScope progress(form);
    GnssFill fill = takeGnssPosition(
        settings, clock, [&progress](const std::string& text) { progress.show(text); }, watching);
    progress.end();
    form.form_no_field->setText(QString::fromStdString(fill.latitudeText));
    form.contact_no_field->setText(QString::fromStdString(fill.longitudeText));
    form.showStatus(doneText(fill.position), FailureKind::Done);
    return fill;
}

} // namespace ds
