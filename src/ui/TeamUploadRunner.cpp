/*
 * Uploads waiting surveys on a separate thread, one run at a time. start() launches a run or,
 * while one is under way, only notes that another is wanted. Progress and the outcome come back as
 * queued calls to the runner's own thread, where done() joins the worker, reports, emits finished
 * and then launches the noted run. The worker's code never touches worker_ or again_, so neither
 * needs a lock.
 */
#include "ui/TeamUploadRunner.h"

#include "team/TeamConnection.h"
#include "team/TeamSync.h"

#include <QMetaObject>
#include <QPointer>

namespace ds {

std::string teamUploadStatus(const TeamUploadOutcome& outcome) {
    // Failures and waiting surveys win over the count: with 3 uploaded and 1 still waiting, the
    // line comes from waitingLine(), not "3 surveys uploaded".
    if (!outcome.failureLine.empty() || outcome.stillWaiting > 0)
        return waitingLine(outcome);
    if (outcome.uploaded == 0)
        return {};
    return outcome.uploaded == 1
               ? std::string("Team archive: 1 survey uploaded")
               : "Team archive: " + std::to_string(outcome.uploaded) + " surveys uploaded";
}

TeamUploadRunner::TeamUploadRunner(Settings settings, Status status, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), status_(std::move(status)) {}

TeamUploadRunner::~TeamUploadRunner() {
    if (worker_.joinable())
        worker_.join();
}

void TeamUploadRunner::start() {
    if (!teamArchiveOn(settings_))
        return;
    if (worker_.joinable()) {
        // However many calls arrive during one run, they add up to a single further run.
        again_ = true;
        return;
    }
    launch();
}

void TeamUploadRunner::launch() {
    again_ = false;
    QPointer<TeamUploadRunner> self(this);
    worker_ = std::thread([this, self, settings = settings_] {
        const auto outcome = syncTeamArchive(settings, std::nullopt, [self](int done, int total) {
            QMetaObject::invokeMethod(
                self,
                [self, done, total] {
                    if (self && self->status_)
                        self->status_("Uploading to the team archive: " + std::to_string(done) +
                                          " of " + std::to_string(total) + " surveys",
                                      std::nullopt);
                },
                Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(
            self,
            [self, outcome] {
                if (self)
                    self->done(outcome);
            },
            Qt::QueuedConnection);
    });
}

void TeamUploadRunner::done(const TeamUploadOutcome& outcome) {
    // The join must come before anything that can launch again, a slot of finished that calls
    // start() included: assigning to a joinable std::thread terminates the program.
    if (worker_.joinable())
        worker_.join();
    if (const std::string line = teamUploadStatus(outcome); !line.empty() && status_)
        status_(line, outcome.failureLine.empty() && outcome.stillWaiting == 0
                          ? FailureKind::Done
                          : FailureKind::Warning);
    emit finished(outcome);
    if (again_)
        launch();
}

} // namespace ds
