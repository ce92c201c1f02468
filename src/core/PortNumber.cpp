#include "core/PortNumber.h"

namespace ds {

std::optional<int> parsePortNumber(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    int port = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        port = port * 10 + (c - '0');
        // Stopping here keeps a long run of digits from overflowing.
        if (port > 65535)
            return std::nullopt;
    }
    if (port < 1)
        return std::nullopt;
    return port;
}

} // namespace ds
