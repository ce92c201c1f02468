/*
 * Splits the text into lines that each keep their own line end, edits that list, and joins it
 * again. parse() labels the lines anew on each call and gives one Line per text line; entries(),
 * strays(), set() and remove() rely on an index meaning the same line in both lists. No labels are
 * cached, so an edit leaves nothing stale. For text that textProblem() accepts, decodeValue()
 * undoes encodeValue(), and reading puts its decoded result through that check last.
 */
#include "core/IniDocument.h"

#include <QByteArrayView>
#include <algorithm>
#include <utility>

namespace ds {

namespace {

constexpr std::string_view kGeneral = "General";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Only spaces and tabs count as blanks. The result is a view into `text` and must not outlive what
// that points to.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Takes codes up to 0xFFFF, the most that the four hex digits of readEscape() can give, so three
// bytes are enough. For example 0xE9 becomes C3 A9. Half of a surrogate pair is encoded like any
// other code, and textProblem() then refuses the value as invalid UTF-8.
void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

int digitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    // A digit too large for the base counts as none, so an '8' ends an octal number.
    return value < base ? value : -1;
}

// Reads the escape after a backslash at raw[at]; advances at past it. The escapes are those the
// INI writer of the toolkit produces, so files saved by earlier versions read back the same.
// Returns a refusal, or empty.
std::string readEscape(std::string_view raw, std::size_t& at, std::string& out) {
    if (at >= raw.size())
        return "ends with a backslash: write a backslash as \\\\";
    const char c = raw[at++];
    switch (c) {
    case '\\':
    case '"':
    case '\'':
    case '?':
        out += c;
        return {};
    default:
        break;
    }
    // Read here, refused afterwards like any other control character.
    constexpr std::pair<char, char> kControls[] = {
        {'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'v', '\v'}};
    for (const auto& [name, control] : kControls) {
        if (c == name) {
            out += control;
            return {};
        }
    }
    // Anything but x is tried as octal: \101 gives 65, an 'A', and so does \x41. An uppercase X or
    // an 8 yields no digit and ends as an unknown escape.
    const int base = c == 'x' ? 16 : 8;
    if (base == 8)
        --at; // the first octal digit is part of the number
    // Digits are taken greedily up to the limit, so \x41b is the single code 0x41B, not an 'A' and
    // a 'b'.
    const std::size_t limit = base == 16 ? 4 : 3;
    unsigned code = 0;
    std::size_t digits = 0;
    while (digits < limit && at < raw.size() && digitValue(raw[at], base) >= 0) {
        code = code * base + static_cast<unsigned>(digitValue(raw[at], base));
        ++at;
        ++digits;
    }
    if (digits == 0) {
        if (base == 8)
            ++at;
        return std::string("holds the unknown escape \\") + c + ": write a backslash as \\\\";
    }
    appendUtf8(out, code);
    return {};
}

} // namespace

// The key is also filled for a key=value line of another section, which is Stray. The section is
// the one in force at the line; a closed header already carries its own name.
struct IniDocument::Line {
    enum class Kind { Other, Section, General, Keyed, Stray } kind = Kind::Other;
    std::string key;
    std::string section;
};

IniDocument::IniDocument(std::string_view text) {
    // Kept for the save: an editor that wrote the mark may want it back.
    byteOrderMark_ = text.starts_with(kByteOrderMark);
    if (byteOrderMark_)
        text.remove_prefix(kByteOrderMark.size());
    lines_.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    bool endSeen = false;
    // "a\r\nb" gives the line "a" with the end "\r\n" and the line "b" with an empty end. A text
    // that finishes with a newline gets no empty line after it, and an empty text gives no lines
    // at all.
    while (!text.empty()) {
        const auto newline = text.find('\n');
        const bool last = newline == std::string_view::npos;
        auto line = text.substr(0, newline);
        std::string end = last ? "" : "\n";
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            end.insert(0, "\r");
        }
        // A last line without a newline sets no example: if it is the only one, added lines end in
        // the default "\n".
        if (!last && !endSeen) {
            newLineEnd_ = end;
            endSeen = true;
        }
        lines_.push_back({std::string(line), std::move(end)});
        if (last)
            break;
        text.remove_prefix(newline + 1);
    }
}

std::vector<IniDocument::Line> IniDocument::parse() const {
    std::vector<Line> parsed;
    parsed.reserve(lines_.size());
    std::string section; // empty before the first header: read as [General]
    for (const auto& raw : lines_) {
        Line line;
        const auto content = trimmed(raw.text);
        if (content.empty() || content.front() == ';' || content.front() == '#') {
            line.kind = Line::Kind::Other;
        } else if (content.front() == '[') {
            // Blanks inside the brackets are dropped, so "[ General ]" matches, but case counts.
            // An unclosed header is a stray and leaves the previous section in force for the lines
            // below it.
            if (content.back() == ']') {
                section = std::string(trimmed(content.substr(1, content.size() - 2)));
                line.kind = section == kGeneral ? Line::Kind::General : Line::Kind::Section;
            } else {
                line.kind = Line::Kind::Stray;
            }
        } else if (const auto equals = content.find('=');
                   equals != std::string_view::npos &&
                   !trimmed(content.substr(0, equals)).empty()) {
            // The first '=' divides the line, so a value may hold more of them. A line that begins
            // with '=' has no key and is a stray.
            line.key = std::string(trimmed(content.substr(0, equals)));
            line.kind =
                section.empty() || section == kGeneral ? Line::Kind::Keyed : Line::Kind::Stray;
        } else {
            line.kind = Line::Kind::Stray;
        }
        line.section = section;
        parsed.push_back(std::move(line));
    }
    return parsed;
}

std::vector<IniDocument::Entry> IniDocument::entries() const {
    std::vector<Entry> found;
    const auto parsed = parse();
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        if (parsed[i].kind != Line::Kind::Keyed)
            continue;
        // parse() has already found an '=' in this line, so the search below cannot fail.
        const std::string_view text = lines_[i].text;
        auto entry = decodeValue(text.substr(text.find('=') + 1));
        entry.line = static_cast<int>(i + 1);
        entry.key = parsed[i].key;
        found.push_back(std::move(entry));
    }
    return found;
}

std::vector<IniDocument::Stray> IniDocument::strays() const {
    std::vector<Stray> found;
    const auto parsed = parse();
    for (std::size_t i = 0; i < parsed.size(); ++i)
        if (parsed[i].kind == Line::Kind::Stray)
            found.push_back({static_cast<int>(i + 1), parsed[i].key, parsed[i].section});
    return found;
}

void IniDocument::set(const std::string& key, const std::string& value) {
    // Labelled before any edit: the positions gathered below hold only until the first insertion
    // or removal.
    const auto parsed = parse();
    const std::string line = key + "=" + encodeValue(value);
    std::vector<std::size_t> same;
    std::optional<std::size_t> lastSetting;
    std::optional<std::size_t> header;
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        if (parsed[i].kind == Line::Kind::Keyed) {
            lastSetting = i;
            if (parsed[i].key == key)
                same.push_back(i);
        } else if (parsed[i].kind == Line::Kind::General && !header) {
            header = i;
        }
    }
    if (!same.empty()) {
        lines_[same.back()].text = line;
        std::vector<bool> drop(lines_.size());
        same.pop_back();
        for (const auto i : same)
            drop[i] = true;
        dropLines(drop);
        return;
    }
    // The anchor may also be a setting above the first header. Appending at the end of the file
    // instead could put the key into a later section, where it would be read as a stray.
    if (lastSetting) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*lastSetting + 1),
                      {line, newLineEnd_});
    } else if (header) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*header + 1),
                      {line, newLineEnd_});
    } else {
        // A blank line sets the new section apart, unless the text is empty or already finishes
        // with a blank line.
        if (!lines_.empty() && !trimmed(lines_.back().text).empty())
            lines_.push_back({"", newLineEnd_});
        lines_.push_back({"[General]", newLineEnd_});
        lines_.push_back({line, newLineEnd_});
    }
}

void IniDocument::remove(const std::string& key) {
    const auto parsed = parse();
    std::vector<bool> drop(parsed.size());
    for (std::size_t i = 0; i < parsed.size(); ++i)
        drop[i] = parsed[i].kind == Line::Kind::Keyed && parsed[i].key == key;
    dropLines(drop);
}

void IniDocument::dropLines(const std::vector<bool>& drop) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (drop[i])
            continue;
        // Skips moving a line onto itself, which could leave its strings emptied.
        if (kept != i)
            lines_[kept] = std::move(lines_[i]);
        ++kept;
    }
    lines_.resize(kept);
}

std::string IniDocument::text() const {
    std::string out(byteOrderMark_ ? kByteOrderMark : std::string_view());
    std::size_t size = out.size();
    for (const auto& [text, end] : lines_)
        size += text.size() + end.size() + 1;
    out.reserve(size);
    // When a line follows, an end of "\r" is completed with "\n", while an empty one gets the line
    // end used for new lines.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto& [text, end] = lines_[i];
        out += text;
        out += end;
        // A line that ended the file without a line end may have lines after it now.
        if (i + 1 < lines_.size() && !end.ends_with('\n'))
            out += end.empty() ? newLineEnd_ : "\n";
    }
    return out;
}

// The value must pass textProblem() first: control characters are not escaped here, and a line
// break would cut the setting in two. C:\x becomes C:\\x without quotes, while a,b becomes "a,b".
std::string IniDocument::encodeValue(const std::string& value) {
    std::string escaped = !value.empty() && value.front() == '@' ? "@" : "";
    bool quote = false;
    for (const char c : value) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        escaped += c;
        // Must stay in step with decodeValue(), which refuses these three characters outside
        // quotes.
        quote = quote || c == ',' || c == ';' || c == '"';
    }
    const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    // Blanks at either end would be trimmed away on reading; those inside the text need no quotes.
    quote = quote || (!value.empty() && (isSpace(value.front()) || isSpace(value.back())));
    return quote ? "\"" + escaped + "\"" : escaped;
}

// Nothing after the '=' is still a value, the empty string; only a refusal leaves the optional
// unset.
IniDocument::Entry IniDocument::decodeValue(std::string_view raw) {
    Entry entry;
    const auto refuse = [&entry](std::string reason) {
        entry.value.reset();
        entry.refusal = std::move(reason);
        return entry;
    };
    raw = trimmed(raw);
    std::string text;
    std::size_t at = 0;
    if (!raw.empty() && raw.front() == '"') {
        ++at;
        bool closed = false;
        while (at < raw.size()) {
            const char c = raw[at++];
            // An escaped quote does not get here, as readEscape() has already moved `at` past it.
            if (c == '"') {
                closed = true;
                break;
            }
            if (c != '\\') {
                text += c;
            } else if (auto problem = readEscape(raw, at, text); !problem.empty()) {
                return refuse(std::move(problem));
            }
        }
        if (!closed)
            return refuse("has no closing double quote");
        // Even a comment is refused here, as in "a" ; note.
        if (!trimmed(raw.substr(at)).empty())
            return refuse("has text after its closing double quote");
    } else {
        while (at < raw.size()) {
            const char c = raw[at++];
            // The INI format reads these unquoted as a list, a comment and a quoted part: taken
            // as they stand, the value would silently lose text.
            if (c == ',')
                return refuse("holds a comma: enclose the value in double quotes");
            if (c == ';')
                return refuse("holds a semicolon: enclose the value in double quotes");
            if (c == '"')
                return refuse(
                    "holds a double quote: enclose the value in double quotes and write the "
                    "quote as \\\"");
            if (c != '\\') {
                text += c;
            } else if (auto problem = readEscape(raw, at, text); !problem.empty()) {
                return refuse(std::move(problem));
            }
        }
    }
    // Looks at the decoded text, quoted or not, so an @ written as an escape counts too. @@home
    // becomes @home and @@@x becomes @@x.
    if (text.rfind("@@", 0) == 0)
        text.erase(0, 1);
    else if (!text.empty() && text.front() == '@')
        return refuse("starts with @, which the INI format keeps for typed values such as "
                      "@Rect(…): write a leading @ as @@");
    // Escapes such as \n were decoded without complaint above, so the check has to run on the
    // result and not on the raw text.
    if (auto problem = textProblem(text); !problem.empty())
        return refuse(std::move(problem));
    entry.value = std::move(text);
    return entry;
}

std::string IniDocument::textProblem(std::string_view value) {
    // Checks the whole value at once: a character cut short at its very end counts too.
    if (!QByteArrayView(value.data(), static_cast<qsizetype>(value.size())).isValidUtf8())
        return "is not UTF-8 text";
    // The cast matters where char is signed: the bytes of a multi-byte character would be negative
    // and count as below 0x20.
    for (const char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f')
            return "holds a control character";
    return {};
}

} // namespace ds
