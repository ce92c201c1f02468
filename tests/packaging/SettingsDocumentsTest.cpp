// The settings are described in three files besides the code: the settings guide
// (docs/settings.md), the SETTINGS section shared by the man pages (docs/man/settings.scd.part)
// and the system settings file the package installs (packaging/settings.ini). Each must list
// every setting of the catalogue, in its order, under its environment variable, with the
// catalogue's built-in value and a description that begins with the catalogue's sentence; and
// the catalogue's built-in values must be the ones the program really starts with.
#include "core/Settings.h"
#include "support/TempDir.h"
#include "support/TextLines.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kSource = DS_SOURCE_DIR;

// A built-in value as a document states it: nullopt for "none", "" for "empty".
using BuiltIn = std::optional<std::string>;

struct Listed {
    std::string name;
    std::string environment;
    std::optional<BuiltIn> builtIn; // unset when the document states none that can be read
    std::string description;        // markup dropped, white space collapsed
};

BuiltIn catalogueBuiltIn(const ds::SettingInfo& info) {
    return info.builtIn ? BuiltIn(info.builtIn) : std::nullopt;
}

std::string shown(const std::optional<BuiltIn>& value) {
    if (!value)
        return "(not stated)";
    return *value ? "\"" + **value + "\"" : "none";
}

// Runs of white space made one space; with `dropMarks`, the emphasis and code marks of Markdown
// and scdoc dropped as well.
std::string plain(const std::string& text, bool dropMarks = true) {
    std::string out;
    for (const char c : text) {
        if (dropMarks && (c == '*' || c == '`' || c == '_'))
            continue;
        if (c == ' ' || c == '\t' || c == '\n') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
            continue;
        }
        out += c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// A name in code marks, as it stands inside them.
std::string code(const std::string& cell) {
    if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`')
        return cell.substr(1, cell.size() - 2);
    return cell;
}

// The value that starts `text`: "none…" and "empty…" by their word, a value in code or bold
// marks up to the closing mark, any other one word without the punctuation after it.
std::optional<BuiltIn> readValue(std::string text) {
    if (text.rfind("none", 0) == 0)
        return BuiltIn();
    if (text.rfind("empty", 0) == 0)
        return BuiltIn("");
    if (!text.empty() && (text[0] == '`' || text[0] == '*')) {
        const auto close = text.find(text[0], 1);
        if (close == std::string::npos)
            return std::nullopt;
        return BuiltIn(text.substr(1, close - 1));
    }
    const auto end = text.find_first_of(" \t\n");
    std::string word = text.substr(0, end);
    while (!word.empty() && (word.back() == '.' || word.back() == ';' || word.back() == ','))
        word.pop_back();
    if (word.empty())
        return std::nullopt;
    return BuiltIn(word);
}

// docs/settings.md: the table "| Setting | Environment variable | Default | Meaning |".
std::vector<Listed> settingsGuide(const std::string& text) {
    std::vector<Listed> listed;
    for (const auto& line : ds::test::lines(text)) {
        if (line.rfind("| `", 0) != 0)
            continue;
        std::vector<std::string> cells;
        std::size_t at = 1;
        for (auto bar = line.find('|', at); bar != std::string::npos; bar = line.find('|', at)) {
            auto cell = line.substr(at, bar - at);
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
            at = bar + 1;
        }
        if (cells.size() != 4)
            continue;
        listed.push_back({code(cells[0]), code(cells[1]), readValue(cells[2]), plain(cells[3])});
    }
    return listed;
}

// A heading line and the paragraph under it, as a document lists one setting.
struct Heading {
    std::smatch match;
    std::string paragraph;
};

// Every line of `all` that matches `heading`, with the lines after it that `under` keeps (it
// gives a line's text for the paragraph, or nullopt where the paragraph ends).
template <typename Under>
std::vector<Heading> headings(const std::vector<std::string>& all, const std::regex& heading,
                              Under under) {
    std::vector<Heading> found;
    for (std::size_t i = 0; i < all.size(); ++i) {
        Heading h;
        if (!std::regex_match(all[i], h.match, heading))
            continue;
        while (i + 1 < all.size()) {
            const auto kept = under(all[i + 1]);
            if (!kept)
                break;
            h.paragraph += *kept + "\n";
            ++i;
        }
        found.push_back(std::move(h));
    }
    return found;
}

// docs/man/settings.scd.part: "*name*, *VARIABLE*" and the indented paragraph under it, which
// states "Built-in: value".
std::vector<Listed> manPages(const std::string& text) {
    static const std::regex heading(R"(^\*(\w+)\*, \*(\w+)\*$)");
    const auto all = ds::test::lines(text);
    std::vector<Listed> listed;
    for (const auto& h : headings(all, heading, [](const std::string& line) {
             return !line.empty() && line[0] == '\t' ? std::optional(line) : std::nullopt;
         })) {
        std::optional<BuiltIn> builtIn;
        const std::string words = plain(h.paragraph, false);
        if (const auto stated = words.find("Built-in: "); stated != std::string::npos)
            builtIn = readValue(words.substr(stated + 10));
        listed.push_back({h.match[1], h.match[2], builtIn, plain(h.paragraph)});
    }
    return listed;
}

// packaging/settings.ini: "# name (VARIABLE), built-in: value" and the comment lines under it.
std::vector<Listed> systemSettingsFile(const std::string& text) {
    static const std::regex heading(R"(^# (\w+) \((\w+)\), built-in: (.*)$)");
    const auto all = ds::test::lines(text);
    std::vector<Listed> listed;
    for (const auto& h : headings(all, heading, [](const std::string& line) {
             return line.rfind("# ", 0) == 0 ? std::optional(line.substr(2)) : std::nullopt;
         }))
        listed.push_back({h.match[1], h.match[2], readValue(h.match[3]), plain(h.paragraph)});
    return listed;
}

// Checks one document's list against the catalogue; `secretsListed` says whether the document
// lists the secrets too (a settings file cannot hold them).
void expectAgreesWithCatalogue(const std::string& document, const std::vector<Listed>& listed,
                               bool secretsListed) {
    SCOPED_TRACE(document);
    std::vector<std::string> expectedOrder, actualOrder;
    for (const auto& info : ds::settingCatalogue())
        if (secretsListed || !info.secret)
            expectedOrder.push_back(info.name);
    for (const auto& entry : listed)
        actualOrder.push_back(entry.name);
    EXPECT_EQ(actualOrder, expectedOrder) << "every setting once, in the catalogue's order";

    for (const auto& entry : listed) {
        const auto* info = ds::findSetting(entry.name);
        if (!info) {
            ADD_FAILURE() << entry.name << " is no setting";
            continue;
        }
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.environment, info->environment);
        EXPECT_EQ(shown(entry.builtIn), shown(catalogueBuiltIn(*info)));
        // The sentence may go on past its full stop, with a colon or a semicolon.
        std::string meaning = (info->secret ? "Secret. " : "") + plain(info->meaning);
        meaning.pop_back();
        EXPECT_EQ(entry.description.substr(0, meaning.size()), meaning)
            << "the description begins with the catalogue's sentence";
    }
}

TEST(SettingsDocuments, TheSettingsGuideListsEverySettingAsTheCatalogueHasIt) {
    const auto listed = settingsGuide(ds::test::readFile(kSource / "docs/settings.md"));
    expectAgreesWithCatalogue("docs/settings.md", listed, true);
}

TEST(SettingsDocuments, TheManPagesListEverySettingAsTheCatalogueHasIt) {
    const auto listed = manPages(ds::test::readFile(kSource / "docs/man/settings.scd.part"));
    expectAgreesWithCatalogue("docs/man/settings.scd.part", listed, true);
}

TEST(SettingsDocuments, TheSystemSettingsFileListsEveryPlainSettingAsTheCatalogueHasIt) {
    const auto text = ds::test::readFile(kSource / "packaging/settings.ini");
    expectAgreesWithCatalogue("packaging/settings.ini", systemSettingsFile(text), false);
    for (const auto& info : ds::settingCatalogue()) {
        if (info.secret) {
            EXPECT_NE(text.find(std::string(info.name) + " (" + info.environment + ")"),
                      std::string::npos)
                << "the file says where the secret " << info.name << " goes instead";
        }
    }
}

TEST(SettingsDocuments, TheReadmeLeavesTheListToTheSettingsGuide) {
    const auto readme = ds::test::readFile(kSource / "README.md");
    EXPECT_NE(readme.find("](docs/settings.md)"), std::string::npos);
    // A table of settings in the README would be a fourth copy to keep in step.
    for (const auto& row : settingsGuide(readme))
        EXPECT_FALSE(ds::findSetting(row.name)) << row.name << " is listed in the README";
}

TEST(SettingsDocuments, TheCataloguesBuiltInValuesAreTheOnesTheProgramStartsWith) {
    ds::test::TempDir dir;
    const std::map<std::string, std::string> env = {
        {"HOME", "/home/ann"},
        {"XDG_DATA_HOME", "/srv/data"},
        {"XDG_CONFIG_HOME", dir.path().string()},
        {"XDG_CONFIG_DIRS", (dir.path() / "none").string()},
    };
    const auto loaded = ds::loadSettings([&env](const char* name) -> std::optional<std::string> {
        if (auto it = env.find(name); it != env.end())
            return it->second;
        return std::nullopt;
    });
    ASSERT_TRUE(loaded.problems.empty()) << loaded.problems.front();
    for (const auto& info : ds::settingCatalogue()) {
        SCOPED_TRACE(info.name);
        ASSERT_NE(info.meaning, nullptr);
        const std::string actual =
            info.text ? loaded.settings.*info.text : std::to_string(loaded.settings.smtpPort);
        std::string expected = info.builtIn ? info.builtIn : "";
        if (const auto at = expected.find("$XDG_DATA_HOME"); at != std::string::npos)
            expected.replace(at, 14, "/srv/data");
        EXPECT_EQ(actual, expected);
        if (info.secret) {
            EXPECT_EQ(info.builtIn, nullptr) << "a secret has no built-in value";
        }
    }
}

} // namespace
