// The settings file's INI text: a small strict reader that takes each value whole or refuses it
// with a reason, and an editor that changes single keys and keeps every other byte as written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ds {

class IniDocument {
public:
    // One key=value line of the [General] section (or before any section).
    struct Entry {
        int line = 0; // 1-based
        std::string key;
        std::optional<std::string> value; // the text, when it could be read whole
        std::string refusal;              // why not, when value is empty: "holds a comma: …"
    };
    // A line that is no setting of [General]: in another section, or no key=value at all.
    struct Stray {
        int line = 0;
        std::string key;     // empty for a line that is not key=value
        std::string section; // the section the key is in
    };

    IniDocument() = default;
    explicit IniDocument(std::string_view text);

    // In file order; when a key repeats, the last one counts.
    std::vector<Entry> entries() const;
    std::vector<Stray> strays() const;

    // Sets key in [General]: its last line is rewritten, earlier repeats are removed; a new key
    // goes after the section's last setting. Linear in the length of the text, however many
    // repeats there are.
    void set(const std::string& key, const std::string& value);
    // Removes every [General] line of key.
    void remove(const std::string& key);

    // The text as read, byte order mark and each line's own line end included, with the edits;
    // a new line ends like the file's first line.
    std::string text() const;

    // The value as set() writes it after "key=": quoted when it holds ',', ';' or '"' or starts
    // or ends with a space, '\' and '"' escaped, a leading '@' doubled. Reads back unchanged.
    static std::string encodeValue(const std::string& value);
    // Reads the text after "key=" (a value or a reason for refusing it, see Entry).
    static Entry decodeValue(std::string_view raw);
    // Why value cannot be a setting's text (bytes that are not UTF-8, a control character);
    // empty when it can. Applies to a value from anywhere, not only from a file.
    static std::string textProblem(std::string_view value);

private:
    struct Line;
    struct TextLine {
        std::string text;
        std::string end; // "\n", "\r\n"; for the last line also "" or "\r"
    };
    std::vector<Line> parse() const;
    // Removes the lines marked in drop (one mark per line) in one pass.
    void dropLines(const std::vector<bool>& drop);

    std::vector<TextLine> lines_;
    bool byteOrderMark_ = false;
    std::string newLineEnd_ = "\n";
};

} // namespace ds
