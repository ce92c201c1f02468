#include "core/CommandFailure.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PngFlateData.h"
#include "report/SurveyReport.h"
#include "support/ExpectFailure.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QProcess>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

namespace fs = std::filesystem;
using Verdict = ds::PngFlateData::Verdict;

// --- PNG bytes built and taken apart by hand -------------------------------------------------

std::string bigEndian(std::uint32_t value, int bytes = 4) {
    std::string out;
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
    return out;
}

std::uint32_t readBigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

struct Chunk {
    std::string type;
    std::string data;
};

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

// Writes every chunk with a freshly computed CRC.
std::string joinChunks(const std::vector<Chunk>& chunks) {
    std::string png = kSignature;
    for (const auto& chunk : chunks) {
        const std::string body = chunk.type + chunk.data;
        const auto crc =
            crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        png += bigEndian(static_cast<std::uint32_t>(chunk.data.size())) + body +
               bigEndian(static_cast<std::uint32_t>(crc));
    }
    return png;
}

std::vector<Chunk> splitChunks(const std::string& png) {
    std::vector<Chunk> chunks;
    for (std::size_t at = kSignature.size(); at + 12 <= png.size();) {
        const std::uint32_t length = readBigEndian(png, at);
        chunks.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
        at += 12 + length;
    }
    return chunks;
}

std::string idatOf(const std::string& png) {
    std::string data;
    for (const auto& chunk : splitChunks(png))
        if (chunk.type == "IDAT")
            data += chunk.data;
    return data;
}

// Flips the last CRC byte of the first chunk of `type`, leaving its data as it was.
std::string withBadCrc(std::string png, const std::string& type) {
    for (std::size_t at = kSignature.size(); at + 12 <= png.size();) {
        const std::uint32_t length = readBigEndian(png, at);
        if (png.compare(at + 4, 4, type) == 0) {
            png[at + 11 + length] = static_cast<char>(png[at + 11 + length] ^ 0x01);
            return png;
        }
        at += 12 + length;
    }
    ADD_FAILURE() << "no " << type << " chunk";
    return png;
}

// Changes the image header's height with the CRC fixed up, so only the data no longer fits.
// One byte in the middle of the deflate data changed, the chunk checksums made to match.
std::string withDataByteFlipped(const std::string& png) {
    auto chunks = splitChunks(png);
    auto idat =
        std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.type == "IDAT"; });
    idat->data[idat->data.size() / 2] ^= 0x5A;
    return joinChunks(chunks);
}

std::string withHeight(const std::string& png, std::uint32_t height) {
    auto chunks = splitChunks(png);
    chunks.front().data.replace(4, 4, bigEndian(height));
    return joinChunks(chunks);
}

int colourTypeOf(const std::string& png) {
    return static_cast<unsigned char>(splitChunks(png).front().data[9]);
}

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Each row gets PNG filter type (row number mod 5), so all five kinds occur in every image.
std::string filterRows(const std::vector<std::string>& rows, std::size_t pixelBytes) {
    std::string out;
    std::string prior(rows.empty() ? 0 : rows.front().size(), '\0');
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int type = static_cast<int>(r % 5);
        out += static_cast<char>(type);
        const std::string& row = rows[r];
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int x = static_cast<unsigned char>(row[i]);
            const int a = i >= pixelBytes ? static_cast<unsigned char>(row[i - pixelBytes]) : 0;
            const int b = static_cast<unsigned char>(prior[i]);
            const int c = i >= pixelBytes ? static_cast<unsigned char>(prior[i - pixelBytes]) : 0;
            const int predicted[] = {0, a, b, (a + b) / 2, paeth(a, b, c)};
            out += static_cast<char>((x - predicted[type]) & 0xFF);
        }
        prior = row;
    }
    return out;
}

struct HandPng {
    HandPng(std::uint32_t w, std::uint32_t h, int type = 2, int depth = 8)
        : width(w), height(h), colourType(type), bitDepth(depth) {}

    std::uint32_t width;
    std::uint32_t height;
    int colourType;
    int bitDepth;
    bool interlaced = false;
    std::function<std::string(int x, int y)> samples; // one pixel's bytes
    std::vector<Chunk> beforeData;                    // PLTE, tRNS
    std::size_t idatPiece = 0;                        // 0: all data in one IDAT chunk
    std::function<void(std::string&)> alterRows;      // applied to the filtered rows

    std::string rowsOf(int x0, int y0, int dx, int dy) const {
        std::vector<std::string> rows;
        for (int y = y0; y < static_cast<int>(height); y += dy) {
            std::string row;
            for (int x = x0; x < static_cast<int>(width); x += dx)
                row += samples(x, y);
            if (!row.empty())
                rows.push_back(row);
        }
        return filterRows(rows, samples(0, 0).size());
    }

    std::string build() const {
        std::string rows;
        if (!interlaced) {
            rows = rowsOf(0, 0, 1, 1);
        } else {
            struct Pass {
                int x0, y0, dx, dy;
            };
            constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
            for (const auto& pass : kAdam7)
                rows += rowsOf(pass.x0, pass.y0, pass.dx, pass.dy);
        }
        if (alterRows)
            alterRows(rows);
        std::string zlibData(compressBound(static_cast<uLong>(rows.size())), '\0');
        uLongf size = static_cast<uLongf>(zlibData.size());
        EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(zlibData.data()), &size,
                            reinterpret_cast<const Bytef*>(rows.data()),
                            static_cast<uLong>(rows.size()), 9),
                  Z_OK);
        zlibData.resize(size);

        const std::string header = bigEndian(width) + bigEndian(height) +
                                   static_cast<char>(bitDepth) + static_cast<char>(colourType) +
                                   '\0' + '\0' + static_cast<char>(interlaced ? 1 : 0);
        std::vector<Chunk> chunks = {{"IHDR", header}};
        chunks.insert(chunks.end(), beforeData.begin(), beforeData.end());
        const std::size_t piece = idatPiece ? idatPiece : zlibData.size();
        for (std::size_t at = 0; at < zlibData.size(); at += piece)
            chunks.push_back({"IDAT", zlibData.substr(at, piece)});
        chunks.push_back({"IEND", ""});
        return joinChunks(chunks);
    }
};

// --- Pixel patterns ------------------------------------------------------------------------

const QColor kBlocks[] = {QColor(200, 30, 30), QColor(30, 160, 40), QColor(40, 60, 210),
                          QColor(230, 200, 20)};

// Four stacked colour blocks on the left third, a two-way gradient on the rest.
QColor pattern(int x, int y, int width, int height) {
    if (x < width / 3)
        return kBlocks[std::min(3, y * 4 / height)];
    return QColor(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1),
                  (x * 7 + y * 11) % 256);
}

int greyPattern(int x, int y, int width, int height) {
    if (x < width / 3)
        return std::min(3, y * 4 / height) * 85;
    return (x * 255 / std::max(1, width - 1) + y * 3) % 256;
}

std::string rgbBytes(const QColor& c) {
    return {static_cast<char>(c.red()), static_cast<char>(c.green()), static_cast<char>(c.blue())};
}

QImage expectedImage(int width, int height, const std::function<QColor(int, int)>& colour) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, colour(x, y));
    return image;
}

std::string pngFromQt(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return bytes.toStdString();
}

// --- Running poppler -----------------------------------------------------------------------

// --- Images through the PDF ----------------------------------------------------------------

struct ImageCase {
    const char* name;
    std::string png;
    int colourType; // what the fixture must be, so each case tests the kind it names
    QImage expected;
    const char* pdfColour; // pdfimages' colour column
    bool keepsPngData;
    int tolerance; // per channel
};

std::vector<ImageCase> imageCases() {
    std::vector<ImageCase> cases;
    {
        QImage image(61, 29, QImage::Format_RGB888);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, pattern(x, y, image.width(), image.height()));
        cases.push_back({"RGB888 written by Qt", pngFromQt(image), 2, image, "rgb", true, 0});
    }
    {
        QImage image(45, 31, QImage::Format_Grayscale8);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.scanLine(y)[x] =
                    static_cast<uchar>(greyPattern(x, y, image.width(), image.height()));
        cases.push_back({"Grayscale8 written by Qt", pngFromQt(image), 0,
                         image.convertToFormat(QImage::Format_RGB888), "gray", true, 0});
    }
    {
        HandPng png{23, 17};
        png.samples = [](int x, int y) { return rgbBytes(pattern(x, y, 23, 17)); };
        png.idatPiece = 50;
        cases.push_back({"RGB, all five row filters, data over many IDAT chunks", png.build(), 2,
                         expectedImage(23, 17, [](int x, int y) { return pattern(x, y, 23, 17); }),
                         "rgb", true, 0});
    }
    {
        HandPng png{1, 40, 0};
        png.samples = [](int, int y) { return std::string(1, static_cast<char>(y * 6)); };
        cases.push_back(
            {"grey, one column", png.build(), 0,
             expectedImage(1, 40, [](int, int y) { return QColor(y * 6, y * 6, y * 6); }), "gray",
             true, 0});
    }
    {
        // Clear, half and fully opaque columns; the decoded path lays them over white.
        HandPng png{19, 11, 6};
        const int alpha[] = {255, 0, 128};
        png.samples = [alpha](int x, int y) {
            return rgbBytes(pattern(x, y, 19, 11)) + static_cast<char>(alpha[x % 3]);
        };
        const auto over = [alpha](int x, int y) {
            const QColor c = pattern(x, y, 19, 11);
            const auto mix = [&](int v) {
                return (v * alpha[x % 3] + 255 * (255 - alpha[x % 3])) / 255;
            };
            return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
        };
        cases.push_back({"RGBA", png.build(), 6, expectedImage(19, 11, over), "rgb", false, 2});
    }
    {
        HandPng png{14, 9, 4};
        png.samples = [](int x, int y) {
            return std::string{static_cast<char>(greyPattern(x, y, 14, 9)),
                               static_cast<char>((x + y) % 2 ? 0 : 255)};
        };
        const auto over = [](int x, int y) {
            const int v = (x + y) % 2 ? 255 : greyPattern(x, y, 14, 9);
            return QColor(v, v, v);
        };
        cases.push_back(
            {"grey with alpha", png.build(), 4, expectedImage(14, 9, over), "rgb", false, 0});
    }
    {
        std::string palette;
        for (int i = 0; i < 16; ++i)
            palette += rgbBytes(QColor(i * 16, 255 - i * 16, i * 37 % 256));
        HandPng png{17, 12, 3};
        png.beforeData = {{"PLTE", palette}};
        png.samples = [](int x, int y) {
            return std::string(1, static_cast<char>((x + y * 3) % 16));
        };
        const auto colour = [](int x, int y) {
            const int i = (x + y * 3) % 16;
            return QColor(i * 16, 255 - i * 16, i * 37 % 256);
        };
        cases.push_back(
            {"palette", png.build(), 3, expectedImage(17, 12, colour), "rgb", false, 0});
    }
    {
        HandPng png{13, 10, 2, 16};
        png.samples = [](int x, int y) {
            const QColor c = pattern(x, y, 13, 10);
            return bigEndian(c.red() * 257, 2) + bigEndian(c.green() * 257, 2) +
                   bigEndian(c.blue() * 257, 2);
        };
        cases.push_back({"16-bit RGB", png.build(), 2,
                         expectedImage(13, 10, [](int x, int y) { return pattern(x, y, 13, 10); }),
                         "rgb", false, 0});
    }
    {
        HandPng png{19, 13};
        png.interlaced = true;
        png.samples = [](int x, int y) { return rgbBytes(pattern(x, y, 19, 13)); };
        cases.push_back({"interlaced RGB", png.build(), 2,
                         expectedImage(19, 13, [](int x, int y) { return pattern(x, y, 19, 13); }),
                         "rgb", false, 0});
    }
    {
        // Rows of 37 one-bit pixels end inside a byte.
        QImage image(37, 11, QImage::Format_Mono);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, (x * x + y) % 3 == 0 ? 1 : 0);
        cases.push_back({"one bit per pixel written by Qt", pngFromQt(image), 3,
                         image.convertToFormat(QImage::Format_RGB888), "rgb", false, 0});
    }
    {
        // A transparent colour key: that block shows the paper.
        const QColor key = kBlocks[1];
        HandPng png{21, 16};
        png.beforeData = {{"tRNS", bigEndian(key.red(), 2) + bigEndian(key.green(), 2) +
                                       bigEndian(key.blue(), 2)}};
        png.samples = [](int x, int y) { return rgbBytes(pattern(x, y, 21, 16)); };
        const auto colour = [key](int x, int y) {
            const QColor c = pattern(x, y, 21, 16);
            return c == key ? QColor(Qt::white) : c;
        };
        cases.push_back({"RGB with a transparent colour", png.build(), 2,
                         expectedImage(21, 16, colour), "rgb", false, 0});
    }
    return cases;
}

TEST(PdfImages, EveryKindOfPngShowsItsOwnPixels) {
    for (const auto& c : imageCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(colourTypeOf(c.png), c.colourType) << "fixture is not the kind it names";
        ds::test::TempDir dir;
        ds::test::writeFile(dir.path() / "figure.png", c.png);
        ds::PdfDocument doc;
        doc.addPage();
        doc.image(dir.path() / "figure.png", 80, 50);
        doc.output(dir.path() / "images.pdf");

        // page num type width height color ...
        std::istringstream rows(ds::test::runTool(
            "pdfimages", {"-list", ds::test::pathArgument(dir.path() / "images.pdf")}));
        std::vector<std::string> listed;
        for (std::string row; std::getline(rows, row);) {
            std::istringstream fields(row);
            int page = 0, number = 0, width = 0, height = 0;
            std::string type, colour;
            if (fields >> page >> number >> type >> width >> height >> colour)
                listed.push_back(type + " " + std::to_string(width) + "x" + std::to_string(height) +
                                 " " + colour);
        }
        EXPECT_EQ(listed, std::vector<std::string>{"image " + std::to_string(c.expected.width()) +
                                                   "x" + std::to_string(c.expected.height()) + " " +
                                                   c.pdfColour});

        const std::string pdf = ds::test::readFile(dir.path() / "images.pdf");
        EXPECT_EQ(pdf.find(idatOf(c.png)) != std::string::npos, c.keepsPngData)
            << "whether the PNG's compressed data went into the PDF unchanged";

        ds::test::runTool("pdfimages", {"-png", ds::test::pathArgument(dir.path() / "images.pdf"),
                                        ds::test::pathArgument(dir.path() / "out")});
        const QImage seen = QImage(ds::test::pathArgument(dir.path() / "out-000.png"))
                                .convertToFormat(QImage::Format_RGB888);
        ASSERT_EQ(seen.size(), c.expected.size());
        int wrong = 0;
        std::string first;
        for (int y = 0; y < seen.height(); ++y)
            for (int x = 0; x < seen.width(); ++x) {
                const QColor s = seen.pixelColor(x, y), e = c.expected.pixelColor(x, y);
                if (std::abs(s.red() - e.red()) > c.tolerance ||
                    std::abs(s.green() - e.green()) > c.tolerance ||
                    std::abs(s.blue() - e.blue()) > c.tolerance) {
                    if (wrong++ == 0)
                        first = std::to_string(x) + "," + std::to_string(y) + " is " +
                                s.name().toStdString() + ", expected " + e.name().toStdString();
                }
            }
        EXPECT_EQ(wrong, 0) << "first: " << first;
    }
}

// --- What the scan accepts -----------------------------------------------------------------

HandPng smallRgb() {
    HandPng png{9, 7};
    png.samples = [](int x, int y) { return rgbBytes(pattern(x, y, 9, 7)); };
    return png;
}

HandPng interlacedRgb() {
    HandPng png = smallRgb();
    png.interlaced = true;
    return png;
}

TEST(PngFlateScan, EmbedsOnlyWhatItHasVerified) {
    const std::string sound = smallRgb().build();
    {
        const auto scan = ds::PngFlateData::read(sound);
        ASSERT_EQ(scan.verdict, Verdict::Embeddable);
        EXPECT_EQ(scan.width, 9u);
        EXPECT_EQ(scan.height, 7u);
        EXPECT_EQ(scan.channels, 3);
        EXPECT_EQ(scan.zlibData, idatOf(sound));
    }
    struct Case {
        const char* name;
        std::function<std::string()> png;
        Verdict verdict;
    };
    const auto edited = [&](const std::function<void(std::vector<Chunk>&)>& edit) {
        return [&sound, edit] {
            auto chunks = splitChunks(sound);
            edit(chunks);
            return joinChunks(chunks);
        };
    };
    const std::vector<Case> cases = {
        {"more rows of data than the header names", [&] { return withHeight(sound, 6); },
         Verdict::DecodeInstead},
        {"bytes after the end of the zlib stream",
         edited([](auto& chunks) { chunks[1].data += "tail"; }), Verdict::DecodeInstead},
        {"image data split by another chunk",
         [] {
             HandPng png = smallRgb();
             png.idatPiece = 20;
             auto chunks = splitChunks(png.build());
             chunks.insert(chunks.begin() + 2, {"tEXt", std::string("Comment\0x", 9)});
             return joinChunks(chunks);
         },
         Verdict::DecodeInstead},
        {"one row of data short", [&] { return withHeight(sound, 8); }, Verdict::Damaged},
        {"interlaced", [] { return interlacedRgb().build(); }, Verdict::DecodeInstead},
        {"interlaced, one row of data short", [] { return withHeight(interlacedRgb().build(), 8); },
         Verdict::Damaged},
        {"interlaced, filter type 5 in the last reduced image",
         [] {
             HandPng png = interlacedRgb();
             // The last pass holds rows 1, 3 and 5 at full width.
             png.alterRows = [](std::string& rows) { rows[rows.size() - 3 * (1 + 9 * 3)] = 5; };
             return png.build();
         },
         Verdict::Damaged},
        {"a row with filter type 5",
         [] {
             HandPng png = smallRgb();
             png.alterRows = [](std::string& rows) { rows[2 * (1 + 9 * 3)] = 5; };
             return png.build();
         },
         Verdict::Damaged},
        {"a flipped byte in the image data",
         edited([](auto& chunks) { chunks[1].data[chunks[1].data.size() / 2] ^= 0x10; }),
         Verdict::Damaged},
        {"zlib checksum wrong", edited([](auto& chunks) { chunks[1].data.back() ^= 0x01; }),
         Verdict::Damaged},
        {"CRC of the image data wrong", [&] { return withBadCrc(sound, "IDAT"); },
         Verdict::Damaged},
        {"CRC of an ancillary chunk wrong",
         [] {
             HandPng png = smallRgb();
             png.beforeData = {{"tEXt", std::string("Comment\0x", 9)}};
             return withBadCrc(png.build(), "tEXt");
         },
         Verdict::Damaged},
        {"cut inside a chunk", [&] { return sound.substr(0, sound.size() - 20); },
         Verdict::Damaged},
        {"no end chunk", edited([](auto& chunks) { chunks.pop_back(); }), Verdict::Damaged},
        {"header not first", edited([](auto& chunks) { std::swap(chunks[0], chunks[1]); }),
         Verdict::Damaged},
        {"width 0", edited([](auto& chunks) { chunks[0].data.replace(0, 4, bigEndian(0)); }),
         Verdict::Damaged},
        {"unknown interlace method", edited([](auto& chunks) { chunks[0].data[12] = 2; }),
         Verdict::Damaged},
        {"no image data", edited([](auto& chunks) { chunks.erase(chunks.begin() + 1); }),
         Verdict::Damaged},
        {"not a PNG", [] { return std::string("GIF89a"); }, Verdict::Damaged},
        {"empty file", [] { return std::string(); }, Verdict::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scan = ds::PngFlateData::read(c.png());
        EXPECT_EQ(scan.verdict, c.verdict);
        EXPECT_TRUE(scan.verdict == Verdict::Embeddable || scan.zlibData.empty());
    }
}

// --- Damaged figures in a report -----------------------------------------------------------

// The survey report over the four Figure_N.png files in `folder`.
void writeFigureReport(const fs::path& folder, const ds::OwnImages* own = nullptr) {
    ds::SurveyRecord record;
    record.lat_str = "12.918249";
    record.lon_str = "80.194524";
    ds::Settings settings;
    settings.mapBase = "https://www.google.com";
    settings.makerSite = "www.depthsurvey.example";
    ds::test::RecordingClock clock({2021, 6, 7, 9, 5, 3, 0});
    std::ostringstream console;
    ds::writeReport(record, settings, clock, console, folder, own);
}

TEST(PdfImages, DamagedFigureFailsClearlyAndLeavesTheEarlierReport) {
    struct Case {
        const char* name;
        int figure;
        QImage::Format format; // what the figure is drawn in before Qt saves it
        std::function<std::string(const std::string&)> damage;
    };
    const auto flipDataByte = withDataByteFlipped;
    const std::vector<Case> cases = {
        {"deflate data damaged, CRCs fixed up", 2, QImage::Format_RGB32, flipDataByte},
        {"image data CRC wrong", 3, QImage::Format_RGB32,
         [](const std::string& png) { return withBadCrc(png, "IDAT"); }},
        {"header CRC wrong", 1, QImage::Format_RGB32,
         [](const std::string& png) { return withBadCrc(png, "IHDR"); }},
        {"too few rows of data", 4, QImage::Format_RGB32,
         [](const std::string& png) { return withHeight(png, 771); }},
        {"figure with alpha, deflate data damaged", 2, QImage::Format_ARGB32, flipDataByte},
    };
    const std::string earlier = "%PDF-1.3 earlier report";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ds::test::TempDir dir;
        for (int n = 1; n <= 4; ++n) {
            QImage image(1400, 770, n == c.figure ? c.format : QImage::Format_RGB32);
            image.fill(n == c.figure && c.format == QImage::Format_ARGB32 ? QColor(30, 160, 40, 200)
                                                                          : kBlocks[n - 1]);
            // Stripes give the deflate data some body to damage.
            for (int y = 0; y < image.height(); y += 7)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixelColor(x, y, pattern(x, y, image.width(), image.height()));
            std::string png = pngFromQt(image);
            if (n == c.figure) {
                ASSERT_EQ(colourTypeOf(png), c.format == QImage::Format_RGB32 ? 2 : 6);
                png = c.damage(png);
            }
            ds::test::writeFile(dir.path() / ("Figure_" + std::to_string(n) + ".png"), png);
        }
        ds::test::writeFile(dir.path() / "profile.pdf", earlier);
        const std::string before = ds::test::folderListing(dir.path());
        ds::test::expectFailure([&] { writeFigureReport(dir.path()); },
                                "Report not written: Figure_" + std::to_string(c.figure) +
                                    ".png is not a readable PNG image");
        EXPECT_EQ(ds::test::readFile(dir.path() / "profile.pdf"), earlier);
        EXPECT_EQ(ds::test::folderListing(dir.path()), before);
    }
}

// A figure the scan encoded itself and that still holds exactly what was written is embedded
// without inflating it again; any other bytes are checked as ever.
TEST(PdfImages, OwnFiguresAreTakenAsWrittenAndChangedOnesCheckedAgain) {
    struct Case {
        const char* name;
        bool damagedAsWritten; // the bytes recorded as written are the damaged ones
        bool damagedAfter;     // the file is damaged after it was written
        bool written;
    };
    const std::vector<Case> cases = {
        {"as written", false, false, true},
        {"damaged after writing", false, true, false},
        // The encoder never writes such a file; this shows that its own files are not inflated.
        {"written so", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ds::test::TempDir dir;
        ds::OwnImages own;
        std::vector<std::string> pngs;
        for (int n = 1; n <= 4; ++n) {
            QImage image(700, 385, QImage::Format_RGB32);
            image.fill(kBlocks[n - 1]);
            for (int y = 0; y < image.height(); y += 7)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixelColor(x, y, pattern(x, y, image.width(), image.height()));
            std::string png = pngFromQt(image);
            const fs::path file = dir.path() / ("Figure_" + std::to_string(n) + ".png");
            if (n == 2 && c.damagedAsWritten)
                png = withDataByteFlipped(png);
            ds::test::writeFile(file, png);
            own.add(file, png);
            if (n == 2 && c.damagedAfter)
                ds::test::writeFile(file, withDataByteFlipped(png));
            pngs.push_back(png);
        }
        const auto write = [&] { writeFigureReport(dir.path(), &own); };
        if (!c.written) {
            ds::test::expectFailure(write,
                                    "Report not written: Figure_2.png is not a readable PNG image");
            EXPECT_FALSE(fs::exists(dir.path() / "profile.pdf"));
            continue;
        }
        write();
        const std::string pdf = ds::test::readFile(dir.path() / "profile.pdf");
        for (const auto& png : pngs)
            EXPECT_NE(pdf.find(idatOf(png)), std::string::npos) << "embedded as written";
    }
}

} // namespace
