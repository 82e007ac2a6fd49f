#include "PageImage.h"

#include "PngReader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A raster whose pixel (x, y) is {x * 40, y * 60, 200}, with `padding` unused bytes after each row.
Raster patternRaster(int width, int height, std::size_t padding = 0) {
    Raster raster;
    raster.width = width;
    raster.height = height;
    raster.rowSize = static_cast<std::size_t>(width) * 3 + padding;
    raster.pixels.assign(raster.rowSize * static_cast<std::size_t>(height), 0xAB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = raster.pixels.data() + raster.rowSize * static_cast<std::size_t>(y) +
                               static_cast<std::size_t>(x) * 3;
            p[0] = static_cast<unsigned char>(x * 40);
            p[1] = static_cast<unsigned char>(y * 60);
            p[2] = 200;
        }
    return raster;
}

int countingSink(void* stream, const char*, std::size_t) {
    ++*static_cast<int*>(stream);
    return 0;
}

} // namespace

TEST(EncodePng, WritesAnEightBitRgbImageWithOnlyHeaderDataAndEnd) {
    std::string bytes;
    ASSERT_TRUE(encodePng(patternRaster(5, 4), appendToString, &bytes));

    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // The header chunk's fields: width, height, bit depth 8, colour type 2, compression 0, filter 0, no
    // interlace.
    EXPECT_EQ(bytes.substr(8, 21), std::string("\0\0\0\x0dIHDR\0\0\0\x05\0\0\0\x04\x08\x02\0\0\0", 21));

    const DecodedPng png = decodePng(bytes);
    ASSERT_TRUE(png.ok);
    ASSERT_GE(png.chunks.size(), 3u);
    EXPECT_EQ(png.chunks.front(), "IHDR");
    EXPECT_EQ(png.chunks.back(), "IEND");
    for (std::size_t i = 1; i + 1 < png.chunks.size(); ++i)
        EXPECT_EQ(png.chunks[i], "IDAT") << "chunk " << i;
}

TEST(EncodePng, KeepsEveryPixelAndSkipsRowPadding) {
    for (std::size_t padding : {std::size_t{0}, std::size_t{5}}) {
        SCOPED_TRACE(padding);
        std::string bytes;
        ASSERT_TRUE(encodePng(patternRaster(6, 3, padding), appendToString, &bytes));
        const DecodedPng png = decodePng(bytes);
        ASSERT_TRUE(png.ok);
        ASSERT_EQ(png.width, 6);
        ASSERT_EQ(png.height, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 6; ++x) {
                const DecodedPng::Rgb p = png.at(x, y);
                EXPECT_EQ(p.red, x * 40);
                EXPECT_EQ(p.green, y * 60);
                EXPECT_EQ(p.blue, 200);
            }
    }
}

TEST(EncodePng, RefusesARasterWithoutPixelsWithoutWritingAnything) {
    Raster empty;
    Raster shortBuffer = patternRaster(4, 4);
    shortBuffer.pixels.resize(10);
    for (const Raster* raster : {&empty, &shortBuffer}) {
        int calls = 0;
        EXPECT_FALSE(encodePng(*raster, countingSink, &calls));
        EXPECT_EQ(calls, 0);
    }
}
