/*
 * Builds small PNG images byte by byte or through Qt, then checks which of them go into a PDF with
 * their compressed data untouched and which are refused. The helpers filter, compress and wrap
 * pixel rows into chunks, and split finished files again so that a test can alter a chunk or
 * compare its data. The same fixtures are run through the PNG scanner, through a single PDF page
 * that pdfimages reads back, and through the whole survey report. Expected pixels come from the
 * pattern functions that also fill the fixtures, so a mismatch points at the encoding or the
 * embedding. The report tests also check that a failed run leaves the folder as it was.
 */
#include "ReportSample.h"
#include "app/ModuleSettings.h"
#include "core/CommandFailure.h"
#include "core/WorkingFiles.h"
#include "figures/FigureTestTable.h"
#include "figures/ProfileFigures.h"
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
    // Emits the low `bytes` bytes, highest first, and drops any bits above them. With two bytes
    // the shifts are 8 and 0, so 770 (0x0302) becomes 03 02.
    std::string out;
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
    return out;
}

// The caller must make sure that four bytes exist at `at`; the chunk loops do so by requiring
// twelve. The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended into
// the higher bits.
std::uint32_t readBigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Holds neither length nor checksum. joinChunks works both out, so a test can edit `data` freely
// and still get a well-formed chunk.
struct Chunk {
    std::string type;
    std::string data;
};

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

// Writes every chunk with a freshly computed CRC.
std::string joinChunks(const std::vector<Chunk>& chunks) {
    std::string png = kSignature;
    for (const auto& chunk : chunks) {
        // The CRC of a PNG chunk covers type and data but not the length field, so those two are
        // joined first and the length is put in front afterwards.
        const std::string body = chunk.type + chunk.data;
        const auto crc =
            crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        png += bigEndian(static_cast<std::uint32_t>(chunk.data.size())) + body +
               bigEndian(static_cast<std::uint32_t>(crc));
    }
    return png;
}

// Steps from chunk to chunk by the stored length plus 12: four bytes each for length, type and
// CRC. Neither the signature nor the CRCs are checked, so this is meant for fixtures known to be
// well formed; a trailing rest shorter than 12 bytes is ignored.
std::vector<Chunk> splitChunks(const std::string& png) {
    std::vector<Chunk> chunks;
    for (std::size_t at = kSignature.size(); at + 12 <= png.size();) {
        const std::uint32_t length = readBigEndian(png, at);
        chunks.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
        at += 12 + length;
    }
    return chunks;
}

// The IDAT chunks of a PNG carry one zlib stream cut at arbitrary points, so their data joined in
// file order is the stream that the PDF is expected to contain.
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
            // The CRC fills the bytes from at + 8 + length to at + 11 + length. For an IHDR of 13
            // bytes at offset 8, the byte changed is 32, the last of the 33 that signature and
            // header take up.
            png[at + 11 + length] = static_cast<char>(png[at + 11 + length] ^ 0x01);
            return png;
        }
        at += 12 + length;
    }
    // Without this a misspelt type would hand back a sound PNG and the test would fail for a
    // misleading reason.
    ADD_FAILURE() << "no " << type << " chunk";
    return png;
}

// In the IHDR data, width takes bytes 0 to 3, height 4 to 7, bit depth 8 and colour type 9. The
// PNG must hold at least one chunk.
int colourTypeOf(const std::string& png) {
    return static_cast<unsigned char>(splitChunks(png).front().data[9]);
}

// The PNG Paeth predictor: picks whichever of left, above and upper left lies closest to a + b -
// c. For 10, 20 and 10 the estimate is 20, so b wins. Ties must go to a, then b, then c, because
// the decoder decides in that order.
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
    // The row above the first counts as all zeros. All rows must be as long as the first, since
    // `prior` is indexed with the current row's positions.
    std::string prior(rows.empty() ? 0 : rows.front().size(), '\0');
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int type = static_cast<int>(r % 5);
        // The filter type byte leads the row and is not itself filtered.
        out += static_cast<char>(type);
        const std::string& row = rows[r];
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int x = static_cast<unsigned char>(row[i]);
            // The left neighbour is the same byte of the previous pixel, hence `pixelBytes` back
            // and not one; before the first pixel it counts as 0.
            const int a = i >= pixelBytes ? static_cast<unsigned char>(row[i - pixelBytes]) : 0;
            const int b = static_cast<unsigned char>(prior[i]);
            const int c = i >= pixelBytes ? static_cast<unsigned char>(prior[i - pixelBytes]) : 0;
            // Indexed by filter type: none, left, above, average, Paeth. The sums are taken as
            // int, so a + b may pass 255 without wrapping before it is halved.
            const int predicted[] = {0, a, b, (a + b) / 2, paeth(a, b, c)};
            // Differences wrap modulo 256: a byte of 3 with a prediction of 5 is stored as 0xFE,
            // and the decoder's addition wraps back to 3.
            out += static_cast<char>((x - predicted[type]) & 0xFF);
        }
        // Keeps the unfiltered row, because predictions are made from the original bytes and not
        // from the filtered output.
        prior = row;
    }
    return out;
}

// Describes a PNG to be written by build(). `samples` must be set first and must return the same
// number of bytes for every pixel, in the layout that `colourType` and `bitDepth` call for;
// nothing here checks that they agree. Pixels take whole bytes, so depths below 8 are not packed.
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

    // Filters the pixels found from (x0, y0) in steps of dx and dy as an image of their own. A
    // plain image is the case 0, 0, 1, 1.
    std::string rowsOf(int x0, int y0, int dx, int dy) const {
        std::vector<std::string> rows;
        for (int y = y0; y < static_cast<int>(height); y += dy) {
            std::string row;
            for (int x = x0; x < static_cast<int>(width); x += dx)
                row += samples(x, y);
            // An interlace pass may hold no pixels in a narrow image. PNG stores nothing for such
            // a pass, not even filter type bytes, so empty rows are left out.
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
            // Start and step of the seven Adam7 passes. In a 19 by 13 image the first takes
            // columns 0, 8 and 16 of rows 0 and 8. Every pass is filtered separately, starting
            // again from a zero row, and all are joined into one zlib stream.
            constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
            for (const auto& pass : kAdam7)
                rows += rowsOf(pass.x0, pass.y0, pass.dx, pass.dy);
        }
        if (alterRows)
            alterRows(rows);
        std::string zlibData(compressBound(static_cast<uLong>(rows.size())), '\0');
        // compress2 reads this as the room available and overwrites it with the length used, which
        // is why the buffer is cut to `size` afterwards.
        uLongf size = static_cast<uLongf>(zlibData.size());
        EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(zlibData.data()), &size,
                            reinterpret_cast<const Bytef*>(rows.data()),
                            static_cast<uLong>(rows.size()), 9),
                  Z_OK);
        zlibData.resize(size);

        // Thirteen bytes in all: after width, height, bit depth and colour type come the
        // compression and filter methods, both 0, and the interlace flag.
        const std::string header = bigEndian(width) + bigEndian(height) +
                                   static_cast<char>(bitDepth) + static_cast<char>(colourType) +
                                   '\0' + '\0' + static_cast<char>(interlaced ? 1 : 0);
        std::vector<Chunk> chunks = {{"IHDR", header}};
        // PLTE and tRNS have to stand before the first IDAT chunk, so they go in right after the
        // header.
        chunks.insert(chunks.end(), beforeData.begin(), beforeData.end());
        // A zlib stream is never empty, so `piece` is at least 1 and the loop below advances. The
        // last piece may be shorter, as substr stops at the end.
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
    // Sharp block edges and a smooth gradient in one image make shifted rows, swapped channels and
    // wrong filters show up. With height 29 the last row gives 28 * 4 / 29 = 3, the last block.
    if (x < width / 3)
        return kBlocks[std::min(3, y * 4 / height)];
    // The max keeps an image one pixel wide or high from dividing by zero.
    return QColor(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1),
                  (x * 7 + y * 11) % 256);
}

int greyPattern(int x, int y, int width, int height) {
    // The blocks take the grey levels 0, 85, 170 and 255. In an image less than three pixels wide
    // the left third is empty and the gradient covers everything.
    if (x < width / 3)
        return std::min(3, y * 4 / height) * 85;
    return (x * 255 / std::max(1, width - 1) + y * 3) % 256;
}

// Red, green, blue is the sample order of PNG colour type 2 at 8 bits. Any alpha in the colour is
// dropped.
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
    // The pixels as seen on white paper, for comparison with what pdfimages extracts. The test
    // does not get as far as this, `pdfColour` or `tolerance` for kinds that are refused.
    QImage expected;
    const char* pdfColour; // pdfimages' colour column
    bool embedded;         // a kind the PDF takes with its own compressed data; others are refused
    int tolerance;         // per channel
};

std::vector<ImageCase> imageCases() {
    std::vector<ImageCase> cases;
    {
        // A row of 61 pixels takes 183 bytes, which QImage pads to 184 in memory, so a mix-up of
        // row length and stride would show.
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
        // Cuts the stream into pieces of 50 bytes, so the image data has to be joined across chunk
        // borders before it can match.
        png.idatPiece = 50;
        cases.push_back({"RGB, all five row filters, data over many IDAT chunks", png.build(), 2,
                         expectedImage(23, 17, [](int x, int y) { return pattern(x, y, 23, 17); }),
                         "rgb", true, 0});
    }
    {
        // With one byte per row there is never a left neighbour, which leaves the filters only the
        // row above. The grey values end at 39 * 6 = 234 and so fit a byte.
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
                // Blends over white in whole numbers. A value of 200 at alpha 128 gives (200 * 128
                // + 255 * 127) / 255 = 227.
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
            // Must follow the alpha rule in `samples`: where x + y is odd the pixel is fully clear
            // and the white paper shows.
            const int v = (x + y) % 2 ? 255 : greyPattern(x, y, 14, 9);
            return QColor(v, v, v);
        };
        cases.push_back(
            {"grey with alpha", png.build(), 4, expectedImage(14, 9, over), "rgb", false, 0});
    }
    {
        std::string palette;
        // Sixteen distinct entries; the last, i = 15, is (240, 15, 43), as 555 % 256 is 43. The
        // samples below are taken modulo 16 and so never point past the palette.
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
            // Multiplying by 257 repeats the byte: 200 becomes 51400, or 0xC8C8. Reduced to 8 bits
            // it is exactly 200 again, so the 8-bit pattern serves as the expected image.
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
        // tRNS stores a colour key with two bytes per channel even for 8-bit images, so 30 is
        // written as 00 1E.
        png.beforeData = {{"tRNS", bigEndian(key.red(), 2) + bigEndian(key.green(), 2) +
                                       bigEndian(key.blue(), 2)}};
        png.samples = [](int x, int y) { return rgbBytes(pattern(x, y, 21, 16)); };
        const auto colour = [key](int x, int y) {
            const QColor c = pattern(x, y, 21, 16);
            // Compares the colour and not the position, since a gradient pixel that happened to
            // equal the key would be clear as well.
            return c == key ? QColor(Qt::white) : c;
        };
        cases.push_back({"RGB with a transparent colour", png.build(), 2,
                         expectedImage(21, 16, colour), "rgb", false, 0});
    }
    return cases;
}

// The kinds the figures come in go into the PDF with their own compressed data and show their
// own pixels; any other kind is refused by name rather than embedded wrongly.
TEST(PdfImages, FigureKindsShowTheirOwnPixelsAndOtherKindsAreRefused) {
    for (const auto& c : imageCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(colourTypeOf(c.png), c.colourType) << "fixture is not the kind it names";
        ds::test::TempDir dir;
        ds::PdfDocument doc;
        doc.addPage();
        doc.image("figure.png", c.png, 80, 50);
        if (!c.embedded) {
            // Adding the image above is expected to succeed; the refusal has to come from
            // output(), and the check after it makes sure that no file is left behind.
            ds::test::expectFailure([&] { doc.output(dir.path() / "images.pdf"); },
                                    "figure.png is not an 8-bit opaque grey or RGB PNG image");
            EXPECT_FALSE(fs::exists(dir.path() / "images.pdf"));
            continue;
        }
        doc.output(dir.path() / "images.pdf");

        // page num type width height color ...
        std::istringstream rows(ds::test::runTool(
            "pdfimages", {"-list", ds::test::pathArgument(dir.path() / "images.pdf")}));
        std::vector<std::string> listed;
        for (std::string row; std::getline(rows, row);) {
            std::istringstream fields(row);
            int page = 0, number = 0, width = 0, height = 0;
            std::string type, colour;
            // The heading and the ruler that pdfimages prints do not start with a number, so the
            // extraction fails there and those lines are skipped.
            if (fields >> page >> number >> type >> width >> height >> colour)
                listed.push_back(type + " " + std::to_string(width) + "x" + std::to_string(height) +
                                 " " + colour);
        }
        // Comparing the whole list also proves that the PDF holds exactly one image, with no
        // separate mask beside it.
        EXPECT_EQ(listed, std::vector<std::string>{"image " + std::to_string(c.expected.width()) +
                                                   "x" + std::to_string(c.expected.height()) + " " +
                                                   c.pdfColour});

        // Finding the stream byte for byte shows that it was neither inflated and packed again nor
        // kept in its separate chunk pieces.
        const std::string pdf = ds::test::readFile(dir.path() / "images.pdf");
        EXPECT_NE(pdf.find(idatOf(c.png)), std::string::npos)
            << "the PNG's compressed data went into the PDF unchanged";

        ds::test::runTool("pdfimages", {"-png", ds::test::pathArgument(dir.path() / "images.pdf"),
                                        ds::test::pathArgument(dir.path() / "out")});
        // pdfimages numbers its output from 000. If the file is absent or unreadable the QImage is
        // null, and the size check below fails before any pixel is read.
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
                    // Counts all wrong pixels but describes just the first, so a broken image
                    // gives one short message and not thousands.
                    if (wrong++ == 0)
                        first = std::to_string(x) + "," + std::to_string(y) + " is " +
                                s.name().toStdString() + ", expected " + e.name().toStdString();
                }
            }
        EXPECT_EQ(wrong, 0) << "first: " << first;
    }
}

// --- What the report takes -----------------------------------------------------------------

HandPng smallRgb() {
    // Returned unbuilt so that a test can set `idatPiece`, `interlaced` or `beforeData` before
    // calling build().
    HandPng png{9, 7};
    png.samples = [](int x, int y) { return rgbBytes(pattern(x, y, 9, 7)); };
    return png;
}

std::string joined(const std::vector<std::string_view>& pieces) {
    std::string all;
    for (const auto piece : pieces)
        all += piece;
    return all;
}

TEST(PngFlateScan, TakesTheImageDataOutOfSoundPngsOfTheFiguresKind) {
    const std::string sound = smallRgb().build();
    {
        // The plain case is checked in full, dimensions and channels included; the table below
        // compares verdicts and image data.
        const auto scan = ds::PngFlateData::read(sound);
        ASSERT_EQ(scan.verdict, Verdict::Embeddable);
        EXPECT_EQ(scan.width, 9u);
        EXPECT_EQ(scan.height, 7u);
        EXPECT_EQ(scan.channels, 3);
        EXPECT_EQ(joined(scan.zlibData), idatOf(sound));
    }
    struct Case {
        const char* name;
        std::function<std::string()> png;
        Verdict verdict;
    };
    // Rejoining gives the edited chunks correct lengths and CRCs, so the verdict depends on the
    // edit itself and not on a checksum error.
    const auto edited = [&](const std::function<void(std::vector<Chunk>&)>& edit) {
        return [&sound, edit] {
            auto chunks = splitChunks(sound);
            edit(chunks);
            return joinChunks(chunks);
        };
    };
    const auto kind = [](int colourType, int bitDepth, std::vector<Chunk> beforeData = {}) {
        return [=] {
            HandPng png{5, 3, colourType, bitDepth};
            png.beforeData = beforeData;
            const int channels = colourType == 2   ? 3
                                 : colourType == 4 ? 2
                                 : colourType == 6 ? 4
                                                   : 1;
            // A pixel takes channels times bytes per sample, such as 6 bytes for 16-bit RGB and 1
            // for a palette index. The values reach at most 4 + 2 = 6, which stays inside the
            // 16-entry palette used below.
            png.samples = [=](int x, int y) {
                return std::string(static_cast<std::size_t>(channels * std::max(1, bitDepth / 8)),
                                   static_cast<char>(x + y));
            };
            return png.build();
        };
    };
    // The edits address chunks by position: `sound` is IHDR, one IDAT, IEND. Within the header
    // data, byte 8 is the bit depth and byte 12 the interlace method. Cutting 20 bytes off the end
    // takes the 12 of IEND, the CRC of the IDAT and the last 4 bytes of its data.
    const std::vector<Case> cases = {
        {"image data over many IDAT chunks",
         [] {
             HandPng png = smallRgb();
             png.idatPiece = 20;
             return png.build();
         },
         Verdict::Embeddable},
        // The caller vouches for the image data: it is not inflated to check it.
        {"a flipped byte in the image data, checksums made to match",
         edited([](auto& chunks) { chunks[1].data[chunks[1].data.size() / 2] ^= 0x10; }),
         Verdict::Embeddable},
        {"interlaced",
         [] {
             HandPng png = smallRgb();
             png.interlaced = true;
             return png.build();
         },
         Verdict::OtherKind},
        {"image data split by another chunk",
         [] {
             HandPng png = smallRgb();
             png.idatPiece = 20;
             auto chunks = splitChunks(png.build());
             // Position 2 lies between the first and second IDAT chunk, which breaks the run that
             // PNG requires to be unbroken. It relies on pieces of 20 bytes giving more than one
             // IDAT. The explicit length of 9 keeps the zero byte and the x after it in the text.
             chunks.insert(chunks.begin() + 2, {"tEXt", std::string("Comment\0x", 9)});
             return joinChunks(chunks);
         },
         Verdict::OtherKind},
        {"a transparent colour", kind(2, 8, {{"tRNS", std::string(6, '\0')}}), Verdict::OtherKind},
        {"RGBA", kind(6, 8), Verdict::OtherKind},
        {"grey with alpha", kind(4, 8), Verdict::OtherKind},
        {"16-bit RGB", kind(2, 16), Verdict::OtherKind},
        {"palette", kind(3, 8, {{"PLTE", std::string(3 * 16, '\x40')}}), Verdict::OtherKind},
        {"CRC of the image data wrong", [&] { return withBadCrc(sound, "IDAT"); },
         Verdict::Damaged},
        {"CRC of an ancillary chunk wrong",
         [] {
             HandPng png = smallRgb();
             // The text has no bearing on the pixels, so this case shows that checksums count for
             // chunks other than the image data too.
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
        {"a bit depth RGB does not have", edited([](auto& chunks) { chunks[0].data[8] = 4; }),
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
        const std::string png = c.png();
        const auto scan = ds::PngFlateData::read(png);
        EXPECT_EQ(scan.verdict, c.verdict);
        // Any verdict but Embeddable must come without image data, so a caller cannot pick up part
        // of a stream from a PNG that was turned down.
        if (scan.verdict == Verdict::Embeddable)
            EXPECT_EQ(joined(scan.zlibData), idatOf(png));
        else
            EXPECT_TRUE(scan.zlibData.empty());
    }
}

// --- Figures in a report -------------------------------------------------------------------

// The survey report over the four figures' bytes, written into `folder`.
void writeFigureReport(const fs::path& folder, std::vector<std::string> figures) {
    // Position and clock are fixed, so runs differ only in the figures passed in. The console text
    // is collected and dropped.
    ds::SurveyRecord record;
    record.lat_str = "12.918249";
    record.lon_str = "80.194524";
    ds::test::RecordingClock clock({2021, 6, 7, 9, 5, 3, 0});
    std::ostringstream console;
    ds::writeReport(record, ds::reportSettings(ds::test::sampleSettings()), clock, console,
                    std::move(figures), folder);
}

TEST(PdfImages, AnUnsoundFigureFailsClearlyAndLeavesTheEarlierReport) {
    struct Case {
        const char* name;
        // Counts from 1 as in the names Figure_1.png to Figure_4.png, hence the - 1 when it
        // indexes the vector.
        int figure;
        std::function<std::string(const std::string&)> damage;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"image data CRC wrong", 3, [](const std::string& png) { return withBadCrc(png, "IDAT"); },
         "is not a readable PNG image"},
        {"header CRC wrong", 1, [](const std::string& png) { return withBadCrc(png, "IHDR"); },
         "is not a readable PNG image"},
        {"cut short", 4, [](const std::string& png) { return png.substr(0, png.size() - 100); },
         "is not a readable PNG image"},
        {"with an alpha channel", 2,
         [](const std::string&) {
             // This replacement is a sound PNG, so it must be refused for its kind and not as
             // unreadable; the half-clear fill gives it real alpha values.
             QImage image(1400, 770, QImage::Format_ARGB32);
             image.fill(QColor(30, 160, 40, 200));
             return pngFromQt(image);
         },
         "is not an 8-bit opaque grey or RGB PNG image"},
    };
    // Marker text and not a usable PDF; it just has to come through the failed run byte for byte.
    const std::string earlier = "%PDF-1.3 earlier report";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ds::test::TempDir dir;
        std::vector<std::string> figures = ds::test::plainFigurePngs();
        figures[c.figure - 1] = c.damage(figures[c.figure - 1]);
        ds::test::writeFile(dir.path() / "profile.pdf", earlier);
        // Taken after the earlier report is in place and before the attempt, so a temporary file
        // left by the failed run would show up as a difference.
        const std::string before = ds::test::folderListing(dir.path());
        ds::test::expectFailure([&] { writeFigureReport(dir.path(), figures); },
                                "Report not written: Figure_" + std::to_string(c.figure) + ".png " +
                                    c.reason);
        EXPECT_EQ(ds::test::readFile(dir.path() / "profile.pdf"), earlier);
        EXPECT_EQ(ds::test::folderListing(dir.path()), before);
    }
}

// The report embeds the bytes the figure step wrote, handed over in memory: a figure file that
// is changed, damaged or gone by the time the report is written changes nothing in it.
TEST(PdfImages, TheReportEmbedsTheFiguresExactlyAsTheyWereWritten) {
    ds::test::TempDir dir;
    ds::SurveyRecord record;
    record.maX = 60;
    record.maY = 300;
    ds::ProfileFigures figures;
    // The figures come back as bytes and are also written to files; the loop below confirms that
    // both hold the same, which the later comparisons depend on.
    const std::vector<std::string> written = figures.drawFigures(ds::test::surveyTable(), record);
    figures.discard();
    // Must stop the test on failure, because the loops index four entries.
    ASSERT_EQ(written.size(), 4u);
    for (int n = 1; n <= 4; ++n)
        ASSERT_TRUE(written[n - 1] == ds::test::readFile(ds::figureFileName(n)));

    // The four files are then spoilt in different ways: a valid but different image, a wrong
    // checksum, a missing file and something that is no PNG. Had the report read any of them
    // again, it would fail or embed other bytes.
    const std::string stranger = ds::test::plainFigurePng(QColor(10, 20, 30));
    ds::test::writeFile(ds::figureFileName(1), stranger);
    ds::test::writeFile(ds::figureFileName(2), withBadCrc(written[1], "IDAT"));
    fs::remove(ds::figureFileName(3));
    ds::test::writeFile(ds::figureFileName(4), "GIF89a");

    writeFigureReport(dir.path(), written);
    const std::string pdf = ds::test::readFile(dir.path() / "profile.pdf");
    for (int n = 1; n <= 4; ++n)
        EXPECT_NE(pdf.find(idatOf(written[n - 1])), std::string::npos)
            << "Figure_" << n << ".png embedded as written";
    // File 1 holds a readable PNG that would raise no error if it were embedded, so its absence
    // has to be checked as well.
    EXPECT_EQ(pdf.find(idatOf(stranger)), std::string::npos) << "the file's new bytes";
}

} // namespace
