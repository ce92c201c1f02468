/*
 * Walks a PNG's chunks in one pass, checking each one's bounds and CRC, and sorts the picture into
 * one of three verdicts. The result starts as Damaged, so a return from inside the walk reports
 * damage without setting anything. Only a walk that reaches IEND with image data behind it goes on
 * to judge the header. Image data is gathered as views into the caller's bytes, neither copied nor
 * inflated.
 */
#include "platform/pdf/PngFlateData.h"

#include <libdeflate.h>
#include <utility>

namespace ds {
namespace {

using Verdict = PngFlateData::Verdict;

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;

// The caller must have checked that four bytes exist at `at`. The casts to unsigned char keep
// bytes from 0x80 up from being sign-extended: 00 00 01 02 gives 258.
std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
};

// Samples per pixel, or 0 for a colour type and bit depth PNG does not allow.
int samplesPerPixel(const Header& header) {
    const int depth = header.bitDepth;
    const bool wide = depth == 8 || depth == 16;
    const bool narrow = depth == 1 || depth == 2 || depth == 4;
    switch (header.colourType) {
    case 0:
        return wide || narrow ? 1 : 0;
    case 2:
        return wide ? 3 : 0;
    case 3:
        return narrow || depth == 8 ? 1 : 0;
    case 4:
        return wide ? 2 : 0;
    case 6:
        return wide ? 4 : 0;
    default:
        return 0;
    }
}

} // namespace

PngFlateData PngFlateData::read(std::string_view png) {
    PngFlateData result;
    if (!png.starts_with(kSignature))
        return result;
    Header header;
    bool sawHeader = false;
    bool sawEnd = false;
    bool transparency = false;
    bool idatRunEnded = false;
    bool idatSplit = false;
    std::vector<std::string_view> zlibData;
    std::size_t at = kSignature.size();
    while (!sawEnd) {
        // A chunk takes 12 bytes besides its data: length, type and CRC, four each. `at` never
        // passes the end, so the subtraction cannot wrap.
        if (png.size() - at < 12)
            return result;
        const std::uint32_t length = bigEndian32(png, at);
        if (length > kMaxChunkLength || png.size() - at - 12 < length)
            return result;
        const std::string_view type = png.substr(at + 4, 4);
        const std::string_view data = png.substr(at + 8, length);
        // The CRC covers the type and the data but not the length field, hence the start at `at +
        // 4` and the four extra bytes.
        const std::uint32_t crc = libdeflate_crc32(0, png.data() + at + 4, length + 4);
        if (crc != bigEndian32(png, at + 8 + length))
            return result;
        at += 12 + std::size_t{length};

        if (!sawHeader) {
            if (type != "IHDR" || length != 13)
                return result;
            header.width = bigEndian32(data, 0);
            header.height = bigEndian32(data, 4);
            header.bitDepth = static_cast<unsigned char>(data[8]);
            header.colourType = static_cast<unsigned char>(data[9]);
            header.interlace = static_cast<unsigned char>(data[12]);
            const bool methodsKnown = data[10] == 0 && data[11] == 0 && header.interlace <= 1;
            if (header.width == 0 || header.height == 0 || header.width > kMaxChunkLength ||
                header.height > kMaxChunkLength || !methodsKnown)
                return result;
            sawHeader = true;
        } else if (type == "IDAT") {
            // Only chunks after non-empty image data end the run, so an IDAT that comes later
            // marks the data as split.
            if (idatRunEnded)
                idatSplit = true;
            if (!data.empty())
                zlibData.push_back(data);
        } else {
            if (!zlibData.empty())
                idatRunEnded = true;
            if (type == "tRNS")
                transparency = true;
            sawEnd = type == "IEND";
        }
    }
    if (zlibData.empty())
        return result;

    const int samples = samplesPerPixel(header);
    if (samples == 0)
        return result;
    // The size is set for OtherKind too, while channels and zlibData keep their defaults there.
    result.width = header.width;
    result.height = header.height;
    const bool opaqueGreyOrRgb =
        (header.colourType == 0 || header.colourType == 2) && header.bitDepth == 8 && !transparency;
    if (!opaqueGreyOrRgb || header.interlace != 0 || idatSplit) {
        result.verdict = Verdict::OtherKind;
        return result;
    }
    result.verdict = Verdict::Embeddable;
    result.channels = samples;
    result.zlibData = std::move(zlibData);
    return result;
}

} // namespace ds
