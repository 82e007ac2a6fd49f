// Fuzzes the converter entry on mutated small PDFs: the input is the PDF file, converted at a low
// resolution into a fresh folder (the first pages only, to keep each run short), in the classic or,
// when the input's last byte is odd, the faithful format (which reads the embedded font programs;
// the font builder itself is not run, as it is fuzzed by its own tests). Any result code of the
// entry is fine; a crash, a sanitizer report, a hang (-timeout) or runaway memory (-rss_limit_mb) is
// a finding.

#include "ConverterMain.h"
#include "WebFonts.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct Scratch {
    std::string pdf;
    std::string folder;
};

// The PDF and the output folder of every run, in memory when /dev/shm is there.
const Scratch& scratch() {
    static const Scratch instance = [] {
        std::error_code ignored;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ignored)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "lumarch-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        static const std::string root = pattern;
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(root, error);
        });
        return Scratch{pattern + "/input.pdf", pattern + "/out"};
    }();
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const Scratch& where = scratch();
    std::FILE* file = std::fopen(where.pdf.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(bytes, 1, size, file);
    std::fclose(file);
    std::error_code ignored;
    std::filesystem::remove_all(where.folder, ignored);
    std::filesystem::create_directory(where.folder, ignored);

    setFontBuilder("/nonexistent/corvaset-fonts");
    const bool faithful = size > 0 && (bytes[size - 1] & 1) != 0;
    std::string args[] = {"corvaset", where.pdf, where.folder, "-q", "-r", "24", "-l", "3", "-faithful"};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(),
                    args[5].data(), args[6].data(), args[7].data(), args[8].data(), nullptr};
    const int result = converterMain(faithful ? 9 : 8, argv);
    if (result != 0 && result != 1 && result != 2 && result != 3 && result != 99) std::abort();
    return 0;
}
