// Writes the seed corpus of fuzz_converter into the folder given as the only argument: a few small
// PDFs made with the test PDF writer, each exercising another part of the engine and the writer.

#include "EmbeddedFont.h"
#include "PdfBuilder.h"

#include <cstdio>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    bool ok = true;

    PdfBuilder empty;
    ok = empty.save(folder + "seed-empty.pdf") && ok;

    PdfBuilder text;
    text.beginPage(200, 100);
    text.text(10, 60, "Hello world", {.font = "Times-Roman", .size = 12});
    text.text(10, 40, "Bold & <small>", {.font = "Helvetica-Bold", .size = 9, .red = 0.5});
    ok = text.save(folder + "seed-text.pdf") && ok;

    PdfBuilder mixed;
    mixed.beginPage(300, 200);
    mixed.setCropBox(10, 10, 290, 190);
    mixed.text(20, 150, "Upright", {.font = "Courier", .size = 10});
    mixed.text(20, 120, "Turned", {.font = "Courier-Oblique", .size = 10, .a = 0, .b = 1, .c = -1, .d = 0});
    mixed.text(20, 90, "Hidden", {.font = "Helvetica", .size = 10, .renderMode = 3});
    mixed.text(20, 60, "abc", {.font = "Symbol", .size = 10});
    mixed.fillRect(100, 20, 50, 30, 0.2, 0.4, 0.8);
    mixed.beginPage(100, 100);
    mixed.setRotation(90);
    mixed.text(10, 50, "Rotated page", {.font = "Helvetica", .size = 8});
    mixed.beginPage(50, 50);
    mixed.raw("0 0 1 rg 5 5 40 40 re f\n");
    ok = mixed.save(folder + "seed-mixed.pdf") && ok;

    // Embedded font programs, which faithful pages (an odd last byte of the input) read for web fonts.
    const struct {
        const char* name;
        EmbeddedKind kind;
        const char* file;
    } embedded[] = {
        {"seed-type1.pdf", EmbeddedKind::Type1, "/usr/share/fonts/type1/urw-base35/D050000L.t1"},
        {"seed-cff.pdf", EmbeddedKind::Type1C, "/usr/share/fonts/opentype/urw-base35/D050000L.otf"},
    };
    for (const auto& seed : embedded) {
        PdfBuilder pdf;
        if (!defineEmbeddedFont(pdf, "Embedded", seed.kind, seed.file)) continue; // the fonts are optional
        pdf.beginPage(200, 100);
        pdf.text(10, 60, "abc", {.font = "Embedded", .size = 12});
        std::string bytes = pdf.build();
        bytes += '!'; // an odd last byte: faithful pages
        std::FILE* file = std::fopen((folder + seed.name).c_str(), "wb");
        ok = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && ok;
        if (file != nullptr) ok = std::fclose(file) == 0 && ok;
    }

    return ok ? 0 : 1;
}
