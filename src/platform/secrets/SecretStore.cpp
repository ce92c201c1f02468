/*
 * Fills each wanted secret from the environment first and asks the store only when the variable is
 * absent; when neither has it, the target keeps its value.
 */
#include "platform/secrets/SecretStore.h"

namespace ds {

void loadSecrets(const std::vector<SecretSetting>& secrets, SecretStore& store,
                 const SecretEnvironment& env, const SecretsWanted& wanted) {
    for (const auto& secret : secrets) {
        // An empty wanted lets every secret through.
        if (wanted && !wanted(secret.name))
            continue;
        if (auto value = env(secret.environment.c_str())) {
            *secret.value = *value;
            continue;
        }
        const auto lookup = store.read(secret.name);
        if (lookup.status == SecretLookup::Status::Found)
            *secret.value = lookup.value;
    }
}

} // namespace ds
