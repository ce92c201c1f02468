// The report's texts come from the form, typed or pasted: UTF-8 of any kind becomes the single
// bytes of the standard PDF fonts.
#include "FuzzCheck.h"
#include "platform/pdf/Cp1252.h"
#include "platform/pdf/Utf8Text.h"
#include "unit/Utf8Check.h"

#include <QList>
#include <QString>
#include <array>
#include <string>

namespace {

// Byte 0x80..0x9F of Windows-1252 as a code point; 0 where the code page leaves it unused.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t codePoint(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
}

bool printableInCodePage(char32_t c) {
    if ((c >= 0x20 && c < 0x7f) || (c >= 0xA0 && c <= 0xFF))
        return true;
    for (const char32_t high : kHigh)
        if (high != 0 && high == c)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string bytes = ds::toCp1252(text);

    // No control character reaches the PDF string, and nothing is added.
    FUZZ_CHECK(bytes.size() <= text.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        FUZZ_CHECK(byte >= 0x20 && byte != 0x7f && codePoint(byte) != 0);
    }

    // The decoder behind it (and behind the embedded fonts' texts) agrees with the toolkit's
    // on well-formed text, encodes back to it, and marks malformed text.
    const std::u32string decoded = ds::decodeUtf8(text);
    FUZZ_CHECK(decoded.size() == bytes.size());
    if (ds::isValidUtf8(text)) {
        const auto characters =
            QString::fromUtf8(text.data(), static_cast<qsizetype>(size)).toUcs4();
        FUZZ_CHECK(decoded.size() == static_cast<std::size_t>(characters.size()));
        std::string encoded;
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            FUZZ_CHECK(decoded[i] == characters[static_cast<qsizetype>(i)]);
            ds::appendUtf8(encoded, decoded[i]);
        }
        FUZZ_CHECK(encoded == text);
    } else {
        FUZZ_CHECK(decoded.find(ds::kReplacementCharacter) != std::u32string::npos);
    }

    // Well-formed text: one byte per character, the same character wherever the code page has it.
    if (ds::isValidUtf8(text)) {
        const auto characters =
            QString::fromUtf8(text.data(), static_cast<qsizetype>(size)).toUcs4();
        FUZZ_CHECK(static_cast<std::size_t>(characters.size()) == bytes.size());
        for (qsizetype i = 0; i < characters.size(); ++i) {
            const auto byte = static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
            if (byte != '?')
                FUZZ_CHECK(codePoint(byte) == characters[i]);
            else
                FUZZ_CHECK(characters[i] == U'?' || !printableInCodePage(characters[i]));
        }
    }
    return 0;
}
