/*
 * Turns a host name into numeric address text in two steps: getaddrinfo yields a linked list of
 * IPv4 and IPv6 entries, and getnameinfo formats each one without a further lookup.
 */
#include "platform/http/NameResolver.h"

#include <memory>
#include <netdb.h>
#include <stdexcept>
#include <sys/socket.h>

namespace ds {
namespace {

struct AddrInfoFree {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

class SystemResolver : public NameResolver {
public:
    std::vector<std::string> addressesOf(const std::string& host) override {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        // Without a socket type, getaddrinfo may list one address several times, once for each
        // kind of socket.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
        if (status != 0)
            throw std::runtime_error(::gai_strerror(status));
        // Takes ownership only after success, so the list is freed even if adding a string throws.
        const std::unique_ptr<addrinfo, AddrInfoFree> list(found);

        std::vector<std::string> addresses;
        for (const addrinfo* entry = list.get(); entry; entry = entry->ai_next) {
            char text[NI_MAXHOST];
            if (::getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0,
                              NI_NUMERICHOST) == 0)
                addresses.emplace_back(text);
        }
        return addresses;
    }
};

} // namespace

std::shared_ptr<NameResolver> systemResolver() {
    return std::make_shared<SystemResolver>();
}

} // namespace ds
