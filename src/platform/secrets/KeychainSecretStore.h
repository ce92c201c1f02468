// Secrets in the OS keyring (Secret Service, KWallet, macOS Keychain, Windows Credential Store)
// through QtKeychain, under the service name "depthsurvey".
#pragma once

#include "platform/secrets/SecretStore.h"

#include <chrono>

namespace ds {

class KeychainSecretStore : public SecretStore {
public:
    // A keyring that does not answer within the timeout counts as unavailable, so a missing or
    // stuck keyring daemon never holds the program.
    explicit KeychainSecretStore(std::string service = "depthsurvey",
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
    SecretLookup read(const std::string& name) override;
    void write(const std::string& name, const std::string& value) override;

private:
    std::string service_;
    std::chrono::milliseconds timeout_;
};

} // namespace ds
