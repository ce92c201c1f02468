/*
 * Checks how secrets reach the settings and what the keyring-backed store does when there is no
 * keyring. The loading tests put a fake store and a made-up environment in front of loadSecrets,
 * then read the result from the same Settings object that secretSettings was given. An environment
 * value comes first, then the keyring, and a secret found in neither stays empty. The last test
 * uses the real KeychainSecretStore, with the process environment pointed at a temporary home.
 */
#include "app/ModuleSettings.h"
#include "core/CommandFailure.h"
#include "platform/secrets/KeychainSecretStore.h"
#include "support/EnvironmentChange.h"
#include "support/ExpectFailure.h"
#include "support/FakeEnvironment.h"
#include "support/FakeSecretStore.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

// One row of the table: what the environment and the keyring hold, then the two passwords expected
// in the settings. The environment is keyed by variable name, the keyring by secret name.
struct SecretCase {
    const char* name;
    std::map<std::string, std::string> environment;
    std::map<std::string, std::string> keyring;
    bool keyringAvailable;
    std::string mailPassword;
    std::string unitKey;
};

TEST(LoadSecrets, EnvironmentWinsOverTheKeyring) {
    // Presence decides, not content: a variable set to the empty string still hides the keyring's
    // value. An unavailable keyring leaves its secrets empty without failing the load, and the
    // environment still counts.
    const std::vector<SecretCase> cases = {
        {"keyring only",
         {},
         {{"mailPassword", "ring-pw"}, {"unitKey", "ring-key"}},
         true,
         "ring-pw",
         "ring-key"},
        {"environment over keyring",
         {{"DEPTHSURVEY_MAIL_PASSWORD", "env-pw"}},
         {{"mailPassword", "ring-pw"}, {"unitKey", "ring-key"}},
         true,
         "env-pw",
         "ring-key"},
        {"empty environment value still wins",
         {{"DEPTHSURVEY_UNIT_KEY", ""}},
         {{"unitKey", "ring-key"}},
         true,
         "",
         ""},
        {"nothing stored", {}, {}, true, "", ""},
        {"keyring unavailable",
         {{"DEPTHSURVEY_UNIT_KEY", "env-key"}},
         {{"mailPassword", "x"}},
         false,
         "",
         "env-key"},
        {"secret names are not the variable names", {{"mailPassword", "wrong"}}, {}, true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ds::test::FakeSecretStore store;
        store.secrets = c.keyring;
        store.available = c.keyringAvailable;
        ds::Settings settings;
        // An ordinary setting, filled in beforehand to show that loading secrets leaves the other
        // fields alone.
        settings.fromaddr = "kept@example.test";
        ds::loadSecrets(ds::secretSettings(settings), store,
                        ds::test::environmentWith(c.environment));
        EXPECT_EQ(settings.mailPassword, c.mailPassword);
        EXPECT_EQ(settings.unitKey, c.unitKey);
        EXPECT_EQ(settings.fromaddr, "kept@example.test");
    }
}

// A command asks the keyring only for the secrets it can use: the others stay empty, even when
// the keyring or the environment holds them, and the keyring is not asked at all when none is.
TEST(LoadSecrets, OnlyWantedSecretsAreLookedUp) {
    struct Case {
        const char* name;
        std::set<std::string> wanted;
        std::string mailPassword;
        std::string unitKey;
        int keyringReads;
    };
    // A read is counted only when a wanted secret is missing from the environment. With both
    // wanted, unitKey comes from its variable and mailPassword alone costs a read; with unitKey
    // alone the count is 0.
    const std::vector<Case> cases = {
        {"both", {"mailPassword", "unitKey"}, "ring-pw", "env-key", 1},
        {"mail only", {"mailPassword"}, "ring-pw", "", 1},
        {"unit key only", {"unitKey"}, "", "env-key", 0},
        {"none", {}, "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ds::test::FakeSecretStore store;
        store.secrets = {{"mailPassword", "ring-pw"}, {"unitKey", "ring-key"}};
        ds::Settings settings;
        ds::loadSecrets(ds::secretSettings(settings), store,
                        ds::test::environmentWith({{"DEPTHSURVEY_UNIT_KEY", "env-key"}}),
                        [&](const std::string& name) { return c.wanted.count(name) > 0; });
        EXPECT_EQ(settings.mailPassword, c.mailPassword);
        EXPECT_EQ(settings.unitKey, c.unitKey);
        EXPECT_EQ(store.reads, c.keyringReads);
    }
}

// With no session bus there is no keyring: the store must say so promptly, refuse to store, and
// never fall back to a plain file.
TEST(KeychainSecretStore, WithoutAKeyringNothingIsStoredInClear) {
    ds::test::TempDir home;
    ds::test::EnvironmentChange environment;
    // The socket path is inside the new temporary directory and nothing creates it, so no bus can
    // answer there.
    environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home.path() / "no-bus").string());
    // Both places where a fallback file would naturally go are moved under the temporary home, so
    // the search at the end can find one.
    environment.set("HOME", home.path().string());
    environment.set("XDG_CONFIG_HOME", (home.path() / ".config").string());

    ds::KeychainSecretStore store("depthsurvey-test", std::chrono::seconds(5));
    const auto lookup = store.read("mailPassword");
    EXPECT_NE(lookup.status, ds::SecretLookup::Status::Found);
    EXPECT_TRUE(lookup.value.empty());
    // The message must name the secret that was not stored, but must not repeat its value.
    ds::test::expectFailure([&] { store.write("mailPassword", "clear-text-canary"); },
                            testing::AllOf(testing::StartsWith("mailPassword not stored"),
                                           testing::Not(testing::HasSubstr("clear-text-canary"))));
    // This has to come after the write attempt. It goes through subdirectories too, hidden ones
    // included, and reads regular files only, since a directory has no text to search.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(ds::test::readFile(entry.path()).find("clear-text-canary"), std::string::npos)
                << entry.path();
        }
    }
}

} // namespace
