/*
 * Adapts C stdio and std::string to one callback shape, casting the untyped stream back to the
 * type each expects.
 */
#include "ByteSink.h"

#include <cstdio>
#include <string>

int writeToFile(void* stream, const char* bytes, std::size_t length) {
    return static_cast<int>(std::fwrite(bytes, 1, length, static_cast<std::FILE*>(stream)));
}

int appendToString(void* stream, const char* bytes, std::size_t length) {
    static_cast<std::string*>(stream)->append(bytes, length);
    return static_cast<int>(length);
}
