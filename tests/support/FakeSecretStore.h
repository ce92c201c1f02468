// An in-memory keyring for tests that need no keyring daemon.
#pragma once

#include "core/CommandFailure.h"
#include "platform/secrets/SecretStore.h"

#include <map>
#include <set>

namespace ds::test {

class FakeSecretStore : public SecretStore {
public:
    std::map<std::string, std::string> secrets;
    // Consulted by read only; write depends on writable and locked.
    bool available = true;
    bool writable = true;
    std::set<std::string> locked; // names the store refuses even when writable
    // Counts every lookup, including those that end as Unavailable or Missing.
    int reads = 0;

    SecretLookup read(const std::string& name) override {
        ++reads;
        if (!available)
            return {SecretLookup::Status::Unavailable, {}, "no keyring"};
        const auto found = secrets.find(name);
        // A name stored with an empty value is still Found; only an absent name is Missing.
        if (found == secrets.end())
            return {SecretLookup::Status::Missing, {}, {}};
        return {SecretLookup::Status::Found, found->second, {}};
    }
    void write(const std::string& name, const std::string& value) override {
        // Throws before the map is touched, so a refused write leaves any earlier value in place.
        if (!writable || locked.count(name))
            throw CommandFailure(name + " not stored: the keyring is locked");
        secrets[name] = value;
    }
};

} // namespace ds::test
