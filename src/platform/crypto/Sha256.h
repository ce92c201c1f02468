// SHA-256 through OpenSSL's libcrypto, which uses the processor's SHA instructions where it has
// them: a survey's files are hashed on every upload and every fetch, and the toolkit's own
// SHA-256 takes about ten times as long.
#pragma once

#include <string>
#include <string_view>

namespace ds {

// The 32 bytes of the digest of `bytes`.
std::string sha256(std::string_view bytes);

} // namespace ds
