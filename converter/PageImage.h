#pragma once

#include "ByteSink.h"

#include <cstddef>
#include <vector>

// A page raster: 8-bit RGB, rows top to bottom, each row exactly width * 3 bytes.
struct Raster {
    int width = 0;
    int height = 0;
    std::size_t rowSize = 0;
    std::vector<unsigned char> pixels; // rowSize * height bytes
};

// Encodes the raster as a PNG (8-bit RGB, not interlaced, libpng's default compression and filters,
// no chunks besides the header, data and end) through `sink`. Returns false when libpng fails; bytes
// already handed to the sink stay where the sink put them.
bool encodePng(const Raster& raster, ByteSink sink, void* stream);
