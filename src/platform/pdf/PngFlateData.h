// Takes a PNG's bytes apart for a PDF image stream, which can carry its zlib image data
// unchanged: PDF's Flate predictor 15 undoes the same per-row filters PNG applies.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace ds {

struct PngFlateData {
    enum class Verdict {
        // 8-bit grey or RGB, not interlaced, no transparent colour, the image data in one run of
        // IDAT chunks: embed the data as it is.
        Embeddable,
        // Sound chunks, but a kind a PDF image cannot take unchanged (alpha, palette, 16-bit,
        // fewer than 8 bits, interlaced, a transparent colour, image data split by other chunks).
        OtherKind,
        // Not a PNG, truncated, a chunk CRC mismatch, an impossible header, no image data or no
        // end chunk.
        Damaged,
    };

    Verdict verdict = Verdict::Damaged;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0; // 1 grey, 3 RGB; set when Embeddable
    // The IDAT chunks' data in order, pointing into the bytes read; set when Embeddable.
    std::vector<std::string_view> zlibData;

    // Reads the chunks, their checksums and the header. The image data itself is not inflated:
    // the caller vouches for it, as the program's own PNG encoder made it. `png` must outlive
    // the result's zlibData.
    static PngFlateData read(std::string_view png);
};

} // namespace ds
