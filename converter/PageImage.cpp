#include "PageImage.h"

#include "ErrorChannel.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct SinkTarget {
    ByteSink sink;
    void* stream;
};

void writeToSink(png_structp png, png_bytep data, png_size_t length) {
    auto* target = static_cast<SinkTarget*>(png_get_io_ptr(png));
    target->sink(target->stream, reinterpret_cast<const char*>(data), length);
}

// ---------------------------------------------------------------- libpng's row filter choice
//
// With every filter allowed (its default for 8-bit RGB), libpng filters each row five ways and keeps
// the filter whose bytes, read as signed, have the smallest sum of magnitudes; on a tie the earlier
// filter in the order none, sub, up, average, Paeth wins. The first row is filtered against a row of
// zeros. That search is half of the encoding time, so the encoder makes the same choice here with
// vector code and tells libpng the one filter to use for the row; the filtered bytes, and so the
// file, are the same.

constexpr int kBytesPerPixel = 3;

// The magnitude libpng adds up for a filtered byte.
inline unsigned magnitude(unsigned v) {
    return v < 128 ? v : 256 - v;
}

inline int paethPredictor(int a, int b, int c) {
    const int p = b - c;
    const int q = a - c;
    const int pa = std::abs(p);
    const int pb = std::abs(q);
    const int pc = std::abs(p + q);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

struct FilterSums {
    std::uint64_t sum[5] = {0, 0, 0, 0, 0}; // none, sub, up, average, Paeth
};

// Adds the magnitudes of bytes [from, to) of the row under each filter.
void addSumsScalar(const unsigned char* row, const unsigned char* previous, std::size_t from, std::size_t to,
                   FilterSums& sums) {
    for (std::size_t i = from; i < to; ++i) {
        const int x = row[i];
        const int b = previous[i];
        const int a = i >= kBytesPerPixel ? row[i - kBytesPerPixel] : 0;
        const int c = i >= kBytesPerPixel ? previous[i - kBytesPerPixel] : 0;
        sums.sum[0] += magnitude(static_cast<unsigned>(x));
        sums.sum[1] += magnitude(static_cast<unsigned>(x - a) & 0xFF);
        sums.sum[2] += magnitude(static_cast<unsigned>(x - b) & 0xFF);
        sums.sum[3] += magnitude(static_cast<unsigned>(x - (a + b) / 2) & 0xFF);
        sums.sum[4] += magnitude(static_cast<unsigned>(x - paethPredictor(a, b, c)) & 0xFF);
    }
}

#if defined(__SSE2__)

// The magnitudes of 16 filtered bytes, added up in the two 64-bit halves of the result.
inline __m128i magnitudeSums(__m128i v) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero);
}

inline __m128i absolute16(__m128i v) {
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

// The Paeth predictions of 8 bytes held as 16-bit lanes.
inline __m128i paeth16(__m128i a, __m128i b, __m128i c) {
    const __m128i p = _mm_sub_epi16(b, c);
    const __m128i q = _mm_sub_epi16(a, c);
    const __m128i pa = absolute16(p);
    const __m128i pb = absolute16(q);
    const __m128i pc = absolute16(_mm_add_epi16(p, q));
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i useC = _mm_cmpgt_epi16(pb, pc);
    const __m128i bOrC = _mm_or_si128(_mm_and_si128(useC, c), _mm_andnot_si128(useC, b));
    return _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
}

FilterSums rowFilterSums(const unsigned char* row, const unsigned char* previous, std::size_t length) {
    FilterSums sums;
    constexpr std::size_t kStart = 16; // bytes before this lack a full left neighbour vector
    if (length < kStart + 16) {
        addSumsScalar(row, previous, 0, length, sums);
        return sums;
    }
    addSumsScalar(row, previous, 0, kStart, sums);
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    __m128i none = zero, sub = zero, up = zero, average = zero, paeth = zero;
    std::size_t i = kStart;
    for (; i + 16 <= length; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - kBytesPerPixel));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + i - kBytesPerPixel));
        none = _mm_add_epi64(none, magnitudeSums(x));
        sub = _mm_add_epi64(sub, magnitudeSums(_mm_sub_epi8(x, a)));
        up = _mm_add_epi64(up, magnitudeSums(_mm_sub_epi8(x, b)));
        // (a + b) / 2 rounded down: the rounded-up average less the odd bit of the sum.
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        average = _mm_add_epi64(average, magnitudeSums(_mm_sub_epi8(x, mean)));
        const __m128i low =
            paeth16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
        const __m128i high =
            paeth16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
        paeth = _mm_add_epi64(paeth, magnitudeSums(_mm_sub_epi8(x, _mm_packus_epi16(low, high))));
    }
    auto total = [](__m128i v) {
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(v)) +
               static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
    };
    sums.sum[0] += total(none);
    sums.sum[1] += total(sub);
    sums.sum[2] += total(up);
    sums.sum[3] += total(average);
    sums.sum[4] += total(paeth);
    addSumsScalar(row, previous, i, length, sums);
    return sums;
}

#else

FilterSums rowFilterSums(const unsigned char* row, const unsigned char* previous, std::size_t length) {
    FilterSums sums;
    addSumsScalar(row, previous, 0, length, sums);
    return sums;
}

#endif

// The png_set_filter flag of the filter libpng would choose for `row` after `previous`.
int chosenFilter(const unsigned char* row, const unsigned char* previous, std::size_t length) {
    static constexpr int kFlags[5] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                                      PNG_FILTER_PAETH};
    if (row == previous || std::memcmp(row, previous, length) == 0) {
        // The up filter gives all zeros, the smallest sum; only "none" ties with it, when every byte
        // is zero, and it comes first. (Sub reaches zero only on such a row as well.)
        const bool zeros = row[0] == 0 && std::memcmp(row, row + 1, length - 1) == 0;
        return zeros ? PNG_FILTER_NONE : PNG_FILTER_UP;
    }
    const FilterSums sums = rowFilterSums(row, previous, length);
    int best = 0;
    for (int f = 1; f < 5; ++f)
        if (sums.sum[f] < sums.sum[best]) best = f;
    return kFlags[best];
}

// An image as the encoder sees it: its size and a pointer to each row, top to bottom.
struct RowImage {
    int width = 0;
    int height = 0;
    std::vector<const unsigned char*> rows;
};

// Writes the header, the rows and the end; libpng's errors long-jump out of here.
void writeImage(png_structp png, png_infop info, const RowImage& image, bool pinFilters) {
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Images one pixel wide or high use fewer filters; they are left to libpng entirely.
    const bool pin = pinFilters && image.width > 1 && image.height > 1;
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * kBytesPerPixel;
    for (std::size_t y = 0; y < image.rows.size(); ++y) {
        if (pin && y > 0)
            png_set_filter(png, PNG_FILTER_TYPE_BASE,
                           chosenFilter(image.rows[y], image.rows[y - 1], rowBytes));
        png_write_row(png, image.rows[y]);
    }
    png_write_end(png, info);
}

// libpng's messages in its own words, through the error channel, so that they are held with the
// page's other messages and silenced with them.
[[noreturn]] void reportPngError(png_structp png, png_const_charp message) {
    reportLine(std::string("libpng error: ") + (message != nullptr ? message : "") + "\n");
    png_longjmp(png, 1);
}

void reportPngWarning(png_structp, png_const_charp message) {
    reportLine(std::string("libpng warning: ") + (message != nullptr ? message : "") + "\n");
}

// Encodes the image; with `pinFilters` every row after the first is written with the filter chosen
// above instead of letting libpng search. The first row is left to libpng, so that its buffers for
// every filter and the compression settings that depend on them are set up as without pinning.
bool encode(const RowImage& image, ByteSink sink, void* stream, bool pinFilters) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, reportPngError, reportPngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    SinkTarget target{sink, stream};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &target, writeToSink, nullptr);
    writeImage(png, info, image, pinFilters);
    png_destroy_write_struct(&png, &info);
    return true;
}

int appendBytes(void* stream, const char* bytes, std::size_t length) {
    static_cast<std::string*>(stream)->append(bytes, length);
    return 0;
}

// Whether pinning gives libpng's own bytes with the libpng in use: checked once, on an image whose
// rows favour each of the five filters in turn.
bool pinningMatchesLibpng() {
    static std::once_flag once;
    static bool matches = false;
    std::call_once(once, [] {
        constexpr int kWidth = 67, kHeight = 40;
        constexpr std::size_t kRowBytes = kWidth * kBytesPerPixel;
        std::vector<unsigned char> pixels(kRowBytes * kHeight);
        std::uint32_t noise = 12345;
        for (int y = 0; y < kHeight; ++y)
            for (std::size_t i = 0; i < kRowBytes; ++i) {
                noise = noise * 1664525u + 1013904223u;
                const int x = static_cast<int>(i / kBytesPerPixel);
                const int channel = static_cast<int>(i % kBytesPerPixel);
                int value = 0;
                switch (y % 5) {
                case 0:
                    value = 255;
                    break; // flat
                case 1:
                    value = x * 7 + channel * 50;
                    break; // a ramp across
                case 2:
                    value = y * 13 + channel;
                    break; // steps down
                case 3:
                    value = (x * y) ^ static_cast<int>(i);
                    break;
                default:
                    value = static_cast<int>(noise >> 24);
                    break;
                }
                pixels[kRowBytes * static_cast<std::size_t>(y) + i] = static_cast<unsigned char>(value);
            }
        RowImage probe{kWidth, kHeight, {}};
        for (int y = 0; y < kHeight; ++y)
            probe.rows.push_back(pixels.data() + kRowBytes * static_cast<std::size_t>(y));
        std::string plain, pinned;
        matches = encode(probe, appendBytes, &plain, false) && encode(probe, appendBytes, &pinned, true) &&
                  plain == pinned;
    });
    return matches;
}

} // namespace

void preparePngEncoder() {
    pinningMatchesLibpng();
}

bool encodePng(const Raster& raster, ByteSink sink, void* stream) {
    if (raster.width <= 0 || raster.height <= 0 ||
        raster.pixels.size() < raster.rowSize * static_cast<std::size_t>(raster.height) ||
        raster.rowSize < static_cast<std::size_t>(raster.width) * 3)
        return false;
    RowImage image{raster.width, raster.height, {}};
    image.rows.reserve(static_cast<std::size_t>(raster.height));
    for (int y = 0; y < raster.height; ++y)
        image.rows.push_back(raster.pixels.data() + raster.rowSize * static_cast<std::size_t>(y));
    return encode(image, sink, stream, pinningMatchesLibpng());
}

bool encodePng(const PackedRaster& raster, ByteSink sink, void* stream) {
    if (raster.width <= 0 || raster.height <= 0 ||
        raster.rowSize < static_cast<std::size_t>(raster.width) * 3 ||
        raster.rowIndex.size() != static_cast<std::size_t>(raster.height))
        return false;
    for (std::uint32_t index : raster.rowIndex)
        if ((static_cast<std::size_t>(index) + 1) * raster.rowSize > raster.rows.size()) return false;
    RowImage image{raster.width, raster.height, {}};
    image.rows.reserve(static_cast<std::size_t>(raster.height));
    for (int y = 0; y < raster.height; ++y)
        image.rows.push_back(raster.row(y));
    return encode(image, sink, stream, pinningMatchesLibpng());
}

namespace {

// Calls `stored(y)` for every row that differs from the row above it (and for row 0).
template <typename Stored>
void forEachStoredRow(const unsigned char* pixels, int height, std::size_t rowBytes, std::size_t stride,
                      Stored stored) {
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = pixels + stride * static_cast<std::size_t>(y);
        stored(y, y == 0 || std::memcmp(row, row - stride, rowBytes) != 0);
    }
}

} // namespace

std::size_t packedRasterBytes(const unsigned char* pixels, int width, int height, std::size_t stride) {
    if (width <= 0 || height <= 0) return 0;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * kBytesPerPixel;
    std::size_t storedRows = 0;
    forEachStoredRow(pixels, height, rowBytes, stride,
                     [&](int, bool stored) { storedRows += stored ? 1 : 0; });
    return storedRows * rowBytes + static_cast<std::size_t>(height) * sizeof(std::uint32_t);
}

void packRaster(const unsigned char* pixels, int width, int height, std::size_t stride,
                PackedRaster& packed) {
    packed = PackedRaster{};
    if (width <= 0 || height <= 0) return;
    packed.width = width;
    packed.height = height;
    packed.rowSize = static_cast<std::size_t>(width) * kBytesPerPixel;
    packed.rowIndex.resize(static_cast<std::size_t>(height));
    std::uint32_t storedRows = 0;
    forEachStoredRow(pixels, height, packed.rowSize, stride, [&](int y, bool stored) {
        if (stored) ++storedRows;
        packed.rowIndex[static_cast<std::size_t>(y)] = storedRows - 1;
    });
    packed.rows.resize(static_cast<std::size_t>(storedRows) * packed.rowSize);
    for (std::size_t y = 0; y < packed.rowIndex.size(); ++y)
        if (y == 0 || packed.rowIndex[y] != packed.rowIndex[y - 1])
            std::memcpy(packed.rows.data() + packed.rowIndex[y] * packed.rowSize, pixels + stride * y,
                        packed.rowSize);
}
