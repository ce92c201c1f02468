// Where the secret settings (mail password, unit key) are kept: the OS keyring, never the
// settings file. The environment overrides the keyring for automation.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// One secret setting: its name in the store, the variable that overrides the store, and where its
// value goes.
struct SecretSetting {
    std::string name;
    std::string environment;
    std::string* value;
};

// Reads a variable of the environment; nullopt when it is not set.
using SecretEnvironment = std::function<std::optional<std::string>(const char* name)>;

// Fills every secret that is wanted (all when `wanted` is empty): its variable, when set, wins,
// else the store's value. A store that cannot answer leaves the secret as it was; the command
// that needs it reports it missing.
void loadSecrets(const std::vector<SecretSetting>& secrets, SecretStore& store,
                 const SecretEnvironment& env, const SecretsWanted& wanted = {});

} // namespace ds
