#pragma once

#include <string>
#include <vector>

// Reads PNG files in tests: the chunk sequence as stored, and the pixels of an 8-bit RGB image for
// sampling.
struct DecodedPng {
    bool ok = false; // false when the bytes are not a PNG libpng can read
    int width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0; // as in the header chunk
    std::vector<std::string> chunks;                // chunk types in file order, e.g. "IHDR", "IDAT", "IEND"
    std::vector<unsigned char> pixels;              // RGB, rows top to bottom, width * 3 bytes a row

    // The pixel at (x, y) as {red, green, blue}.
    struct Rgb {
        int red, green, blue;
    };
    Rgb at(int x, int y) const;
};

// Decodes `bytes`. Pixels are filled only for 8-bit RGB images.
DecodedPng decodePng(const std::string& bytes);

// The whole content of a file; empty when it cannot be read.
std::string readFileBytes(const std::string& path);
