// Keeps the program painted and answering its window manager while a command blocks the one
// thread, without letting the operator start anything meanwhile: input is dropped, not queued,
// and a busy cursor shows. Closing a window still works: the program may end at any moment.
#pragma once

#include <QObject>

namespace ds {

class BusyWindowGuard final : public QObject {
public:
    BusyWindowGuard();
    ~BusyWindowGuard() override;
    BusyWindowGuard(const BusyWindowGuard&) = delete;
    BusyWindowGuard& operator=(const BusyWindowGuard&) = delete;

    // Ends the busy state early (before figures are shown and the window is live again).
    void release();

    // Lets pending paint, timer and window-manager events run; safe to call often.
    static void keepAlive();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool active_ = true;
};

} // namespace ds
