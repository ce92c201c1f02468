/*
 * Hashes the whole input in one libcrypto call; failure throws, so callers never get an empty
 * digest.
 */
#include "platform/crypto/Sha256.h"

#include <openssl/evp.h>
#include <stdexcept>

namespace ds {

std::string sha256(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1 ||
        length != 32)
        throw std::runtime_error("SHA-256 is not available from libcrypto");
    // The explicit length keeps zero bytes inside the digest.
    return std::string(reinterpret_cast<const char*>(digest), length);
}

} // namespace ds
