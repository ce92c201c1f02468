/*
 * Builds the literal in one pass over the bytes, after choosing the quote, since that choice
 * decides which quote character is escaped.
 */
#include "unit/BytesLiteral.h"

namespace ds {

std::string bytesLiteral(std::string_view bytes) {
    const bool doubleQuoted =
        bytes.find('\'') != std::string_view::npos && bytes.find('"') == std::string_view::npos;
    const char quote = doubleQuoted ? '"' : '\'';
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() + 3);
    out += 'b';
    out += quote;
    for (const char c : bytes) {
        // Plain char may be signed, so the range test and the table lookups use the unsigned
        // value: byte 0xe9 gives indexes 14 and 9, hence \xe9.
        const auto byte = static_cast<unsigned char>(c);
        if (c == quote || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte >= 0x7f) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0f];
        } else {
            out += c;
        }
    }
    out += quote;
    return out;
}

} // namespace ds
