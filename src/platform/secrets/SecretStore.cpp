#include "platform/secrets/SecretStore.h"

namespace ds {

void loadSecrets(Settings& settings, SecretStore& store, const EnvironmentLookup& env,
                 const SecretsWanted& wanted) {
    for (const auto& info : settingCatalogue()) {
        if (!info.secret || !info.text || (wanted && !wanted(info.name)))
            continue;
        if (auto value = env(info.environment)) {
            settings.*info.text = *value;
            continue;
        }
        const auto lookup = store.read(info.name);
        if (lookup.status == SecretLookup::Status::Found)
            settings.*info.text = lookup.value;
    }
}

} // namespace ds
