#pragma once

#include "ByteSink.h"

#include <cstddef>
#include <cstdint>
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

// A page raster kept in less memory while it waits for encoding: 8-bit RGB rows top to bottom, where
// a row equal to the row above it is stored only once. Pages without their upright text are mostly
// runs of equal (white) rows, so they pack to a small part of their raster.
struct PackedRaster {
    int width = 0;
    int height = 0;
    std::size_t rowSize = 0;             // width * 3
    std::vector<unsigned char> rows;     // the stored rows, rowSize bytes each
    std::vector<std::uint32_t> rowIndex; // for every row of the image, the stored row that holds it

    // The pixels of row `y` (0 <= y < height).
    const unsigned char* row(int y) const {
        return rows.data() + rowIndex[static_cast<std::size_t>(y)] * rowSize;
    }

    // The memory the image takes.
    std::size_t bytes() const { return rows.size() + rowIndex.size() * sizeof(std::uint32_t); }
};

// Packs `height` rows of `width` RGB pixels starting at `pixels`, one row every `stride` bytes:
// the rows stored and the index of every row. Replaces what `packed` held; its memory is sized to fit.
void packRaster(const unsigned char* pixels, int width, int height, std::size_t stride, PackedRaster& packed);

// The bytes packRaster would take for these rows.
std::size_t packedRasterBytes(const unsigned char* pixels, int width, int height, std::size_t stride);

// Runs the encoder's one-time check of the libpng in use now rather than at the first encoding.
void preparePngEncoder();

// Encodes a packed raster exactly as encodePng encodes the same pixels as a Raster.
bool encodePng(const PackedRaster& raster, ByteSink sink, void* stream);
