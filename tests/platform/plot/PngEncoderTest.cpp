// The figures' PNG writer: whatever the image's size, the file decodes to the very pixels given.
#include "platform/plot/PngEncoder.h"

#include <QImage>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>

namespace {

QImage randomImage(int width, int height, unsigned seed) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 draw(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, 0xff000000u | (draw() & 0xffffffu));
    return image;
}

TEST(PngEncoder, DecodesToThePixelsGivenAtAnySize) {
    // One column (packed rows as long as the image's own), odd widths, one row, a figure's width.
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 9}, {2, 3}, {7, 5}, {13, 1}, {1400, 4}};
    unsigned seed = 1;
    for (const auto& [width, height] : sizes) {
        const QImage original = randomImage(width, height, seed++);
        const std::string png = ds::plot::encodePng(original, 7008);
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(png.data()),
                                         static_cast<int>(png.size()), "PNG"))
            << width << "x" << height;
        ASSERT_EQ(decoded.size(), original.size());
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), original)
            << width << "x" << height;
        EXPECT_EQ(decoded.dotsPerMeterX(), 7008);
        EXPECT_EQ(decoded.dotsPerMeterY(), 7008);
    }
}

QImage decodePng(const std::string& png) {
    QImage decoded;
    decoded.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()),
                         "PNG");
    return decoded.convertToFormat(QImage::Format_RGB32);
}

// A figure drawn into the top-left of a larger canvas: only that area goes into the file, row by
// row at the canvas's own stride.
TEST(PngEncoder, EncodesTheTopLeftAreaOfALargerImage) {
    const QSize areas[] = {{1, 1}, {5, 3}, {12, 7}, {12, 1}, {1, 7}};
    unsigned seed = 100;
    ds::plot::PngEncoder encoder;
    for (const QSize& area : areas) {
        QImage canvas = randomImage(12, 7, seed++);
        const QImage expected = canvas.copy(QRect(QPoint(0, 0), area));
        const std::string png = encoder.encode(canvas, area, 5000);
        EXPECT_EQ(decodePng(png), expected) << area.width() << "x" << area.height();
    }
    QImage canvas = randomImage(4, 4, 7);
    for (const QSize& outside : {QSize(5, 4), QSize(4, 5), QSize(0, 3), QSize()})
        EXPECT_THROW(encoder.encode(canvas, outside, 5000), std::runtime_error)
            << outside.width() << "x" << outside.height();
}

TEST(PngEncoder, LeavesASharedImageAsItWas) {
    const QImage original = randomImage(9, 4, 42);
    const QImage copy = original;
    (void)ds::plot::encodePng(copy, 1000);
    EXPECT_EQ(copy, randomImage(9, 4, 42));
    EXPECT_EQ(original, randomImage(9, 4, 42));
    // The same when the image is handed over to be written in place.
    QImage shared = original;
    (void)ds::plot::PngEncoder().encode(shared, QSize(9, 4), 1000);
    EXPECT_EQ(original, randomImage(9, 4, 42));
}

TEST(PngEncoder, RefusesImagesItCannotWrite) {
    EXPECT_THROW(ds::plot::encodePng(QImage(), 1000), std::runtime_error);
    EXPECT_THROW(ds::plot::encodePng(QImage(4, 4, QImage::Format_ARGB32), 1000),
                 std::runtime_error);
}

} // namespace
