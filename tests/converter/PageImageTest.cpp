/*
 * Tests that turning a raster into a PNG keeps its pixels, and that the packed form, which shares
 * repeated rows, encodes to the same bytes as the plain one. Small patterned rasters and two
 * rendered PDF pages are the input. The output is checked by decoding it, or by comparing it byte
 * for byte with a reference that libpng writes from the same pixels. Rasters whose buffers or row
 * tables do not match their sizes must be refused before the sink receives anything.
 */
#include "PageImage.h"

#include "PdfBuilder.h"
#include "PdfEngine.h"
#include "PngReader.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A raster whose pixel (x, y) is {x * 40, y * 60, 200}, with `padding` unused bytes after each row.
Raster patternRaster(int width, int height, std::size_t padding = 0) {
    Raster raster;
    raster.width = width;
    raster.height = height;
    raster.rowSize = static_cast<std::size_t>(width) * 3 + padding;
    // The whole buffer starts as 0xAB and the loops below overwrite only the pixels, so that value
    // stays in the padding and would show up in an encoded row that ran past its pixels.
    raster.pixels.assign(raster.rowSize * static_cast<std::size_t>(height), 0xAB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = raster.pixels.data() + raster.rowSize * static_cast<std::size_t>(y) +
                               static_cast<std::size_t>(x) * 3;
            // These products stay below 256 only up to width 7 and height 5 (6 * 40 = 240, 4 * 60
            // = 240). Beyond that the cast wraps, and tests that expect x * 40 and y * 60 as plain
            // integers would fail.
            p[0] = static_cast<unsigned char>(x * 40);
            p[1] = static_cast<unsigned char>(y * 60);
            p[2] = 200;
        }
    return raster;
}

// Ignores the data and counts its calls in the int that `stream` must point to, so a count of zero
// proves that nothing was written.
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
    // With padding 5 a row takes 23 bytes, of which 18 are pixels. An encoder that stepped by
    // width * 3 would read row 1 from byte 18, inside the padding of row 0.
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
    // The sizes still claim 4 x 4 pixels, which need 48 bytes, but only 10 are left.
    shortBuffer.pixels.resize(10);
    for (const Raster* raster : {&empty, &shortBuffer}) {
        int calls = 0;
        EXPECT_FALSE(encodePng(*raster, countingSink, &calls));
        EXPECT_EQ(calls, 0);
    }
}

namespace {

// The page image as libpng writes it when it chooses every row's filter itself: the reference the
// encoder's output must equal byte for byte.
std::string libpngReference(const Raster& raster) {
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point. The text returned then cannot equal a
    // PNG, which starts with byte 0x89, so the caller's comparison fails.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "failed";
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length);
        },
        nullptr);
    // Neither a filter nor a compression level is set, here or later, so both stay at libpng's
    // defaults. Setting either could change the bytes the encoder is compared with.
    png_set_IHDR(png, info, static_cast<png_uint_32>(raster.width), static_cast<png_uint_32>(raster.height),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < raster.height; ++y)
        png_write_row(png, raster.pixels.data() + raster.rowSize * static_cast<std::size_t>(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// Pixel patterns that make libpng pick each of its five row filters somewhere.
// Pairs repeats every row once; Black and Flat rows repeat throughout.
enum class Pattern { Noise, RampAcross, StepsDown, Smooth, Mixed, Flat, Black, Pairs };

// The noise is a fixed arithmetic sequence that advances once per colour component whatever the
// pattern, so the same size, pattern and seed give the same pixels on every run.
Raster makeRaster(int width, int height, Pattern pattern, unsigned seed = 1) {
    Raster raster;
    raster.width = width;
    raster.height = height;
    raster.rowSize = static_cast<std::size_t>(width) * 3;
    raster.pixels.resize(raster.rowSize * static_cast<std::size_t>(height));
    unsigned noise = seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k) {
                noise = noise * 1103515245u + 12345u;
                int value = 0;
                // Mixed changes pattern every three rows by enum order: rows 0 to 2 are Noise, 3
                // to 5 RampAcross, 6 to 8 StepsDown, 9 to 11 Smooth. Rows 12 to 14 get the value
                // of Mixed itself, which falls to the default case and is flat 250. Reordering the
                // enum changes these bands.
                switch (pattern == Pattern::Mixed ? static_cast<Pattern>((y / 3) % 5) : pattern) {
                case Pattern::Noise:
                    value = static_cast<int>(noise >> 23);
                    break;
                case Pattern::RampAcross:
                    // Each component is 9 more than the same one in the pixel to its left.
                    // Wrapping at 256 keeps that difference, since PNG filters also subtract
                    // modulo 256.
                    value = x * 9 + k * 40;
                    break;
                case Pattern::StepsDown:
                    value = y * 17 + k + (x / 50) * 3;
                    break;
                case Pattern::Smooth:
                    value = (x * x + y * y) / 7 + k * 30 + static_cast<int>((noise >> 29) & 1);
                    break;
                case Pattern::Black:
                    value = 0;
                    break;
                case Pattern::Pairs:
                    // y / 2 is the same for two neighbouring rows, and y % 4 blanks every second
                    // pair: rows 0 and 1 are coloured, 2 and 3 black, 4 and 5 coloured again with
                    // other values.
                    value = static_cast<int>(((y / 2) * 7919 + x * 31 + k * 101) % 256) * (y % 4 < 2 ? 1 : 0);
                    break;
                case Pattern::Flat:
                default:
                    value = 250;
                    break;
                }
                // The cast keeps the low eight bits, so a ramp value of 270 is stored as 14.
                raster.pixels[raster.rowSize * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) * 3 +
                              k] = static_cast<unsigned char>(value);
            }
    return raster;
}

PackedRaster pack(const Raster& raster) {
    PackedRaster packed;
    packRaster(raster.pixels.data(), raster.width, raster.height, raster.rowSize, packed);
    return packed;
}

} // namespace

TEST(EncodePng, GivesTheBytesOfLibpngsOwnFilterChoice) {
    // At three bytes a pixel, widths 5 and 6 give rows of 15 and 18 bytes, 10 and 11 give 30 and
    // 33, 16 and 17 give 48 and 51. Row code that works in blocks of 16 bytes thus meets rows with
    // and without a remainder.
    const int widths[] = {1, 2, 5, 6, 10, 11, 16, 17, 40, 333};
    const int heights[] = {1, 2, 9};
    const Pattern patterns[] = {Pattern::Noise, Pattern::RampAcross, Pattern::StepsDown, Pattern::Smooth,
                                Pattern::Mixed, Pattern::Flat,       Pattern::Black,     Pattern::Pairs};
    for (int width : widths)
        for (int height : heights)
            for (Pattern pattern : patterns) {
                SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " pattern " +
                             std::to_string(static_cast<int>(pattern)));
                const Raster raster =
                    makeRaster(width, height, pattern, static_cast<unsigned>(width * height));
                std::string bytes;
                ASSERT_TRUE(encodePng(raster, appendToString, &bytes));
                // Comparing inside EXPECT_TRUE keeps a failure from printing both binary strings;
                // the trace above names the case.
                EXPECT_TRUE(bytes == libpngReference(raster));
                std::string packedBytes;
                ASSERT_TRUE(encodePng(pack(raster), appendToString, &packedBytes));
                EXPECT_TRUE(packedBytes == bytes);
            }
}

TEST(EncodePng, GivesTheBytesOfLibpngsOwnFilterChoiceOnRenderedPages) {
    PdfBuilder pdf;
    pdf.beginPage(612, 792);
    for (int line = 0; line < 40; ++line)
        pdf.text(60, 740 - line * 16, "Upright text left out of the image", {.size = 11});
    pdf.text(300, 200, "Turned text stays in the image", {.size = 14, .a = 0, .b = 1, .c = -1, .d = 0});
    pdf.fillRect(100, 100, 300, 120, 0.1, 0.5, 0.9);
    pdf.raw("q 0.8 0.1 0.1 RG 2 w 50 50 m 560 740 l 50 740 m 560 50 l S Q\n"
            "q 0 0 1 rg 300 400 m 400 500 500 300 300 400 c f Q");
    pdf.beginPage(595.28, 841.89);
    pdf.setRotation(90);
    // The rectangle spans the full width of the unturned page, so after the quarter turn it is a
    // band running down the image. Nearly every row then equals the one above, which is why this
    // page must pack to less than half its size.
    pdf.fillRect(0, 0, 595.28, 420, 0.95, 0.95, 0.9);
    TempDir dir;
    ASSERT_TRUE(pdf.save(dir.file("doc.pdf")));
    // Not used by name again, so only its construction and lifetime matter. Locals are destroyed
    // in reverse order: the rasterizer and the document go before it, and the directory with the
    // PDF goes last.
    const EngineConfig config(std::string(), true);
    PdfDocument document(dir.file("doc.pdf"));
    ASSERT_TRUE(document.ok());
    PageRasterizer rasterizer;
    rasterizer.beginDocument(document);
    for (int page = 1; page <= 2; ++page)
        for (double dpi : {72.0, 150.0}) {
            SCOPED_TRACE("page " + std::to_string(page) + " at " + std::to_string(dpi));
            Raster raster;
            ASSERT_GT(rasterizer.render(page, dpi, raster), 0);
            std::string bytes;
            ASSERT_TRUE(encodePng(raster, appendToString, &bytes));
            EXPECT_TRUE(bytes == libpngReference(raster));

            // The same page drawn and packed encodes to the same bytes.
            ASSERT_GT(rasterizer.draw(page, dpi), 0);
            // Taken before packing, so the sizes come from the drawn page alone; they must match
            // the raster rendered earlier and the result of the pack call that follows.
            const PageRasterizer::DrawnSize size = rasterizer.drawnSize();
            EXPECT_EQ(size.unpacked, raster.pixels.size());
            PackedRaster packed;
            ASSERT_TRUE(rasterizer.pack(packed));
            EXPECT_EQ(size.packed, packed.bytes());
            if (page == 2) {
                EXPECT_LT(packed.bytes(), size.unpacked / 2); // mostly one colour
            }
            // Only the stored pixel rows are bounded by the plain size; bytes() also counts the
            // row index.
            EXPECT_LE(packed.rows.size(), size.unpacked);
            std::string packedBytes;
            ASSERT_TRUE(encodePng(packed, appendToString, &packedBytes));
            EXPECT_TRUE(packedBytes == bytes);
        }
}

TEST(PackRaster, StoresARowEqualToTheRowAboveOnce) {
    // Rows: A A B B B A C, from a source with 4 unused bytes after each row.
    const int width = 3, height = 7;
    const std::size_t stride = width * 3 + 4;
    const char rowsOf[] = "AABBBAC";
    std::vector<unsigned char> pixels(stride * height, 0xEE);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width * 3; ++i)
            pixels[stride * y + i] = static_cast<unsigned char>(rowsOf[y] + i);
    PackedRaster packed;
    packRaster(pixels.data(), width, height, stride, packed);
    EXPECT_EQ(packed.width, width);
    EXPECT_EQ(packed.height, height);
    EXPECT_EQ(packed.rowSize, 9u);
    // A row is compared only with the one directly above. The A in row 5 follows a B, so it is
    // stored again as entry 2 although entry 0 holds the same bytes, which makes four stored rows
    // for seven.
    EXPECT_EQ(packed.rowIndex, (std::vector<std::uint32_t>{0, 0, 1, 1, 1, 2, 3}));
    EXPECT_EQ(packed.rows.size(), 4u * 9);
    for (int y = 0; y < height; ++y)
        EXPECT_EQ(std::memcmp(packed.row(y), pixels.data() + stride * y, 9), 0) << y;
    EXPECT_EQ(packedRasterBytes(pixels.data(), width, height, stride), packed.bytes());
    // Four stored rows of 9 bytes plus seven 4-byte index entries: 36 + 28 = 64.
    EXPECT_EQ(packed.bytes(), 4u * 9 + 7 * sizeof(std::uint32_t));

    // Reuses the filled object, so this also shows that packing replaces the earlier contents
    // instead of adding to them.
    packRaster(pixels.data(), 0, 0, stride, packed);
    EXPECT_EQ(packed.height, 0);
    EXPECT_TRUE(packed.rows.empty());
}

TEST(EncodePng, RefusesAPackedRasterThatDoesNotHoldItsRows) {
    PackedRaster broken = pack(makeRaster(4, 3, Pattern::Noise));
    // Three rows need at most three stored ones, with indexes 0 to 2, so 7 points past the stored
    // data.
    broken.rowIndex.back() = 7;
    PackedRaster missing = pack(makeRaster(4, 3, Pattern::Noise));
    // Leaves two index entries for a height of three.
    missing.rowIndex.pop_back();
    PackedRaster empty;
    for (const PackedRaster* raster : {&broken, &missing, &empty}) {
        int calls = 0;
        EXPECT_FALSE(encodePng(*raster, countingSink, &calls));
        EXPECT_EQ(calls, 0);
    }
}
