#include "PageImage.h"

#include <png.h>

#include <csetjmp>

namespace {

struct SinkTarget {
    ByteSink sink;
    void* stream;
};

void writeToSink(png_structp png, png_bytep data, png_size_t length) {
    auto* target = static_cast<SinkTarget*>(png_get_io_ptr(png));
    target->sink(target->stream, reinterpret_cast<const char*>(data), length);
}

} // namespace

bool encodePng(const Raster& raster, ByteSink sink, void* stream) {
    if (raster.width <= 0 || raster.height <= 0 ||
        raster.pixels.size() < raster.rowSize * static_cast<std::size_t>(raster.height) ||
        raster.rowSize < static_cast<std::size_t>(raster.width) * 3)
        return false;

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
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
    png_set_IHDR(png, info, static_cast<png_uint_32>(raster.width), static_cast<png_uint_32>(raster.height),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const unsigned char* row = raster.pixels.data();
    for (int y = 0; y < raster.height; ++y, row += raster.rowSize)
        png_write_row(png, row);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
