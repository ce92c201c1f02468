/*
 * Runs a real gpsd on a free loopback port, either under gpsfake replaying a log or bare without a
 * device, and works out the mean position a log holds. Both constructors start the child process
 * and then block in waitUntilServing, which asks gpsd for its devices until the answer fits the
 * mode. The port is chosen first, because the environment, the arguments and the socket name
 * derive from it. If the wait throws, the constructor stops the process itself, as no destructor
 * runs for a half-built object.
 */
#include "peers/GpsFake.h"

#include "peers/PeerProcess.h"
#include "peers/SmtpServer.h"

#include <QElapsedTimer>
#include <QThread>
#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace ds::test {

namespace {

// The port fills four hexadecimal digits, padded with zeros: 2947 is b83 and gives 0x47700b83. The
// highest port, ffff, still fits.
QProcessEnvironment gpsdEnvironment(int port) {
    auto environment = QProcessEnvironment::systemEnvironment();
    // gpsd exports its data in shared memory under a fixed key unless told another: one per
    // port lets several run at once.
    environment.insert("GPSD_SHM_KEY", QString("0x4770%1").arg(port, 4, 16, QChar('0')));
    return environment;
}

// What gpsd answers to ?DEVICES on a fresh connection; empty when nothing answers.
std::string askForDevices(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const char request[] = "?DEVICES;\n";
        // The size less one leaves out the string's terminating null, which is not part of the
        // request.
        if (::write(fd, request, sizeof request - 1) == ssize_t(sizeof request - 1)) {
            pollfd waiting{fd, POLLIN, 0};
            char buffer[4096];
            // The answer may arrive in pieces, with gpsd's greeting ahead of it, so reading goes
            // on until the DEVICES object has come and the text ends with a newline. On an empty
            // answer the first condition already holds, so back() is not called.
            while (answer.find("\"class\":\"DEVICES\"") == std::string::npos ||
                   answer.back() != '\n') {
                // Two seconds for each wait, not for the whole answer. On a timeout or error the
                // caller gets what has arrived so far.
                if (::poll(&waiting, 1, 2000) <= 0)
                    break;
                const ssize_t got = ::read(fd, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                answer.append(buffer, size_t(got));
            }
        }
    }
    ::close(fd);
    return answer;
}

} // namespace

GpsFake::GpsFake(const std::filesystem::path& log, Replay replay) : port_(unusedLoopbackPort()) {
    // A short pause between sentences: a log of sixty one-second epochs plays in a few seconds,
    // while gpsd still sees one epoch after the other.
    QStringList arguments{"-q", "-P", QString::number(port_), "-c", "0.01"};
    // With -1 gpsfake plays the log a single time; without it, the log starts over when it ends.
    if (replay == Replay::Once)
        arguments << "-1";
    arguments << QString::fromStdString(log.string());
    process_.setProcessEnvironment(gpsdEnvironment(port_));
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    endWithTestBinary(process_);
    process_.start("gpsfake", arguments);
    if (!process_.waitForStarted(10000))
        throw std::runtime_error("gpsfake did not start");
    try {
        // Waits until the replayed device is listed, since gpsd can answer before gpsfake has
        // added it.
        waitUntilServing(true);
    } catch (...) {
        stopPeer(process_, 1000);
        throw;
    }
}

GpsFake::GpsFake() : port_(unusedLoopbackPort()) {
    process_.setProcessEnvironment(gpsdEnvironment(port_));
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    endWithTestBinary(process_);
    // gpsd runs only with a device or a control socket to add one through.
    controlSocket_ = std::filesystem::temp_directory_path() /
                     ("depthsurvey-gpsd-" + std::to_string(port_) + ".sock");
    // -N keeps gpsd in the foreground. Otherwise it would detach, and process_ would seem to have
    // ended while the daemon ran on.
    process_.start("gpsd", {"-N", "-S", QString::number(port_), "-F",
                            QString::fromStdString(controlSocket_.string())});
    if (!process_.waitForStarted(10000))
        throw std::runtime_error("gpsd did not start");
    try {
        waitUntilServing(false);
    } catch (...) {
        stopPeer(process_, 1000);
        throw;
    }
}

GpsFake::~GpsFake() {
    // gpsfake ends its gpsd as soon as it is asked to go, and may then hang on itself.
    stopPeer(process_, 1000);
    // The path is empty in replay mode. The error_code overload keeps a failed removal from
    // throwing out of the destructor.
    if (!controlSocket_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(controlSocket_, ignored);
    }
}

void GpsFake::waitUntilServing(bool withDevice) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        // A process that has died cannot start serving, so this fails at once instead of using up
        // the 60 seconds.
        if (process_.state() == QProcess::NotRunning)
            throw std::runtime_error("gpsd (or gpsfake) ended before it served");
        const std::string answer = askForDevices(port_);
        if (const auto start = answer.find("\"class\":\"DEVICES\""); start != std::string::npos) {
            // Searched from the DEVICES object onwards, so text before it does not count. An empty
            // device list has no "path" key.
            const bool hasDevice = answer.find("\"path\"", start) != std::string::npos;
            if (hasDevice == withDevice)
                return;
        }
        QThread::msleep(50);
    }
    throw std::runtime_error("gpsd did not come up on port " + std::to_string(port_));
}

LogMean meanOfLog(const std::filesystem::path& log) {
    std::ifstream in(log);
    if (!in)
        throw std::runtime_error("no log " + log.string());
    // The field holds degrees and minutes run together. With two degree digits, "4807.038" is 48 +
    // 7.038 / 60 = 48.1173; longitudes have three.
    const auto degrees = [](const std::string& field, int degreeDigits) {
        return std::stod(field.substr(0, degreeDigits)) +
               std::stod(field.substr(degreeDigits)) / 60;
    };
    LogMean mean;
    // A sentence counts only when its checksum holds, as for the receiver's reader.
    const auto checksumHolds = [](const std::string& line) {
        const auto star = line.find('*');
        // Two checksum digits must follow the star, so the line needs at least star + 3
        // characters.
        if (star == std::string::npos || line.size() < star + 3)
            return false;
        unsigned sum = 0;
        // The checksum is the XOR of the characters between '$' and '*', without either of them.
        for (size_t i = 1; i < star; ++i)
            sum ^= static_cast<unsigned char>(line[i]);
        return line.substr(star + 1, 2) ==
               QString("%1").arg(sum, 2, 16, QChar('0')).toUpper().toStdString();
    };
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("$GPGGA,", 0) != 0 || !checksumHolds(line))
            continue;
        std::vector<std::string> fields;
        // Cut at the star, so that the checksum does not become part of the last field.
        std::istringstream parts(line.substr(0, line.find('*')));
        for (std::string field; std::getline(parts, field, ',');)
            fields.push_back(field);
        // Field 6 is the fix quality, where 0 means no fix. The count is tested first, so the
        // indexes exist, and the length test keeps an empty latitude from reaching stod, which
        // would throw.
        if (fields.size() < 7 || fields[6] == "0" || fields[2].size() < 4)
            continue;
        double latitude = degrees(fields[2], 2);
        double longitude = degrees(fields[4], 3);
        if (fields[3] == "S")
            latitude = -latitude;
        if (fields[5] == "W")
            longitude = -longitude;
        mean.latitude += latitude;
        mean.longitude += longitude;
        ++mean.fixes;
    }
    // With no usable sentence there is nothing to divide by. Callers can tell from fixes being 0.
    if (mean.fixes > 0) {
        mean.latitude /= mean.fixes;
        mean.longitude /= mean.fixes;
    }
    return mean;
}

} // namespace ds::test
