// A plain-HTTP GET with hard limits, for checking that a device on a local network answers. The
// caller's keepAlive runs while the exchange is under way.
#pragma once

#include "core/KeepAlive.h"
#include "platform/http/HostLookup.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace ds {

struct HttpLimits {
    std::chrono::milliseconds connectTimeout{5000}; // the name's lookup included
    std::chrono::milliseconds totalTimeout{15000};
    std::size_t maxBodyBytes = 1024 * 1024;
    long maxRedirects = 5;
};

struct HttpResponse {
    long status = 0;      // of the final answer, after redirects
    std::string body;     // raw bytes
    std::string finalUrl; // where the last redirect led
};

// One GET over plain HTTP, never through a proxy. Redirects are followed only on the same host
// and port: an answer from anywhere else is not the device's. Interim (1xx) answers are passed
// over, except 101, after which the connection no longer speaks HTTP. Any final status is
// returned; a failed exchange (no connection, a redirect elsewhere, a limit reached, a broken
// transfer) throws CommandFailure saying what went wrong. A host name is looked up through names.
// keepAlive is called at least every 50 ms.
HttpResponse httpGet(const std::string& url, const HttpLimits& limits = {},
                     const KeepAlive& keepAlive = {}, HostLookup& names = HostLookup::shared());

} // namespace ds
