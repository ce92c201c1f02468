// The settings file reader: the user's or a system settings.ini, hand-edited or damaged. Loading
// never fails as a whole, a value is taken whole or refused, and saving one setting keeps what
// every other line of the file said.
#include "FuzzCheck.h"
#include "FuzzFile.h"
#include "core/CommandFailure.h"
#include "core/IniDocument.h"
#include "core/Settings.h"

#include <QByteArray>
#include <QString>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

ds::LoadedSettings loadFrom(const std::filesystem::path& file, const std::filesystem::path& home) {
    const auto env = [&](const char* name) -> std::optional<std::string> {
        const std::string key(name);
        if (key == "DEPTHSURVEY_SETTINGS")
            return file.string();
        if (key == "XDG_CONFIG_DIRS" || key == "HOME")
            return home.string(); // no system files in there
        return std::nullopt;
    };
    return ds::loadSettings(env);
}

// Every plain setting's value, and which were refused.
std::map<std::string, std::string> plainValues(const ds::Settings& settings) {
    std::map<std::string, std::string> values;
    for (const auto& info : ds::settingCatalogue()) {
        if (info.secret)
            continue;
        values[info.name] = info.text ? settings.*info.text : std::to_string(settings.smtpPort);
        if (settings.refused.count(info.name))
            values[info.name] = "(refused)";
    }
    return values;
}

// Decoding drops a byte order mark at the very start, so the text goes after a letter: a value
// may start with U+FEFF and still be text.
bool isUtf8(const std::string& text) {
    const QByteArray raw =
        "a" + QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
    return QString::fromUtf8(raw).toUtf8() == raw;
}

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool startsWithByteOrderMark(const std::string& text) {
    return text.rfind("\xEF\xBB\xBF", 0) == 0;
}

bool holdsControl(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f')
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ds::fuzz::ScratchFolder folder;
    const std::string text(reinterpret_cast<const char*>(data), size);

    // What the writer writes, the reader reads back unchanged.
    const ds::IniDocument document(text);
    for (const auto& entry : document.entries()) {
        FUZZ_CHECK(entry.value.has_value() != !entry.refusal.empty());
        // Not even a character cut short at the value's very end gets through.
        FUZZ_CHECK(!entry.value || isUtf8(*entry.value));
        if (entry.value && !holdsControl(*entry.value)) {
            const auto again =
                ds::IniDocument::decodeValue(ds::IniDocument::encodeValue(*entry.value));
            FUZZ_CHECK(again.value && *again.value == *entry.value);
        }
    }
    // Values are text: bytes that are not UTF-8 are refused on reading, never taken.
    if (!holdsControl(text) && isUtf8(text)) {
        const auto again = ds::IniDocument::decodeValue(ds::IniDocument::encodeValue(text));
        FUZZ_CHECK(again.value && *again.value == text);
    }

    const auto file = folder.write("settings.ini", data, size);
    const auto before = loadFrom(file, folder.path());
    for (const auto& [name, reason] : before.settings.refused) {
        const auto* info = ds::findSetting(name);
        FUZZ_CHECK(info && !info->secret && !reason.empty());
    }

    // Saving one setting changes that one and no other.
    try {
        ds::saveSettings({{"makerSite", "https://maker.example/a,b;c"}}, file.string());
    } catch (const ds::CommandFailure&) {
        FUZZ_CHECK(false);
    }
    // The byte order mark stays as it was.
    FUZZ_CHECK(startsWithByteOrderMark(readAll(file)) == startsWithByteOrderMark(text));
    const auto after = loadFrom(file, folder.path());
    FUZZ_CHECK(after.settings.makerSite == "https://maker.example/a,b;c");
    FUZZ_CHECK(!after.settings.refused.count("makerSite"));
    auto expected = plainValues(before.settings);
    auto actual = plainValues(after.settings);
    expected.erase("makerSite");
    actual.erase("makerSite");
    FUZZ_CHECK(actual == expected);
    return 0;
}
