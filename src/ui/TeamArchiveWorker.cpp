/*
 * Runs queued jobs one at a time: run() queues a job, launch() moves the front one onto a thread,
 * and finished(), posted back as a queued call, joins that thread, runs the job's follow-up and
 * launches the next.
 */
#include "ui/TeamArchiveWorker.h"

#include <QMetaObject>
#include <QPointer>

namespace ds {

TeamArchiveWorker::TeamArchiveWorker(QObject* parent) : QObject(parent) {}

TeamArchiveWorker::~TeamArchiveWorker() {
    queued_.clear();
    if (thread_.joinable())
        thread_.join();
}

void TeamArchiveWorker::run(Job job) {
    queued_.push_back(std::move(job));
    if (!busy())
        launch();
}

void TeamArchiveWorker::launch() {
    Job job = std::move(queued_.front());
    queued_.pop_front();
    QPointer<TeamArchiveWorker> self(this);
    thread_ = std::thread([self, job = std::move(job)] {
        Then then = job();
        // Queued to this object: dropped by Qt when the object is gone meanwhile.
        QMetaObject::invokeMethod(
            self.data(),
            [self, then = std::move(then)] {
                if (self)
                    self->finished(then);
            },
            Qt::QueuedConnection);
    });
}

void TeamArchiveWorker::finished(const Then& then) {
    if (thread_.joinable())
        thread_.join();
    if (then)
        then();
    // The follow-up may itself have called run(), which starts a thread at once; launching again
    // here would then assign over a joinable std::thread, which terminates the program.
    if (!queued_.empty() && !busy())
        launch();
}

} // namespace ds
