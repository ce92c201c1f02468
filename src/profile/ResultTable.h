// result.csv: the hand-over between the generator, which writes one row per grid point, and the
// figures, which read the table back from disk. Comma-separated, CR LF line ends, ASCII.
#pragma once

#include "core/WorkingFiles.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ds {

// The five columns of the table, by their header names, in file order.
struct TableColumns {
    std::vector<double> horizontal;
    std::vector<double> vertical;
    std::vector<std::int64_t> Res;
    std::vector<double> Latitude;
    std::vector<double> Longitude;
};

// The table writer: the one open output file on result.csv and the row writer on it. Every
// openFile makes result.csv a new file, written beside it and renamed into place: a link of that
// name is replaced, never written through, and another name for the earlier table (a hard link,
// an open reader) keeps the earlier rows.
class ResultTable {
public:
    explicit ResultTable(std::filesystem::path path = kResultTableFile);
    ~ResultTable();
    ResultTable(const ResultTable&) = delete;
    ResultTable& operator=(const ResultTable&) = delete;

    // Closes a still-open writer (its rows are written out), puts a new file with only the header
    // row in place of result.csv and keeps it open. Throws CommandFailure when the file cannot be
    // created or written; the earlier file then stays as it was.
    void openFile();
    void appendRow(double horizontal, double vertical, std::int64_t res, double latitude,
                   double longitude);
    // Writes out what is buffered and closes the file; throws CommandFailure on a write error.
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const std::filesystem::path& path() const { return path_; }

private:
    void writeLine(const std::string& line);
    // Hands the buffered rows to the file; on failure closes it and throws CommandFailure.
    void writeOut();
    // Closes the file without a word, its buffered rows written out if they can be.
    void closeQuietly() noexcept;

    std::filesystem::path path_;
    int fd_ = -1;
    std::string buffer_;
};

// Reads the table back, each column found by its header name. Throws CommandFailure when the
// file cannot be read or a column or field is missing or not a number.
TableColumns readTable(const std::filesystem::path& path = kResultTableFile);

// One field with minimal quoting: quoted only when it holds ',', '"', CR or LF.
std::string csvField(const std::string& text);

} // namespace ds
