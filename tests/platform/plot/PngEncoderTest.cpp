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

TEST(PngEncoder, LeavesASharedImageAsItWas) {
    const QImage original = randomImage(9, 4, 42);
    const QImage copy = original;
    (void)ds::plot::encodePng(copy, 1000);
    EXPECT_EQ(copy, randomImage(9, 4, 42));
    EXPECT_EQ(original, randomImage(9, 4, 42));
}

TEST(PngEncoder, RefusesImagesItCannotWrite) {
    EXPECT_THROW(ds::plot::encodePng(QImage(), 1000), std::runtime_error);
    EXPECT_THROW(ds::plot::encodePng(QImage(4, 4, QImage::Format_ARGB32), 1000),
                 std::runtime_error);
}

} // namespace
