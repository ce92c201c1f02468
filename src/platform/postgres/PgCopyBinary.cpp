/*
 * Parses a binary COPY stream that may arrive in pieces of any size. feed hands read either the
 * new bytes or the saved ones with the new appended; read consumes the header and each complete
 * row, and returns how many bytes it used. The unused tail waits in pending_ for the next call,
 * while headerRead_ and finished_ record how far the stream has come. Malformed input throws
 * CopyFormatError.
 */
#include "platform/postgres/PgCopyBinary.h"

#include <cstdint>

namespace ds::pg {
namespace {

// The explicit length keeps the final NUL, which a string_view made from the bare literal would
// drop.
constexpr std::string_view kSignature{"PGCOPY\n\377\r\n\0", 11};
// Flags, then the length of the header's extension area.
constexpr std::size_t kHeaderFixed = kSignature.size() + 4 + 4;
// Bit 16 of the flags: each row starts with its OID, which no query here asks for.
constexpr std::uint32_t kWithOids = 1u << 16;
// Bits 0 to 15 are for additions a reader may ignore, 17 to 31 for ones it must not.
constexpr std::uint32_t kCriticalFlags = 0xffff0000u;

std::uint32_t bigEndian32(const char* at) {
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           std::uint32_t{b[3]};
}

std::int16_t bigEndian16(const char* at) {
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    return static_cast<std::int16_t>((b[0] << 8) | b[1]);
}

} // namespace

void BinaryCopyReader::feed(std::string_view bytes, const CopyRowHandler& row) {
    if (bytes.empty())
        return;
    if (finished_)
        throw CopyFormatError("data after the end of the listing");
    if (pending_.empty()) {
        // Rows mostly arrive whole, one a message: read them where they are.
        const std::size_t used = read(bytes, row);
        pending_.assign(bytes.substr(used));
        return;
    }
    pending_.append(bytes);
    const std::size_t used = read(pending_, row);
    pending_.erase(0, used);
}

std::size_t BinaryCopyReader::read(std::string_view data, const CopyRowHandler& row) {
    std::size_t at = 0;
    if (!headerRead_) {
        if (data.size() < kHeaderFixed) {
            // Compares as much of the signature as has arrived, so a wrong stream is refused at
            // its first wrong byte instead of after 19.
            if (data.substr(0, kSignature.size()) != kSignature.substr(0, data.size()))
                throw CopyFormatError("not a binary COPY stream");
            return 0;
        }
        if (data.substr(0, kSignature.size()) != kSignature)
            throw CopyFormatError("not a binary COPY stream");
        const std::uint32_t flags = bigEndian32(data.data() + kSignature.size());
        if ((flags & kCriticalFlags) != 0 || (flags & kWithOids) != 0)
            throw CopyFormatError("a binary COPY stream with flags this reader does not know");
        const std::uint32_t extension = bigEndian32(data.data() + kSignature.size() + 4);
        // The subtraction cannot wrap, as at least kHeaderFixed bytes are present here. An
        // incomplete extension returns 0 with headerRead_ still false, so the header is parsed
        // again with more data; a declared length above 1 MiB is refused rather than waited for.
        if (extension > data.size() - kHeaderFixed) {
            if (extension > (1u << 20))
                throw CopyFormatError("a binary COPY header far too long");
            return 0;
        }
        at = kHeaderFixed + extension;
        headerRead_ = true;
    }
    while (at < data.size()) {
        // `next` runs ahead while `at` stays at the row's start until the row is delivered. An
        // incomplete row is therefore reread from its first byte later, and none is handed over in
        // part.
        std::size_t next = at;
        if (data.size() - next < 2)
            return at;
        const std::int16_t count = bigEndian16(data.data() + next);
        next += 2;
        // The end marker is a field count of -1, the bytes ff ff; nothing may follow it.
        if (count == -1) {
            finished_ = true;
            if (next != data.size())
                throw CopyFormatError("data after the end of the listing");
            return next;
        }
        if (count < 0)
            throw CopyFormatError("a row with a negative number of fields");
        fields_.resize(static_cast<std::size_t>(count));
        bool whole = true;
        for (auto& field : fields_) {
            if (data.size() - next < 4) {
                whole = false;
                break;
            }
            const auto length = static_cast<std::int32_t>(bigEndian32(data.data() + next));
            next += 4;
            // A length of -1 is NULL and has no bytes after it; a length of 0 is an empty value,
            // not NULL.
            if (length == -1) {
                field.reset();
                continue;
            }
            if (length < 0)
                throw CopyFormatError("a field with a negative length");
            // Comparing with what is left, rather than adding the length to `next`, keeps a huge
            // length from overflowing.
            if (static_cast<std::size_t>(length) > data.size() - next) {
                whole = false;
                break;
            }
            field = data.substr(next, static_cast<std::size_t>(length));
            next += static_cast<std::size_t>(length);
        }
        if (!whole)
            return at;
        row(fields_);
        at = next;
    }
    return at;
}

} // namespace ds::pg
