// The team listing's binary COPY stream: the server's bytes reach the reader in whatever pieces
// the network gives. Any split of a stream gives the same rows and the same verdict as the
// stream read whole, and every field lies inside the stream.
#include "FuzzCheck.h"
#include "platform/postgres/PgCopyBinary.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Outcome {
    std::vector<std::vector<std::string>> rows; // "\x01" marks a NULL
    std::string refused;                        // empty when the reader took every byte
    bool finished = false;
};

Outcome readAll(std::string_view stream, std::size_t piece) {
    Outcome outcome;
    ds::pg::BinaryCopyReader reader;
    try {
        for (std::size_t at = 0; at < stream.size(); at += piece)
            reader.feed(stream.substr(at, piece), [&](const ds::pg::CopyRow& row) {
                std::vector<std::string> fields;
                std::size_t bytes = 0;
                for (const auto& field : row) {
                    fields.push_back(field ? std::string(*field) : std::string("\x01"));
                    bytes += field ? field->size() : 0;
                }
                FUZZ_CHECK(bytes <= stream.size());
                outcome.rows.push_back(std::move(fields));
            });
    } catch (const ds::pg::CopyFormatError& refused) {
        outcome.refused = refused.what();
        FUZZ_CHECK(!outcome.refused.empty());
    }
    outcome.finished = reader.finished();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses the pieces; the rest is the stream.
    const std::size_t piece = 1 + data[0] % 16;
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
    const Outcome whole = readAll(stream, stream.size() + 1);
    const Outcome split = readAll(stream, piece);
    FUZZ_CHECK(split.refused == whole.refused);
    FUZZ_CHECK(split.finished == whole.finished);
    // Rows are handed on as they complete, a refusal comes where its bytes arrive: the rows
    // before it are the same either way.
    FUZZ_CHECK(split.rows == whole.rows);
    return 0;
}
