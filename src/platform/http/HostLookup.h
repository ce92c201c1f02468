// Looking up a host name without holding the caller past its time limit and without piling up
// lookups: each runs on a thread of its own, and at most one is pending at a time.
#pragma once

#include "core/KeepAlive.h"
#include "platform/http/NameResolver.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace ds {

class HostLookup {
public:
    struct Result {
        enum class Outcome {
            Found,    // addresses holds what the resolver gave, possibly nothing
            NotFound, // reason holds the resolver's reason
            TimedOut, // the lookup is still pending when the deadline passed
            Busy      // another name's lookup is still pending; reason holds that name
        };
        Outcome outcome = Outcome::NotFound;
        std::vector<std::string> addresses;
        std::string reason;
    };

    explicit HostLookup(std::shared_ptr<NameResolver> resolver);
    // A pending lookup is left to finish on its own.
    ~HostLookup();
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // The addresses of host, waiting at most until deadline and calling keepAlive at least every
    // 50 ms meanwhile. A lookup that a caller gave up on stays pending: a later call for the same
    // host waits for it rather than starting another, a call for another host is Busy at once.
    Result find(const std::string& host, std::chrono::steady_clock::time_point deadline,
                const KeepAlive& keepAlive = {});

    // The one every probe of this program shares, over the system's resolver: a stalled lookup
    // outlives the scan that started it, so the limit of one must hold across scans.
    static HostLookup& shared();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace ds
