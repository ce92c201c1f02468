// Checks a PNG's bytes and takes out its zlib image data, which a PDF image stream can carry
// unchanged: PDF's Flate predictor 15 undoes the same per-row filters PNG applies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ds {

struct PngFlateData {
    enum class Verdict {
        // 8-bit grey or RGB, not interlaced, no transparent colour, data verified: embed as is.
        Embeddable,
        // Sound chunks and image data, but a kind a PDF cannot take unchanged (alpha, palette,
        // 16-bit, interlaced, ...), or data with bytes to spare: decode the pixels instead.
        DecodeInstead,
        // Not a PNG, truncated, a chunk CRC mismatch, an impossible header, or image data that
        // does not inflate (zlib checksum included) to at least the image's rows.
        Damaged,
    };

    Verdict verdict = Verdict::Damaged;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;     // 1 grey, 3 RGB; set when Embeddable
    std::string zlibData; // the IDAT chunks' data joined; set when Embeddable

    // Where the image data comes from.
    enum class Origin {
        // Anywhere: it is inflated once, without keeping the pixels, so a damaged file is found
        // here rather than by whoever opens the PDF, whichever way its pixels go in.
        Unknown,
        // The program's own encoder, which deflated whole unfiltered rows: taken as sound. The
        // chunks, their checksums and the header are still checked.
        OwnEncoder,
    };

    static PngFlateData read(std::string_view png, Origin origin = Origin::Unknown);
};

} // namespace ds
