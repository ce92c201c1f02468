// depthsurvey-scan's upload to the team archive: `depthsurvey-archive sync` run beside it, so a
// scan that uploads nothing loads no PostgreSQL or TLS library, and bounded by teamUploadLimit
// whatever the server or the network does. Never a reason for the scan to fail.
#pragma once

#include "core/Settings.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <exception>
#include <ostream>
#include <sstream>
#include <string>

namespace ds {

// Uploads the waiting surveys when a team archive is set, and passes on what is left waiting as
// the program's own line. The socket time limits cover a server that is gone, not one that
// accepts and then never answers: a sync still running a little after the limit is killed,
// and the server drops a transaction whose client went, so the survey simply stays waiting.
inline void uploadAfterScan(const Settings& settings, const char* program, std::ostream& err) {
    if (settings.teamArchive.empty())
        return;
    int limit = 10;
    try {
        limit = teamUploadLimitSeconds(settings);
    } catch (const std::exception& refused) {
        err << program << ": " << refused.what() << '\n';
    }
    QProcess sync;
    auto environment = QProcessEnvironment::systemEnvironment();
    // The password was taken out of this process's environment; the child gets it in its own.
    if (!settings.teamPassword.empty())
        environment.insert(QStringLiteral("DEPTHSURVEY_TEAM_PASSWORD"),
                           QString::fromStdString(settings.teamPassword));
    sync.setProcessEnvironment(environment);
    sync.start(QCoreApplication::applicationDirPath() + QStringLiteral("/depthsurvey-archive"),
               {QStringLiteral("sync"), QStringLiteral("--within"), QString::number(limit)});
    if (!sync.waitForStarted(10000)) {
        err << program << ": the survey waits for the team archive: depthsurvey-archive cannot "
            << "be started: " << sync.errorString().toStdString() << '\n';
        return;
    }
    if (!sync.waitForFinished((limit + 2) * 1000)) {
        sync.kill();
        sync.waitForFinished(5000);
        err << program << ": the surveys not uploaded yet wait for the team archive: no answer "
            << "within teamUploadLimit (" << limit << " s)\n";
        return;
    }
    std::istringstream lines(sync.readAllStandardError().toStdString());
    const std::string prefix = "depthsurvey-archive: ";
    for (std::string line; std::getline(lines, line);)
        err << program << ": " << (line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line)
            << '\n';
}

} // namespace ds
