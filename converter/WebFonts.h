#pragma once

#include "OutputFolder.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The web fonts of a faithful document: the PDF's embedded font programs, turned into WOFF files in
// the output folder once per document, so that the browser draws the page's text in the PDF's own
// glyphs. Nothing here sees the PDF engine: the engine adapter reads the programs and tells which
// glyph each character code draws.
//
// A web font maps each character the page's text holds to the glyph the PDF draws for it, and each
// sequence of characters that one glyph stands for (a ligature such as "fi") to that glyph through
// the font's ligatures; the space maps to an empty glyph without advance, so that a run of words
// spaces its words by its word spacing alone. Two codes of one PDF font that stand for the same
// characters but draw different glyphs (small capitals, old-style figures) cannot share one map: the
// second one goes into a second web font of the same PDF font (a variant), and so on up to
// kMaxVariants; beyond that the glyph is not shown by a web font (the page image keeps it).

// Where a glyph lies in its program: its glyph number, or its name when `id` is negative.
struct GlyphRef {
    int id = -1;
    std::string name;
};

// What a font program is, for the font builder.
enum class FontProgramKind {
    TrueType, // glyf/loca outlines (FontFile2)
    Cff,      // a bare CFF font, name- or CID-keyed (FontFile3 /Type1C, /CIDFontType0C)
    Type1,    // a Type 1 program as PDFs embed it (FontFile)
    OpenType, // a whole OpenType font (FontFile3 /OpenType)
};

// A PDF font's embedded program, as the engine adapter reads it once per document.
struct FontProgram {
    FontProgramKind kind = FontProgramKind::TrueType;
    std::string bytes;
    std::string family;             // the PDF's name of the font, for the web font's name table
    double ascent = 0, descent = 0; // em units, descent negative; 0 when unknown
    // The glyph each character code draws, by code; a code past the end draws glyph number `code` when
    // `identity`, else none. A glyph with neither number nor name is none.
    std::vector<GlyphRef> glyphs;
    bool identity = false;
    // The PDF's advance of each code in thousandths of an em, by code; past the end, the advance
    // measured where the glyph is drawn counts.
    std::vector<double> advances;
};

// A PDF font by its object number and generation.
struct FontKey {
    int num = 0;
    int gen = 0;
    auto operator<=>(const FontKey&) const = default;
};

class WebFontCatalog {
  public:
    // The most variants of one PDF font, the most web fonts of a document, the largest program taken
    // and the most program bytes of a document: beyond these, text stays in the page image.
    static constexpr int kMaxVariants = 4;
    static constexpr std::size_t kMaxWebFonts = 2000;
    static constexpr std::size_t kMaxProgramBytes = std::size_t{32} << 20;
    static constexpr std::size_t kMaxDocumentProgramBytes = std::size_t{256} << 20;
    // The most glyphs of one web font, and the most characters one glyph stands for.
    static constexpr std::size_t kMaxGlyphs = 65536;
    static constexpr std::size_t kMaxLigature = 8;

    // The PDF font `key`: its number in the catalog, reading it with `read` the first time it is asked
    // for (under the catalog's lock, so once, whichever page thread asks first), or -1 when it has no
    // program a web font can be made of (`read` gave none, or the document's programs take too much).
    int font(FontKey key, const std::function<std::optional<FontProgram>()>& read);

    // The web font that shows code `code` of PDF font `font` (a number from font()) as the characters
    // `characters` (one, or a few for a ligature), in the glyph the program gives the code, `advance`
    // thousandths of an em wide unless the program gives the advance; the first call for a code
    // settles its characters and advance. -1 when no web font can: no characters or more than
    // kMaxLigature, the code has no glyph, it was taken for other characters before, every variant
    // maps `characters` to another glyph already, or the document has kMaxWebFonts web fonts.
    // `settled`, unless nullptr, gets the code's advance in the web font.
    int place(int font, std::uint32_t code, const std::u32string& characters, double advance,
              double* settled = nullptr);

    // The file name of web font `webFont` in the output folder: "font<object>.woff", with "-<generation>"
    // after the object number for a generation other than 0 and "v<variant>" for a variant other than
    // the first, so that a document's pages name the same font the same way whichever thread read it.
    std::string fileName(int webFont) const;

    // Turns every web font that shows a glyph into its file in `folder` with the font builder program
    // `builder`, run a few times side by side for a document of many fonts, each run given at most
    // `seconds` (0: a minute and ten seconds per megabyte of programs, at most 90 seconds). A web
    // font that cannot be made is reported as a warning naming its PDF font; its text then shows in
    // a similar font of the reader's. Returns the number of files written.
    int write(const OutputFolder& folder, const std::string& builder, double seconds = 0) const;

    // The request the font builder gets for the catalog's web fonts, in the order of `webFonts`
    // (the numbers of the web fonts that show a glyph).
    std::string builderRequest(std::vector<int>& webFonts) const;

  private:
    // The web fonts that show a glyph, in number order, and the builder's request for some of them.
    std::vector<int> shownWebFonts() const;
    std::string requestFor(const std::vector<int>& webFonts) const;

    struct PdfFont {
        FontKey key;
        std::optional<FontProgram> program;
        struct Code {
            std::u32string characters;
            int webFont = -1;
            double advance = 0;
        };
        std::map<std::uint32_t, Code> codes;
        std::vector<int> variants; // web fonts, first variant first
    };
    struct Glyph {
        std::u32string characters;
        GlyphRef ref;
        double advance = 0;
    };
    struct WebFont {
        int font = 0;
        int variant = 0;
        std::map<std::u32string, std::uint32_t> characters; // characters -> code
        std::vector<Glyph> glyphs;
    };

    mutable std::mutex mutex_;
    std::vector<PdfFont> fonts_;
    std::map<FontKey, int> byKey_;
    std::vector<WebFont> webFonts_;
    std::size_t programBytes_ = 0;
};

// The font builder beside the running program: "corvaset-fonts" in the folder of the executable, or the
// program set with setFontBuilder.
std::string fontBuilderPath();
void setFontBuilder(const std::string& path);
