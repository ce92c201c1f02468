// The working files of a scan: always these names, in the working folder, replaced by every scan.
#pragma once

#include <filesystem>
#include <string>

namespace ds {

inline constexpr const char* kResultTableFile = "result.csv";
inline constexpr const char* kReportFile = "profile.pdf";
inline constexpr int kFigureCount = 4;

// The file name of figure n (1-based): "Figure_n.png".
inline std::filesystem::path figureFileName(int n) {
    return std::filesystem::path("Figure_" + std::to_string(n) + ".png");
}

} // namespace ds
