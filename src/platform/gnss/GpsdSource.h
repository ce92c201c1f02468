// Reports from gpsd through libgps: the daemon does the serial ports, the receiver protocols and
// the hot-plugging, and tells us the fix as JSON over a local socket.
#pragma once

#include "core/KeepAlive.h"
#include "platform/gnss/GnssSource.h"

#include <memory>
#include <string>

struct gps_data_t;

namespace ds {

class GpsdSource final : public GnssSource {
public:
    // Connects to gpsd at address (host[:port], the port 2947 when none is given) and asks it to
    // stream reports. Throws CommandFailure when the address is no address or nothing answers
    // there. keepAlive runs at least every few hundredths of a second while next() waits.
    GpsdSource(const std::string& address, KeepAlive keepAlive = {});
    ~GpsdSource() override;
    GpsdSource(const GpsdSource&) = delete;
    GpsdSource& operator=(const GpsdSource&) = delete;

    std::optional<GnssReport> next(double waitSeconds) override;

private:
    std::optional<GnssReport> readOne();

    std::unique_ptr<gps_data_t> data_;
    KeepAlive keepAlive_;
    bool open_ = false;
    bool gone_ = false;
};

struct GpsdAddress {
    std::string host;
    std::string port;
};
// host, host:port, [v6-address] or [v6-address]:port; nullopt when it is none of these.
std::optional<GpsdAddress> parseGpsdAddress(const std::string& address);

} // namespace ds
