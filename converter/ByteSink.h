#pragma once

#include <cstddef>

// Appends `length` bytes to `stream`. The page HTML and the page image are written through a sink;
// the writers ignore its result, so a sink that cannot write simply drops the bytes.
using ByteSink = int (*)(void* stream, const char* bytes, std::size_t length);

// A sink whose stream is a `std::FILE*` opened for binary writing.
int writeToFile(void* stream, const char* bytes, std::size_t length);

// A sink whose stream is a `std::string*`; used by tests and by in-memory conversions.
int appendToString(void* stream, const char* bytes, std::size_t length);
