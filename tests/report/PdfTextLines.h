// The text lines of a PDF as poppler's pdftotext sees them: words joined into lines by page
// and baseline, with their boxes in millimetres from the page's top-left corner.
#pragma once

#include "support/ToolRun.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace ds::test {

inline constexpr double kPtPerMm = 72.0 / 25.4;

struct TextLine {
    int page;
    std::string text;              // words joined by single spaces
    double xMin, yMin, xMax, yMax; // millimetres
};

// pdftotext's words, joined into lines by page and baseline.
inline std::vector<TextLine> textLines(const std::filesystem::path& pdf) {
    const QString html =
        QString::fromStdString(runTool("pdftotext", {"-bbox", pathArgument(pdf), "-"}));
    static const QRegularExpression token(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::vector<TextLine> lines;
    int page = 0;
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0) == "<page ") {
            ++page;
            continue;
        }
        QString word = m.captured(5);
        word.replace("&#39;", "'")
            .replace("&apos;", "'")
            .replace("&lt;", "<")
            .replace("&gt;", ">")
            .replace("&quot;", "\"")
            .replace("&amp;", "&");
        const double box[4] = {
            m.captured(1).toDouble() / kPtPerMm, m.captured(2).toDouble() / kPtPerMm,
            m.captured(3).toDouble() / kPtPerMm, m.captured(4).toDouble() / kPtPerMm};
        auto same = std::find_if(lines.begin(), lines.end(), [&](const TextLine& l) {
            return l.page == page && std::abs(l.yMax - box[3]) < 0.3;
        });
        if (same == lines.end()) {
            lines.push_back({page, word.toStdString(), box[0], box[1], box[2], box[3]});
        } else {
            same->text += " " + word.toStdString();
            same->xMin = std::min(same->xMin, box[0]);
            same->xMax = std::max(same->xMax, box[2]);
            same->yMin = std::min(same->yMin, box[1]);
        }
    }
    return lines;
}

} // namespace ds::test
