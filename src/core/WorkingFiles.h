// The working files of a scan: always these names, in the working folder, replaced by every scan.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ds {

inline constexpr const char* kResultTableFile = "result.csv";
inline constexpr const char* kReportFile = "profile.pdf";
// Beside the report: the customer and recipient it was written for, so that Send Report can tell
// a report left by a scan for someone else.
inline constexpr const char* kReportRecipientFile = ".profile.pdf.recipient";
inline constexpr int kFigureCount = 4;

// The file name of figure n (1-based): "Figure_n.png".
inline std::filesystem::path figureFileName(int n) {
    return std::filesystem::path("Figure_" + std::to_string(n) + ".png");
}

// The files a scan writes as one set (the figures, the report and its recipient), staged and put
// in place together.
inline std::vector<std::string> stagedWorkingFileNames() {
    std::vector<std::string> names;
    for (int n = 1; n <= kFigureCount; ++n)
        names.push_back(figureFileName(n).string());
    names.emplace_back(kReportFile);
    names.emplace_back(kReportRecipientFile);
    return names;
}

} // namespace ds
