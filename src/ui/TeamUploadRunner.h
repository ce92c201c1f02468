// The window's uploads to the team archive: at start-up and after each archived scan, on a
// thread of their own, so the event loop never waits for the network or the server. Progress
// and the outcome go to a status callback on the GUI thread.
#pragma once

#include "core/FailureKind.h"
#include "core/Settings.h"
#include "team/TeamUpload.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace ds {

class TeamUploadRunner final : public QObject {
    Q_OBJECT
public:
    // status(text, kind) shows a line in the form's status label; no kind is progress, which the
    // next message replaces.
    using Status = std::function<void(const std::string& text, std::optional<FailureKind> kind)>;

    TeamUploadRunner(Settings settings, Status status, QObject* parent = nullptr);
    // Waits for an upload under way: its transaction is either committed or dropped by the
    // server, and the local archive is left whole.
    ~TeamUploadRunner() override;

    // Starts an upload of every waiting survey; one already running is followed by another when
    // it ends, so a survey archived meanwhile is not left behind. Nothing without teamArchive.
    void start();

    bool running() const { return worker_.joinable(); }

signals:
    // After each upload run, on the GUI thread.
    void finished(const ds::TeamUploadOutcome& outcome);

private:
    void launch();
    void done(const TeamUploadOutcome& outcome);

    Settings settings_;
    Status status_;
    std::thread worker_;
    bool again_ = false;
};

// The status line of an upload's outcome: empty when nothing was uploaded and nothing failed.
std::string teamUploadStatus(const TeamUploadOutcome& outcome);

} // namespace ds
