// The system-wide settings file that the package installs: it supplies mapBase, sets nothing
// else, and each setting's commented example is a value the program accepts.
#include "core/Settings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace {

// Joined to the macro as adjacent string literals, so DS_SOURCE_DIR has to be defined as a quoted
// string.
const std::filesystem::path kSystemFile = DS_SOURCE_DIR "/packaging/settings.ini";

using Env = std::map<std::string, std::string>;

// Only the given file: no user file, no system folder, no DEPTHSURVEY_* variable of this process.
ds::LoadedSettings loadOnly(const std::filesystem::path& file,
                            const std::filesystem::path& emptyDir) {
    // The user and system folders all point at the test's own directory, so whatever differs
    // between two loads comes from the given file.
    const Env env = {{"DEPTHSURVEY_SETTINGS", file.string()},
                     {"XDG_CONFIG_HOME", emptyDir.string()},
                     {"XDG_CONFIG_DIRS", emptyDir.string()},
                     {"HOME", emptyDir.string()}};
    // The map is copied into the callback. A name that is not in it reads as unset, even if the
    // test process has such a variable.
    return ds::loadSettings([env](const char* name) -> std::optional<std::string> {
        if (auto it = env.find(name); it != env.end())
            return it->second;
        return std::nullopt;
    });
}

// The text member pointer is null for the port, which is a number and is compared in decimal form.
std::string valueOf(const ds::Settings& settings, const ds::SettingInfo& info) {
    return info.text ? settings.*info.text : std::to_string(settings.smtpPort);
}

// An empty list gives "", so comparing with "" prints the problems themselves when a test fails.
std::string joined(const std::vector<std::string>& problems) {
    std::string text;
    for (const auto& problem : problems)
        text += problem + "\n";
    return text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

TEST(SystemSettingsFile, SetsMapBaseAndLeavesEveryOtherSettingBuiltIn) {
    ds::test::TempDir dir;
    ds::test::writeFile(dir.path() / "empty.ini", "");
    // The baseline goes through the same loader and environment as the installed file, so the two
    // results differ only by what that file sets.
    const auto builtIn = loadOnly(dir.path() / "empty.ini", dir.path()).settings;
    const auto loaded = loadOnly(kSystemFile, dir.path());
    const auto& installed = loaded.settings;

    EXPECT_EQ(joined(loaded.problems), "");

    EXPECT_EQ(installed.mapBase, "https://www.google.com");
    for (const auto& info : ds::settingCatalogue())
        if (std::string(info.name) != "mapBase")
            EXPECT_EQ(valueOf(installed, info), valueOf(builtIn, info)) << info.name;
}

TEST(SystemSettingsFile, DocumentsEverySettingWithAnExampleTheProgramAccepts) {
    const auto text = ds::test::readFile(kSystemFile);
    const auto fileLines = lines(text);
    std::map<std::string, std::string> examples; // name -> value of its "#name=value" line
    for (const auto& line : fileLines) {
        const auto equals = line.find('=');
        // An example has no space after its '#', which keeps out prose lines that happen to
        // contain '='. The first '=' splits the line: "#a=b=c" gives name a and value b=c.
        if (line.size() > 1 && line[0] == '#' && line[1] != ' ' && equals != std::string::npos)
            examples[line.substr(1, equals - 1)] = line.substr(equals + 1);
    }

    ds::test::TempDir dir;
    std::string uncommented;
    for (const auto& info : ds::settingCatalogue()) {
        const std::string name = info.name;
        EXPECT_NE(text.find(name + " (" + info.environment + ")"), std::string::npos)
            << name << " has no comment naming it and its variable";
        if (info.secret) {
            EXPECT_EQ(examples.count(name), 0U) << "a secret has no place in a settings file";
            continue;
        }
        if (name == "mapBase")
            continue;
        // Checked before examples[name] is read, since operator[] would add an empty entry for a
        // missing name.
        ASSERT_EQ(examples.count(name), 1U) << name << " has no commented example line";
        uncommented += name + "=" + examples[name] + "\n";
    }
    ds::test::writeFile(dir.path() / "examples.ini", uncommented);
    const auto loaded = loadOnly(dir.path() / "examples.ini", dir.path());
    EXPECT_EQ(joined(loaded.problems), "");
    // An accepted example must also come back unchanged, so a value that was silently replaced by
    // the built-in one fails here.
    for (const auto& info : ds::settingCatalogue())
        if (examples.count(info.name))
            EXPECT_EQ(valueOf(loaded.settings, info), examples[info.name]) << info.name;
}

} // namespace
