// Test peers run as child processes of the test binary, and their objects stop them when they
// go, also when a test fails or throws. A test binary that is killed (a timeout) or aborts (a
// sanitizer report) runs no destructors: then the kernel ends its peers with it.
#pragma once

#include <QProcess>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace ds::test {

// The process started next by `process` is killed when the test binary ends. Start peers from
// the main thread: the kernel ties this to the thread that started the peer.
inline void endWithTestBinary(QProcess& process) {
    const pid_t testBinary = ::getpid();
    process.setChildProcessModifier([testBinary] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test binary may have gone before the line above took effect.
        if (::getppid() != testBinary)
            ::_exit(1);
    });
}

// Stops a peer and reaps it: asked politely first, killed when it does not go in time.
inline void stopPeer(QProcess& process, int graceMs = 5000) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace ds::test
