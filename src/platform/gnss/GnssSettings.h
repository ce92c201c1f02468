// What the GNSS position needs to know: where gpsd listens and how a position is judged.
#pragma once

#include <string>

namespace ds {

struct GnssSettings {
    std::string source = "127.0.0.1:2947"; // gpsd's host[:port]
    int averageSeconds = 10;               // of receiver time, from the first good 3-D fix
    int timeoutSeconds = 60;               // for a good 3-D fix, and for any fix while averaging
    double maxErrorMetres = 20;            // the receiver's horizontal error estimate, at most
};

} // namespace ds
