#include "profile/ResultTable.h"

#include "core/CommandFailure.h"
#include "core/NumberParse.h"
#include "core/NumberText.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace ds {
namespace {

const std::array<const char*, 5> kHeader = {"horizontal", "vertical", "Res", "Latitude",
                                            "Longitude"};

std::string where(const std::filesystem::path& path) {
    return path.filename().string();
}

// The system's reason for the failure that just happened, as " (reason)".
std::string because() {
    return errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : std::string();
}

// Splits one line at commas, honouring minimal quoting.
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back().push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back().push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back().push_back(c);
        }
    }
    return fields;
}

} // namespace

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

ResultTable::ResultTable(std::filesystem::path path) : path_(std::move(path)) {}

ResultTable::~ResultTable() {
    if (file_.is_open())
        file_.close();
}

void ResultTable::openFile() {
    if (file_.is_open())
        file_.close();
    file_.clear();
    errno = 0;
    file_.open(path_, std::ios::binary | std::ios::trunc);
    if (!file_)
        throw CommandFailure(where(path_) + " could not be created in the working folder" +
                             because());
    std::string header;
    for (const char* name : kHeader) {
        if (!header.empty())
            header += ',';
        header += csvField(name);
    }
    writeLine(header);
    // A scan that ends before the generator still leaves a readable header-only table on disk,
    // and a full disk shows here rather than only when the generator closes the table.
    errno = 0;
    file_.flush();
    if (!file_) {
        const std::string reason = because();
        file_.close();
        throw CommandFailure(where(path_) + " could not be written" + reason);
    }
}

void ResultTable::writeLine(const std::string& line) {
    if (!file_.is_open())
        throw CommandFailure(where(path_) + " is not open for writing");
    errno = 0;
    file_ << line << "\r\n";
    if (!file_)
        throw CommandFailure(where(path_) + " could not be written" + because());
}

void ResultTable::appendRow(double horizontal, double vertical, std::int64_t res, double latitude,
                            double longitude) {
    writeLine(csvField(numberText(horizontal)) + ',' + csvField(numberText(vertical)) + ',' +
              csvField(numberText(res)) + ',' + csvField(numberText(latitude)) + ',' +
              csvField(numberText(longitude)));
}

void ResultTable::close() {
    if (!file_.is_open())
        return;
    errno = 0;
    file_.flush();
    const bool ok = static_cast<bool>(file_);
    const std::string reason = because();
    file_.close();
    if (!ok || file_.fail())
        throw CommandFailure(where(path_) + " could not be written" + (ok ? because() : reason));
}

TableColumns readTable(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw CommandFailure(where(path) + " could not be read");
    std::stringstream content;
    content << in.rdbuf();
    const std::string text = content.str();

    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    if (lines.empty())
        throw CommandFailure(where(path) + " has no header row");

    const auto header = splitFields(lines.front());
    std::array<size_t, 5> column{};
    for (size_t c = 0; c < kHeader.size(); ++c) {
        size_t found = header.size();
        for (size_t h = 0; h < header.size(); ++h)
            if (header[h] == kHeader[c])
                found = h;
        if (found == header.size())
            throw CommandFailure(where(path) + " has no column " + kHeader[c]);
        column[c] = found;
    }

    TableColumns table;
    for (size_t row = 1; row < lines.size(); ++row) {
        const auto fields = splitFields(lines[row]);
        auto field = [&](size_t c) -> const std::string& {
            if (column[c] >= fields.size())
                throw CommandFailure(where(path) + " line " + std::to_string(row + 1) +
                                     " has too few fields");
            return fields[column[c]];
        };
        auto decimal = [&](size_t c) {
            const auto parsed = parseDecimalNumber(field(c));
            if (const auto* value = std::get_if<double>(&parsed))
                return *value;
            throw CommandFailure(where(path) + " line " + std::to_string(row + 1) + ": " +
                                 kHeader[c] + " is not a number");
        };
        table.horizontal.push_back(decimal(0));
        table.vertical.push_back(decimal(1));
        const auto res = parseWholeNumber(field(2));
        const auto* resValue = std::get_if<std::int64_t>(&res);
        if (!resValue)
            throw CommandFailure(where(path) + " line " + std::to_string(row + 1) +
                                 ": Res is not a whole number");
        table.Res.push_back(*resValue);
        table.Latitude.push_back(decimal(3));
        table.Longitude.push_back(decimal(4));
    }
    return table;
}

} // namespace ds
