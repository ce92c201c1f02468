// The unit's answer body: the strict UTF-8 check that decides whether the probe passed, and the
// byte-string literal that puts the body on the diagnostics line.
#include "FuzzCheck.h"
#include "unit/BytesLiteral.h"
#include "unit/Utf8Check.h"

#include <QString>
#include <string>

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads a literal back the way a reader of b'...' would; false when it is not one.
bool unescape(const std::string& literal, std::string& bytes) {
    if (literal.size() < 3 || literal[0] != 'b')
        return false;
    const char quote = literal[1];
    if ((quote != '\'' && quote != '"') || literal.back() != quote)
        return false;
    for (std::size_t i = 2; i + 1 < literal.size(); ++i) {
        const char c = literal[i];
        if (c == quote)
            return false; // an unescaped quote would end the literal early
        if (c != '\\') {
            bytes += c;
            continue;
        }
        if (++i + 1 >= literal.size())
            return false;
        switch (literal[i]) {
        case '\\':
            bytes += '\\';
            break;
        case '\'':
            bytes += '\'';
            break;
        case '"':
            bytes += '"';
            break;
        case 't':
            bytes += '\t';
            break;
        case 'n':
            bytes += '\n';
            break;
        case 'r':
            bytes += '\r';
            break;
        case 'x': {
            if (i + 3 > literal.size() - 1)
                return false;
            const int high = hexValue(literal[i + 1]);
            const int low = hexValue(literal[i + 2]);
            if (high < 0 || low < 0)
                return false;
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);

    // Accepted bodies survive a decode and encode unchanged; a refused one would not, since the
    // decoder puts a replacement character where the bytes were malformed.
    const bool valid = ds::isValidUtf8(body);
    const QByteArray bytes = QByteArray::fromRawData(body.data(), static_cast<qsizetype>(size));
    const bool roundTrips = QString::fromUtf8(bytes).toUtf8() == bytes;
    FUZZ_CHECK(valid == roundTrips);

    // The literal is printable ASCII on one line and reads back to the same bytes.
    const std::string literal = ds::bytesLiteral(body);
    for (const char c : literal)
        FUZZ_CHECK(c >= 0x20 && c < 0x7f);
    std::string back;
    FUZZ_CHECK(unescape(literal, back));
    FUZZ_CHECK(back == body);
    return 0;
}
