// What the archive benchmarks share: a folder of their own and a scan's six files in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <utility>

namespace ds::bench {

inline std::filesystem::path makeTempFolder(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// The sizes of a real scan's files (the table, four figures and the report), or a few bytes
// each; random bytes, so nothing on the way compresses them.
inline void writeScanFiles(const std::filesystem::path& folder, bool tiny) {
    const std::pair<const char*, std::size_t> files[] = {
        {"result.csv", 5200},    {"Figure_1.png", 95000},  {"Figure_2.png", 70000},
        {"Figure_3.png", 45000}, {"Figure_4.png", 120000}, {"profile.pdf", 410000}};
    std::mt19937 random(7);
    for (const auto& [name, size] : files) {
        std::string bytes(tiny ? 16 : size, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
}

} // namespace ds::bench
