// Splits a received MIME message into its header fields and parts, so that tests can check each
// field and part on its own.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ds::test {

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

struct MimeEntity {
    HeaderFields headers;
    std::string body;
};

// Header block and body split at the first empty line; fields in order, unfolded.
MimeEntity splitEntity(const std::string& text);

// The value of the boundary parameter of a multipart Content-Type, or empty.
std::string boundaryOf(const std::string& contentType);

// The parts between "--boundary" delimiters (each delimiter's leading CR LF belongs to it).
// closed tells whether the closing delimiter was found.
std::vector<std::string> multipartBodies(const std::string& body, const std::string& boundary,
                                         bool& closed);

} // namespace ds::test
