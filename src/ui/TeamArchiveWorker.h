// Work on the team archive for a window, one job at a time on a thread of its own, so the event
// loop never waits for the network or the server. Each job gives back what is left to do on the
// GUI thread (showing its outcome), which runs there unless the worker is gone by then.
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <thread>

namespace ds {

class TeamArchiveWorker final : public QObject {
public:
    // What runs on the GUI thread after a job.
    using Then = std::function<void()>;
    // Runs on the worker's thread: it must not touch a widget, and must not throw.
    using Job = std::function<Then()>;

    explicit TeamArchiveWorker(QObject* parent = nullptr);
    // Waits for the job under way (a connection gives up within its time limit); jobs not yet
    // started are dropped.
    ~TeamArchiveWorker() override;

    // Starts `job` now, or after the jobs before it.
    void run(Job job);
    bool busy() const { return thread_.joinable(); }

private:
    void launch();
    void finished(const Then& then);

    std::deque<Job> queued_;
    std::thread thread_;
};

} // namespace ds
