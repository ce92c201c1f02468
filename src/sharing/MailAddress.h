// Checks of the addresses and the server name that go into the report e-mail's headers and SMTP
// commands unchanged. Each returns an empty text when the value is fit, otherwise what is wrong
// with it, worded to follow the value's name ("holds a space").
#pragma once

#include <string>
#include <string_view>

namespace ds {

// The longest address SMTP can carry in a path (RFC 5321: 256 octets with the angle brackets).
inline constexpr std::size_t kLongestAddress = 254;

// A plain address: local-part@domain in ASCII, no display name, no angle brackets, no list, no
// quoting or comments, no spaces or control characters, at most 254 characters.
std::string plainAddressProblem(std::string_view address);

// A host name or IPv4 address: letters, digits, "-" and "." in labels of 1 to 63 characters, at
// most 253 characters; no port, path, user or spaces.
std::string hostNameProblem(std::string_view host);

} // namespace ds
