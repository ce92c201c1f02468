/*
 * Reads just the fixed header and the table directory behind it, and answers false at the first
 * condition that fails. The file size is taken first because each table's extent is measured
 * against it. A file that is missing or too short also gives false.
 */
#include "platform/pdf/TrueTypeCheck.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace ds {
namespace {

constexpr std::array<const char*, 10> kRequiredTables = {"cmap", "glyf", "head", "hhea", "hmtx",
                                                         "loca", "maxp", "name", "OS/2", "post"};

// TrueType numbers are big-endian; each shifted byte is widened to unsigned first, so a high first
// byte cannot run into a sign bit.
std::uint32_t big32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

} // namespace

bool plausibleTrueTypeFile(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error)
        return false;
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 12> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size()))
        return false;
    const std::uint32_t version = big32(header.data());
    if (version != 0x00010000 && version != 0x74727565) // 1.0 or "true"
        return false;
    const unsigned tables = (unsigned{header[4]} << 8) | header[5];
    // The cap keeps the directory at 200 * 16 = 3200 bytes at most, whatever the header claims.
    if (tables == 0 || tables > 200)
        return false;
    std::vector<unsigned char> directory(16 * std::size_t{tables});
    if (!in.read(reinterpret_cast<char*>(directory.data()),
                 static_cast<std::streamsize>(directory.size())))
        return false;
    std::set<std::string> found;
    for (unsigned i = 0; i < tables; ++i) {
        const unsigned char* record = directory.data() + 16 * std::size_t{i};
        // Summed in 64 bits: in 32, offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 and
        // pass.
        const std::uint64_t offset = big32(record + 8);
        const std::uint64_t length = big32(record + 12);
        if (offset + length > size)
            return false;
        // Tags are four bytes without a terminator, hence the explicit length.
        found.emplace(reinterpret_cast<const char*>(record), 4);
    }
    for (const char* tag : kRequiredTables)
        if (!found.contains(tag))
            return false;
    return true;
}

} // namespace ds
