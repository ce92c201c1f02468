/*
 * Writes the survey table to disk through a memory buffer and a POSIX file descriptor, and parses
 * it back into columns. openFile must come first: it puts the header in a temporary file, renames
 * that into place and keeps the descriptor, after which appendRow fills the buffer, writeOut
 * empties it and close delivers the rest. An fd_ of -1 means no file is open, and a failed write,
 * rename or close restores that state before throwing. readTable works from the path alone and
 * shares only the header names with the writer.
 */
#include "profile/ResultTable.h"

#include "core/CommandFailure.h"
#include "core/NumberParse.h"
#include "core/NumberText.h"
#include "core/ReplaceFile.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ds {
namespace {

// Rows are handed to the file in pieces of about this size; a default table is far smaller.
constexpr std::size_t kBufferSize = 64 * 1024;

// The position in this list is the index readTable uses for its columns, and appendRow writes its
// values in the same order, so the three must change together.
const std::array<const char*, 5> kHeader = {"horizontal", "vertical", "Res", "Latitude",
                                            "Longitude"};

std::string where(const std::filesystem::path& path) {
    return path.filename().string();
}

// The system's reason for the failure that just happened, as " (reason)".
std::string because() {
    // Callers set errno to 0 before the system call, so a reason left over from an earlier failure
    // is not reported.
    return errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : std::string();
}

// Splits one line at commas, honouring minimal quoting.
std::vector<std::string> splitFields(const std::string& line) {
    // Starting with one field makes an empty line give one empty field, and a,,b gives three.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes, two quotes in a row stand for one, so "a""b" is read as a"b; the
            // extra step of i skips the second.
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

// The whole file, never what a link of that name points to.
std::string readWhole(const std::filesystem::path& path) {
    errno = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw CommandFailure(where(path) + " could not be read" + because());
    std::string text;
    char chunk[16384];
    while (true) {
        errno = 0;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            text.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            // The reason is taken before close, which may overwrite errno.
            const std::string reason = because();
            ::close(fd);
            throw CommandFailure(where(path) + " could not be read" + reason);
        }
    }
    ::close(fd);
    return text;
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
    closeQuietly();
}

// Used by the destructor and openFile, which do not report a write error of the old table; a
// caller who needs to know of lost rows calls close instead.
void ResultTable::closeQuietly() noexcept {
    if (fd_ < 0)
        return;
    try {
        writeOut();
    } catch (const CommandFailure&) {
        return; // writeOut has closed it
    }
    ::close(fd_);
    fd_ = -1;
}

void ResultTable::openFile() {
    // The earlier writer's rows belong to the earlier table, whatever became of it.
    closeQuietly();
    buffer_.clear();
    errno = 0;
    std::string temporary;
    const int fd = createFileBeside(path_, temporary);
    if (fd < 0)
        throw CommandFailure(where(path_) + " could not be created in the working folder" +
                             because());
    // The descriptor belongs to the file, not to its name, so rows written after the rename go to
    // the file now at path_.
    fd_ = fd;
    std::string header;
    for (const char* name : kHeader) {
        if (!header.empty())
            header += ',';
        header += csvField(name);
    }
    // A scan that ends before the generator still leaves a readable header-only table on disk,
    // and a full disk shows here rather than only when the generator closes the table.
    try {
        // The header reaches the temporary file before the rename, so a failure up to here leaves
        // the earlier table untouched.
        writeLine(header);
        writeOut();
    } catch (const CommandFailure&) {
        ::unlink(temporary.c_str());
        // Nothing is left to close here: writeOut has already done that and set fd_ to -1.
        throw;
    }
    // Renaming replaces whatever had the name, a link included, and never writes into it.
    if (std::rename(temporary.c_str(), path_.c_str()) != 0) {
        const std::string reason = because();
        ::close(fd_);
        fd_ = -1;
        ::unlink(temporary.c_str());
        throw CommandFailure(where(path_) + " could not be created in the working folder" + reason);
    }
}

void ResultTable::writeLine(const std::string& line) {
    if (fd_ < 0)
        throw CommandFailure(where(path_) + " is not open for writing");
    buffer_ += line;
    buffer_ += "\r\n";
    if (buffer_.size() >= kBufferSize)
        writeOut();
}

void ResultTable::writeOut() {
    // write may take only part of the data: if 60 of 100 bytes go out, done becomes 60 and the
    // next call offers the remaining 40.
    std::size_t done = 0;
    while (done < buffer_.size()) {
        errno = 0;
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing need not set errno; EIO gives the message a reason, and
        // treating this as a failure keeps the loop from spinning.
        if (n == 0)
            errno = EIO;
        const std::string reason = because();
        ::close(fd_);
        fd_ = -1;
        buffer_.clear();
        throw CommandFailure(where(path_) + " could not be written" + reason);
    }
    buffer_.clear();
}

void ResultTable::appendRow(double horizontal, double vertical, std::int64_t res, double latitude,
                            double longitude) {
    writeLine(csvField(numberText(horizontal)) + ',' + csvField(numberText(vertical)) + ',' +
              csvField(numberText(res)) + ',' + csvField(numberText(latitude)) + ',' +
              csvField(numberText(longitude)));
}

void ResultTable::close() {
    if (fd_ < 0)
        return;
    writeOut();
    // A file system may keep a write error back until the close (a full disk on NFS, a quota).
    errno = 0;
    const int closed = ::close(fd_);
    // Reset before the throw, so that the destructor does not close the same number again, which
    // another file may hold by then.
    fd_ = -1;
    if (closed != 0 && errno != EINTR)
        throw CommandFailure(where(path_) + " could not be written" + because());
}

TableColumns readTable(const std::filesystem::path& path) {
    const std::string text = readWhole(path);

    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find("\r\n", start);
        // The last line may lack its CR LF; when it has one, start reaches text.size() and no
        // empty line is added. A lone LF does not end a line.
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
        // header.size() is no valid index and so marks a name not yet found. If a name occurs
        // twice, the later column wins.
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
        // Each pass adds one value to all five columns, keeping them equally long and aligned by
        // row; a bad field throws, and no partial table is returned.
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
