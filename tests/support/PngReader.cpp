/*
 * Turns PNG bytes held in memory into a DecodedPng. decodePng() checks the signature, lists the
 * chunk types by walking the bytes itself, then has libpng read the same bytes through a cursor to
 * fill in the header fields and the pixels. An error raised by libpng comes back through setjmp
 * and leaves ok false.
 */
#include "PngReader.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

struct Source {
    const std::string* bytes;
    std::size_t position;
};

void readFromString(png_structp png, png_bytep data, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    // png_error() does not return: it jumps to the setjmp in decodePng(), so the copy below is not
    // reached.
    if (source->position + length > source->bytes->size()) png_error(png, "read past the end");
    std::memcpy(data, source->bytes->data() + source->position, length);
    source->position += length;
}

std::vector<std::string> chunkTypes(const std::string& bytes) {
    std::vector<std::string> types;
    // The first chunk follows the 8-byte signature. A chunk is a 4-byte big-endian length, a
    // 4-byte type, the data and a 4-byte CRC, hence 12 bytes besides the data: a 13-byte IHDR at 8
    // puts the next chunk at 8 + 12 + 13 = 33.
    std::size_t position = 8;
    while (position + 12 <= bytes.size()) {
        const auto byte = [&](std::size_t i) {
            return static_cast<std::size_t>(static_cast<unsigned char>(bytes[i]));
        };
        const std::size_t length =
            byte(position) << 24 | byte(position + 1) << 16 | byte(position + 2) << 8 | byte(position + 3);
        types.push_back(bytes.substr(position + 4, 4));
        position += 12 + length;
    }
    return types;
}

} // namespace

DecodedPng::Rgb DecodedPng::at(int x, int y) const {
    // With a width of 4, pixel (1, 2) starts at (2 * 4 + 1) * 3 = 27. The index is not checked, so
    // x and y must lie within an image whose pixels were filled.
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
}

DecodedPng decodePng(const std::string& bytes) {
    DecodedPng result;
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0)
        return result;
    result.chunks = chunkTypes(bytes);

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return result;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return result;
    }
    Source source{&bytes, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        result.ok = false;
        return result;
    }
    png_set_read_fn(png, &source, readFromString);
    png_read_info(png, info);
    result.width = static_cast<int>(png_get_image_width(png, info));
    result.height = static_cast<int>(png_get_image_height(png, info));
    result.bitDepth = png_get_bit_depth(png, info);
    result.colorType = png_get_color_type(png, info);
    result.interlace = png_get_interlace_type(png, info);
    // Other formats still end with ok true and their header fields set, but with pixels empty.
    if (result.bitDepth == 8 && result.colorType == PNG_COLOR_TYPE_RGB &&
        result.interlace == PNG_INTERLACE_NONE) {
        const std::size_t rowSize = static_cast<std::size_t>(result.width) * 3;
        result.pixels.resize(rowSize * static_cast<std::size_t>(result.height));
        for (int y = 0; y < result.height; ++y)
            png_read_row(png, result.pixels.data() + rowSize * static_cast<std::size_t>(y), nullptr);
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    result.ok = true;
    return result;
}

std::string readFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
