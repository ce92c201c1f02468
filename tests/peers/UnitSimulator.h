// The unit simulator depthsurvey-unit on a free loopback port, for one test: started by start(),
// stopped when the object goes.
#pragma once

#include "peers/PeerProcess.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>

namespace ds::test {

class UnitSimulator {
public:
    UnitSimulator() = default;
    UnitSimulator(const UnitSimulator&) = delete;
    UnitSimulator& operator=(const UnitSimulator&) = delete;
    ~UnitSimulator() { stop(); }

    // The "127.0.0.1:PORT" it listens on, or empty when it did not come up (banner() says why).
    QString start() {
        endWithTestBinary(process_);
        process_.start(QStringLiteral(DS_BINARY_DIR "/tools/depthsurvey-unit"),
                       {QStringLiteral("--port"), QStringLiteral("0")});
        if (!process_.waitForStarted())
            return {};
        while (!banner_.contains(QLatin1String("listening on")) && process_.waitForReadyRead(5000))
            banner_ += QString::fromUtf8(process_.readAllStandardOutput());
        const auto match = QRegularExpression(QStringLiteral("listening on (127\\.0\\.0\\.1:\\d+)"))
                               .match(banner_);
        return match.hasMatch() ? match.captured(1) : QString();
    }
    void stop() { stopPeer(process_); }
    std::string banner() const { return banner_.toStdString(); }
    qint64 processId() const { return process_.processId(); }

private:
    QProcess process_;
    QString banner_;
};

} // namespace ds::test
