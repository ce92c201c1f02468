// Where host names are looked up: the system's resolver, or a stand-in that tests control.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ds {

class NameResolver {
public:
    virtual ~NameResolver() = default;

    // Blocks until the resolver answers. Gives the host's addresses as numeric text ("127.0.0.1",
    // "::1"), possibly none; throws std::runtime_error with the resolver's reason when the name
    // does not resolve.
    virtual std::vector<std::string> addressesOf(const std::string& host) = 0;
};

// getaddrinfo, so /etc/hosts, the name service switch and the system's DNS settings apply.
std::shared_ptr<NameResolver> systemResolver();

} // namespace ds
