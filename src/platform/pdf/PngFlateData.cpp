#include "platform/pdf/PngFlateData.h"

#include "core/ReusableMemory.h"

#include <algorithm>
#include <array>
#include <libdeflate.h>
#include <memory>
#include <vector>
#include <zlib.h>

namespace ds {
namespace {

using Verdict = PngFlateData::Verdict;

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;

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

// The image data is rows of (filter byte + samples); an interlaced image holds seven reduced
// images one after the other, each a run of equally long rows.
struct RowRun {
    std::uint64_t rowBytes = 0;
    std::uint64_t rows = 0;
};

std::vector<RowRun> rowLayout(const Header& header, int samples) {
    const auto run = [&](std::uint64_t width, std::uint64_t height) {
        const std::uint64_t bits = width * static_cast<std::uint64_t>(samples * header.bitDepth);
        return width == 0 || height == 0 ? RowRun{} : RowRun{1 + (bits + 7) / 8, height};
    };
    if (header.interlace == 0)
        return {run(header.width, header.height)};
    struct Pass {
        std::uint64_t x0, y0, dx, dy;
    };
    constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::vector<RowRun> runs;
    for (const auto& pass : kAdam7) {
        const auto reduced = [](std::uint64_t size, std::uint64_t start, std::uint64_t step) {
            return size > start ? (size - start + step - 1) / step : 0;
        };
        runs.push_back(
            run(reduced(header.width, pass.x0, pass.dx), reduced(header.height, pass.y0, pass.dy)));
    }
    return runs;
}

// Inflates into a small window that is overwritten each round: only the amount, the filter
// byte opening each row and zlib's own checksum matter here.
Verdict verifyStreaming(const std::string& zlibData, const std::vector<RowRun>& layout) {
    std::vector<std::uint64_t> runEnds; // where each run's rows stop, in decoded bytes
    std::uint64_t expected = 0;
    for (const auto& run : layout) {
        expected += run.rowBytes * run.rows;
        runEnds.push_back(expected);
    }
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return Verdict::Damaged;
    std::array<unsigned char, 65536> window{};
    std::uint64_t produced = 0;
    std::uint64_t nextRowStart = 0;
    std::size_t run = 0;
    std::size_t consumed = 0;
    while (run < runEnds.size() && runEnds[run] == 0)
        ++run;
    int status = Z_OK;
    bool filtersValid = true;
    while (status == Z_OK && filtersValid) {
        if (stream.avail_in == 0 && consumed < zlibData.size()) {
            const std::size_t piece = std::min<std::size_t>(zlibData.size() - consumed, 1u << 30);
            stream.next_in =
                reinterpret_cast<Bytef*>(const_cast<char*>(zlibData.data() + consumed));
            stream.avail_in = static_cast<uInt>(piece);
            consumed += piece;
        }
        stream.next_out = window.data();
        stream.avail_out = static_cast<uInt>(window.size());
        status = inflate(&stream, Z_NO_FLUSH);
        const std::uint64_t got = window.size() - stream.avail_out;
        while (nextRowStart < produced + got && nextRowStart < expected) {
            if (window[nextRowStart - produced] > 4)
                filtersValid = false;
            nextRowStart += layout[run].rowBytes;
            while (run < runEnds.size() && nextRowStart >= runEnds[run])
                ++run;
        }
        produced += got;
        // No progress with all input given means the stream ends early.
        if (status == Z_BUF_ERROR && stream.avail_in == 0 && consumed == zlibData.size())
            break;
        if (status == Z_BUF_ERROR)
            status = Z_OK;
    }
    const bool trailing = stream.avail_in != 0 || consumed != zlibData.size();
    inflateEnd(&stream);
    if (!filtersValid || status != Z_STREAM_END || produced < expected)
        return Verdict::Damaged;
    // More than the image needs is tolerated by decoders but not what this path vouches for.
    if (produced > expected || trailing)
        return Verdict::DecodeInstead;
    return Verdict::Embeddable;
}

// Images up to this many decoded bytes are inflated whole, which is several times faster than
// the streaming inflate; larger ones (and hostile headers) keep to the small window.
constexpr std::uint64_t kWholeInflateLimit = 64u << 20;

struct DecompressorFree {
    void operator()(libdeflate_decompressor* decompressor) const {
        libdeflate_free_decompressor(decompressor);
    }
};

Verdict verifyImageData(const std::string& zlibData, const std::vector<RowRun>& layout) {
    std::uint64_t expected = 0;
    for (const auto& run : layout)
        expected += run.rowBytes * run.rows;
    const std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(
        expected <= kWholeInflateLimit ? libdeflate_alloc_decompressor() : nullptr);
    if (!decompressor)
        return verifyStreaming(zlibData, layout);
    // The report checks its figures one after another: one block serves them all.
    thread_local ReusableMemory scratch;
    unsigned char* const rows = scratch.reserve(expected);
    std::size_t consumed = 0;
    std::size_t produced = 0;
    const libdeflate_result status = libdeflate_zlib_decompress_ex(
        decompressor.get(), zlibData.data(), zlibData.size(), rows, expected, &consumed, &produced);
    // More data than the image needs: whether the rest is sound decides between damaged and
    // decodable, which only the streaming inflate can tell.
    if (status == LIBDEFLATE_INSUFFICIENT_SPACE)
        return verifyStreaming(zlibData, layout);
    if (status != LIBDEFLATE_SUCCESS || produced < expected)
        return Verdict::Damaged;
    std::uint64_t at = 0;
    for (const auto& run : layout)
        for (std::uint64_t row = 0; row < run.rows; ++row, at += run.rowBytes)
            if (rows[at] > 4)
                return Verdict::Damaged;
    return consumed != zlibData.size() ? Verdict::DecodeInstead : Verdict::Embeddable;
}

} // namespace

PngFlateData PngFlateData::read(std::string_view png, Origin origin) {
    PngFlateData result;
    if (!png.starts_with(kSignature))
        return result;
    Header header;
    bool sawHeader = false;
    bool sawEnd = false;
    bool transparency = false;
    bool idatRunEnded = false;
    bool idatSplit = false;
    std::string zlibData;
    std::size_t at = kSignature.size();
    while (!sawEnd) {
        if (png.size() - at < 12)
            return result;
        const std::uint32_t length = bigEndian32(png, at);
        if (length > kMaxChunkLength || png.size() - at - 12 < length)
            return result;
        const std::string_view type = png.substr(at + 4, 4);
        const std::string_view data = png.substr(at + 8, length);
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
            if (idatRunEnded)
                idatSplit = true;
            zlibData.append(data);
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
    result.width = header.width;
    result.height = header.height;
    result.verdict = origin == Origin::OwnEncoder
                         ? Verdict::Embeddable
                         : verifyImageData(zlibData, rowLayout(header, samples));
    if (result.verdict != Verdict::Embeddable)
        return result;
    const bool opaqueGreyOrRgb =
        (header.colourType == 0 || header.colourType == 2) && header.bitDepth == 8 && !transparency;
    if (!opaqueGreyOrRgb || header.interlace != 0 || idatSplit) {
        result.verdict = Verdict::DecodeInstead;
        return result;
    }
    result.channels = samples;
    result.zlibData = std::move(zlibData);
    return result;
}

} // namespace ds
