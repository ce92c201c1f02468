// The stream of a `COPY ... TO STDOUT (FORMAT binary)`: a signature and header, then each row as
// its field count and each field's length and bytes, then a trailer. Rows are handed on one at a
// time as their bytes arrive, whatever pieces the bytes come in, so a listing of any length is
// never held whole.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ds::pg {

// One row: each field's bytes, or nullopt for NULL. The views are valid during the call only.
using CopyRow = std::vector<std::optional<std::string_view>>;
using CopyRowHandler = std::function<void(const CopyRow&)>;

// A stream that is not binary COPY data, or not the whole of it.
class CopyFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BinaryCopyReader {
public:
    // Reads the next piece of the stream and hands on every row it completes. Throws
    // CopyFormatError for bytes that cannot be binary COPY data (also anything after the
    // trailer); a handler's exception passes through.
    void feed(std::string_view bytes, const CopyRowHandler& row);
    // Whether the trailer has been read: a stream that ends before it is cut short.
    bool finished() const { return finished_; }

private:
    // Reads what it can of `data`; gives how many bytes it used.
    std::size_t read(std::string_view data, const CopyRowHandler& row);

    bool headerRead_ = false;
    bool finished_ = false;
    std::string pending_; // the start of a row or header whose end has not arrived
    CopyRow fields_;
};

} // namespace ds::pg
