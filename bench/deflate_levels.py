#!/usr/bin/env python3
"""What other PNG bytes would cost: deflate of a page image's filtered rows, several ways.

Reads the PNG files given (page images written by corvaset-cli), inflates their IDAT stream back to
the filtered rows libpng compressed, and compresses those rows again with the system's zlib (the one
libpng uses) at the page images' own settings (level 6, Z_FILTERED) and at others, and with
libdeflate when its library (Debian package libdeflate0) is present. Prints the best processor time
of three and the compressed size of each. Not run by ctest.

    bench/deflate_levels.py out/page2.png other/page1.png
"""

import ctypes
import ctypes.util
import struct
import sys
import time
import zlib


def filtered_rows(path):
    data = open(path, "rb").read()
    at, stream = 8, b""
    while at < len(data):
        length = struct.unpack(">I", data[at:at + 4])[0]
        if data[at + 4:at + 8] == b"IDAT":
            stream += data[at + 8:at + 8 + length]
        at += 12 + length
    return zlib.decompress(stream)


def best_of_three(work):
    times, result = [], None
    for _ in range(3):
        start = time.process_time()
        result = work()
        times.append(time.process_time() - start)
    return min(times), result


def load_libdeflate():
    name = ctypes.util.find_library("deflate") or "libdeflate.so.0"
    try:
        library = ctypes.CDLL(name)
    except OSError:
        return None
    library.libdeflate_alloc_compressor.restype = ctypes.c_void_p
    library.libdeflate_alloc_compressor.argtypes = [ctypes.c_int]
    library.libdeflate_zlib_compress.restype = ctypes.c_size_t
    library.libdeflate_zlib_compress.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                                 ctypes.c_char_p, ctypes.c_size_t]
    library.libdeflate_free_compressor.argtypes = [ctypes.c_void_p]
    return library


def main(paths):
    if not paths:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    libdeflate = load_libdeflate()
    print(f"zlib {zlib.ZLIB_RUNTIME_VERSION}; libdeflate {'found' if libdeflate else 'not found'}")
    for path in paths:
        rows = filtered_rows(path)
        print(f"{path}: {len(rows) // 1024} KB of filtered rows")
        for level, strategy, name in [(6, zlib.Z_FILTERED, "zlib 6, filtered (the page images' own)"),
                                      (6, zlib.Z_DEFAULT_STRATEGY, "zlib 6, default strategy"),
                                      (3, zlib.Z_FILTERED, "zlib 3, filtered"),
                                      (1, zlib.Z_FILTERED, "zlib 1, filtered")]:
            def compress():
                compressor = zlib.compressobj(level, zlib.DEFLATED, 15, 8, strategy)
                return len(compressor.compress(rows) + compressor.flush())
            seconds, size = best_of_three(compress)
            print(f"  {name:42s} {seconds * 1000:8.1f} ms {size // 1024:7d} KB")
        if libdeflate:
            out = ctypes.create_string_buffer(len(rows) + 65536)
            for level in (6, 3, 1):
                compressor = libdeflate.libdeflate_alloc_compressor(level)
                seconds, size = best_of_three(
                    lambda: libdeflate.libdeflate_zlib_compress(compressor, rows, len(rows), out, len(out)))
                libdeflate.libdeflate_free_compressor(compressor)
                print(f"  {'libdeflate ' + str(level):42s} {seconds * 1000:8.1f} ms {size // 1024:7d} KB")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
