/*
 * Holds a gpsd session through libgps and turns its messages into reports. Construction parses the
 * address, connects and then asks for the JSON stream. Waiting for a report polls in short slices
 * and reads one message at a time; messages that carry nothing of use are dropped and the wait
 * goes on. All libgps calls share one session structure, which is overwritten as messages are
 * read, so the needed values are copied out at once. After a failed read the source stays gone,
 * and each later call says so without touching the connection.
 */
#include "platform/gnss/GpsdSource.h"

#include "core/CommandFailure.h"
#include "core/PortNumber.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <gps.h>

namespace ds {

std::optional<GpsdAddress> parseGpsdAddress(const std::string& address) {
    GpsdAddress parsed{address, DEFAULT_GPSD_PORT};
    // What follows the host, colon included, from either form of address. It stays empty when no
    // port was given, which keeps the default: "[::1]:2948" gives host "::1" and rest ":2948".
    std::string rest;
    if (!address.empty() && address.front() == '[') {
        const auto close = address.find(']');
        // A position of 1 means empty brackets, "[]".
        if (close == std::string::npos || close == 1)
            return std::nullopt;
        parsed.host = address.substr(1, close - 1);
        rest = address.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return std::nullopt;
    } else if (const auto colon = address.find(':'); colon != std::string::npos) {
        if (address.find(':', colon + 1) != std::string::npos)
            return std::nullopt; // a bare IPv6 address needs its brackets before a port
        parsed.host = address.substr(0, colon);
        rest = address.substr(colon);
    }
    if (!rest.empty()) {
        if (!parsePortNumber(std::string_view(rest).substr(1)))
            return std::nullopt;
        parsed.port = rest.substr(1);
    }
    // Refuses an empty host, blanks, control characters and pieces of a URL. The cast matters
    // where char is signed: a byte above 127 would be negative and count as a control character.
    const bool plainHost =
        !parsed.host.empty() && std::none_of(parsed.host.begin(), parsed.host.end(), [](char c) {
            return static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '@';
        });
    if (!plainHost)
        return std::nullopt;
    return parsed;
}

GpsdSource::GpsdSource(const std::string& address, KeepAlive keepAlive)
    : data_(std::make_unique<gps_data_t>()), keepAlive_(std::move(keepAlive)) {
    const auto parsed = parseGpsdAddress(address);
    if (!parsed)
        throw CommandFailure("Setting gnssSource must be host or host:port, not \"" + address +
                             "\"");
    std::memset(data_.get(), 0, sizeof(gps_data_t));
    if (gps_open(parsed->host.c_str(), parsed->port.c_str(), data_.get()) != 0)
        throw CommandFailure("No GNSS receiver: gpsd not reachable at " + address);
    open_ = true;
    if (gps_stream(data_.get(), WATCH_ENABLE | WATCH_JSON, nullptr) != 0)
        throw CommandFailure("No GNSS receiver: gpsd at " + address + " refused to stream");
}

GpsdSource::~GpsdSource() {
    // The stream is stopped before closing, because the request travels over the same connection.
    if (open_) {
        gps_stream(data_.get(), WATCH_DISABLE, nullptr);
        gps_close(data_.get());
    }
}

std::optional<GnssReport> GpsdSource::next(double waitSeconds) {
    using namespace std::chrono;
    if (gone_)
        return GnssReport{.kind = GnssReport::Kind::DeviceGone};
    // A negative wait counts as zero, and even then there is one poll, since the deadline is
    // checked after it.
    const auto deadline = steady_clock::now() + duration<double>(std::max(0.0, waitSeconds));
    // Short slices, so the window behind keepAlive stays painted and can cancel.
    constexpr int sliceMicroseconds = 20000;
    while (true) {
        if (gps_waiting(data_.get(), sliceMicroseconds)) {
            if (auto report = readOne())
                return report;
        }
        if (keepAlive_)
            keepAlive_();
        if (steady_clock::now() >= deadline)
            return std::nullopt;
    }
}

std::optional<GnssReport> GpsdSource::readOne() {
    // Only the start is looked at: every report names its class first.
    char message[512] = {};
    // One byte is held back from the size, so the zeroed buffer keeps a terminator for the text
    // search below.
    if (gps_read(data_.get(), message, sizeof message - 1) < 0) {
        // The daemon closed the connection: for us the receiver is as gone as when unplugged.
        gone_ = true;
        return GnssReport{.kind = GnssReport::Kind::DeviceGone};
    }
    // The closing quote is part of the search, so asking for DEVICE does not match a DEVICES
    // message.
    const auto isClass = [&message](const char* name) {
        return std::strstr(message, (std::string("\"class\":\"") + name + "\"").c_str()) != nullptr;
    };
    const gps_data_t& data = *data_;
    if (isClass("DEVICES")) {
        if (data.devices.ndevices == 0)
            return GnssReport{.kind = GnssReport::Kind::NoDevice};
        return std::nullopt;
    }
    if (isClass("DEVICE")) {
        // gpsd says a device was taken away by reporting it no longer activated.
        if (data.dev.activated.tv_sec == 0 && data.dev.activated.tv_nsec == 0)
            return GnssReport{.kind = GnssReport::Kind::DeviceGone};
        return std::nullopt;
    }
    if (!isClass("TPV"))
        return std::nullopt;
    GnssReport report;
    report.mode = data.fix.mode;
    // Both coordinates are set or neither is; otherwise they keep the NaN that marks a report
    // without a position.
    if ((data.set & LATLON_SET) && std::isfinite(data.fix.latitude) &&
        std::isfinite(data.fix.longitude)) {
        report.latitude = data.fix.latitude;
        report.longitude = data.fix.longitude;
    }
    if (std::isfinite(data.fix.eph))
        report.errorMetres = data.fix.eph;
    // A time of zero is taken as none and stays NaN. Otherwise 100 s and 500000000 ns become
    // 100.5.
    if ((data.set & TIME_SET) && (data.fix.time.tv_sec != 0 || data.fix.time.tv_nsec != 0))
        report.time = double(data.fix.time.tv_sec) + double(data.fix.time.tv_nsec) * 1e-9;
    report.satellites = data.satellites_used;
    return report;
}

} // namespace ds
