// The survey record and settings the report tests lay out: start-value names and place, the
// unrounded source depths of known draws, and a Total BHD that is not Source 3 + 20.
#pragma once

#include "core/Settings.h"
#include "core/SurveyRecord.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <string>
#include <vector>

namespace ds::test {

inline SurveyRecord sampleRecord() {
    SurveyRecord r; // names and place keep their start values
    r.source1 = (57 / 100.0) * 200;
    r.source2 = (75 / 100.0) * 200;
    r.source3 = (90 / 100.0) * 300;
    r.TotalBHD = 311.0; // as the record holds it, not Source 3 + 20
    r.lat_str = "12.918249";
    r.lon_str = "80.194524";
    r.RockStrength = 55;
    r.WaterQuantum = 7321;
    r.WaterQuality = 61;
    r.Salinity = 12;
    r.Permiability = 80;
    return r;
}

inline Settings sampleSettings() {
    Settings s;
    s.mapBase = "https://www.google.com";
    s.makerSite = "www.depthsurvey.example";
    return s;
}

// The bytes of a figure-sized PNG of one colour, opaque 8-bit RGB as the figures are.
inline std::string plainFigurePng(const QColor& colour, QSize size = QSize(1400, 770)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Figures 1 to 4, each in a colour of its own.
inline std::vector<std::string> plainFigurePngs(QSize size = QSize(1400, 770)) {
    return {plainFigurePng(QColor(200, 30, 30), size), plainFigurePng(QColor(30, 160, 40), size),
            plainFigurePng(QColor(40, 60, 210), size), plainFigurePng(QColor(230, 200, 20), size)};
}

} // namespace ds::test
