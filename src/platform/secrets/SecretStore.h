// Where the secret settings (mail password, unit key) are kept: the OS keyring, never the
// settings file. The environment overrides the keyring for automation.
#pragma once

#include "core/Settings.h"

#include <functional>
#include <string>

namespace ds {

struct SecretLookup {
    enum class Status { Found, Missing, Unavailable };
    Status status = Status::Missing;
    std::string value;   // only when Found
    std::string problem; // only when Unavailable: why the store could not answer
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // name is the setting's name, e.g. "mailPassword".
    virtual SecretLookup read(const std::string& name) = 0;
    // Throws CommandFailure with a one-line reason when the secret could not be stored.
    virtual void write(const std::string& name, const std::string& value) = 0;
};

// Which secret settings (by name) a command may need; the others are not looked up.
using SecretsWanted = std::function<bool(const std::string& name)>;

// Fills every secret setting that is wanted (all when `wanted` is empty): a DEPTHSURVEY_*
// variable that is set wins, else the store's value. A store that cannot answer leaves the secret
// empty; the command that needs it reports it missing.
void loadSecrets(Settings& settings, SecretStore& store, const EnvironmentLookup& env,
                 const SecretsWanted& wanted = {});

} // namespace ds
