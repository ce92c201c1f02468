// gpsd on a free loopback port, fed by gpsfake from an NMEA log (or with no receiver at all),
// stopped when the object goes.
#pragma once

#include <QProcess>
#include <filesystem>
#include <string>

namespace ds::test {

class GpsFake {
public:
    enum class Replay { Once, Repeat };
    // Replays log through a pseudo-terminal that gpsd reads as its receiver; ready once gpsd
    // lists that device.
    GpsFake(const std::filesystem::path& log, Replay replay);
    // gpsd with no device at all.
    GpsFake();
    ~GpsFake();
    GpsFake(const GpsFake&) = delete;
    GpsFake& operator=(const GpsFake&) = delete;

    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    void waitUntilServing(bool withDevice);

    QProcess process_;
    int port_ = 0;
    std::filesystem::path controlSocket_;
};

// An NMEA log's own mean position: every GGA sentence with a fix, read as the receiver wrote it.
struct LogMean {
    double latitude = 0;
    double longitude = 0;
    int fixes = 0;
};
LogMean meanOfLog(const std::filesystem::path& log);

} // namespace ds::test
