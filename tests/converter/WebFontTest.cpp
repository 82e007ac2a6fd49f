// Web fonts of faithful pages: the catalog that gives each shown glyph its web font, the font builder's
// run, and through the engine, words of an embedded font shown in it and left out of the page image.
#include "ErrorChannel.h"
#include "PdfEngine.h"
#include "TextLayout.h"
#include "WebFonts.h"

#include "EmbeddedFont.h"
#include "PdfBuilder.h"
#include "PngReader.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A program of glyph numbers: code c draws glyph c - 60 for 'A'.., advances of 500.
FontProgram numberedProgram() {
    FontProgram program;
    program.bytes = "abc";
    program.glyphs.resize(256);
    program.advances.assign(256, 500);
    for (int code = 'A'; code <= 'Z'; ++code)
        program.glyphs[static_cast<std::size_t>(code)].id = code - 60;
    return program;
}

bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// The words of a page layout in reading order.
std::vector<const LayoutWord*> wordsOf(const PageLayout& layout) {
    std::vector<const LayoutWord*> words;
    for (const LayoutColumn& column : layout.columns)
        for (const LayoutParagraph& paragraph : column.paragraphs)
            for (const LayoutLine& line : paragraph.lines)
                for (const LayoutWord& word : line.words)
                    words.push_back(&word);
    return words;
}

// The pixels of `raster` darker than half within [left, right) x [top, bottom).
int darkPixels(const Raster& raster, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, raster.height); ++y)
        for (int x = std::max(left, 0); x < std::min(right, raster.width); ++x)
            if (raster.pixels[static_cast<std::size_t>(y) * raster.rowSize +
                              3 * static_cast<std::size_t>(x)] < 128)
                ++count;
    return count;
}

// A PDF of the tests' writer, saved and opened, its first page's text read with a web font catalog.
struct ReadPage {
    ReadPage(const PdfBuilder& pdf, const TempDir& dir)
        : saved(pdf.save(dir.file("doc.pdf"))), document(dir.file("doc.pdf")),
          layout(readTextLayout(document, 1, &catalog)) {}

    // The page at 72 dpi with its text, leaving out `shown`.
    Raster draw(const std::vector<ShownGlyph>* shown) {
        PageRasterizer rasterizer;
        rasterizer.setDrawText(true);
        rasterizer.beginDocument(document);
        rasterizer.setShownGlyphs(shown);
        Raster raster;
        rasterizer.render(1, 72, raster);
        return raster;
    }

    bool saved;
    PdfDocument document;
    WebFontCatalog catalog;
    PageLayout layout;
};

// A font builder that is a shell script answering with `body`.
std::string fakeBuilder(const TempDir& dir, const std::string& name, const std::string& body) {
    const std::string path = dir.file(name);
    std::ofstream(path) << "#!/bin/sh\ncat >/dev/null\n" << body;
    ::chmod(path.c_str(), 0755);
    return path;
}

} // namespace

// Codes take the first variant that does not yet map their character to another glyph; a code keeps
// its web font; a code without a glyph, one met again as another character, or a fifth variant, none.
TEST(WebFontCatalog, EachCodeGetsAVariantWhoseCharacterMapItFits) {
    WebFontCatalog catalog;
    int reads = 0;
    const auto read = [&] {
        ++reads;
        return std::optional<FontProgram>(numberedProgram());
    };
    const int font = catalog.font({12, 0}, read);
    ASSERT_EQ(font, 0);
    EXPECT_EQ(catalog.font({12, 0}, read), 0);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(catalog.font({3, 0}, [] { return std::optional<FontProgram>(); }), -1);
    EXPECT_EQ(catalog.font({3, 0}, read), -1); // read once, whatever it gave

    const int first = catalog.place(font, 'A', U"A", 0);
    EXPECT_GE(first, 0);
    EXPECT_EQ(catalog.place(font, 'A', U"A", 0), first);
    EXPECT_EQ(catalog.place(font, 'B', U"B", 0), first);
    EXPECT_EQ(catalog.place(font, 'A', U"a", 0), -1);     // the code stands for 'A'
    EXPECT_EQ(catalog.place(font, 'a', U"a", 0), -1);     // no glyph
    const int second = catalog.place(font, 'C', U"A", 0); // 'A' is taken in the first
    const int third = catalog.place(font, 'D', U"A", 0);
    const int fourth = catalog.place(font, 'E', U"A", 0);
    EXPECT_EQ(catalog.place(font, 'F', U"A", 0), -1); // no fifth variant
    EXPECT_EQ(catalog.place(font, 'G', U"B", 0), second);
    EXPECT_EQ(catalog.fileName(first), "font12.woff");
    EXPECT_EQ(catalog.fileName(second), "font12v1.woff");
    EXPECT_EQ(catalog.fileName(third), "font12v2.woff");
    EXPECT_EQ(catalog.fileName(fourth), "font12v3.woff");

    const int other = catalog.font({7, 2}, read);
    EXPECT_EQ(catalog.fileName(catalog.place(other, 'Z', U"Z", 0)), "font7-2.woff");
}

// The request names each web font with glyphs, its program in base64 and its glyphs with their
// characters and advances (the program's own where it has them, else the measured ones); the PDF's font
// name goes as Latin-1.
TEST(WebFontCatalog, BuilderRequestHoldsProgramsAndGlyphs) {
    WebFontCatalog catalog;
    const int font = catalog.font({5, 0}, [] {
        FontProgram program = numberedProgram();
        program.family = "A\"B\xE9";
        program.ascent = 0.75;
        program.descent = -0.25;
        program.advances.resize('B' + 1);
        return std::optional<FontProgram>(program);
    });
    catalog.place(font, 'B', U"\U0001D400", 612.5);
    catalog.place(font, 'C', U"C", 333);
    const int named = catalog.font({6, 0}, [] {
        FontProgram program;
        program.kind = FontProgramKind::Type1;
        program.bytes = "ab";
        program.glyphs.resize(256);
        program.glyphs['x'].name = "x";
        program.identity = true; // past the glyph list only
        return std::optional<FontProgram>(program);
    });
    catalog.place(named, 'x', U"x", 250);
    catalog.place(named, 300, U"\u263A", 250); // glyph 300 of a program of names
    catalog.place(named, 301, U"ffi", 750);    // a ligature
    std::vector<int> webFonts;
    EXPECT_EQ(
        catalog.builderRequest(webFonts),
        "{\"fonts\": [\n"
        "{\"name\": \"font5.woff\", \"kind\": \"truetype\", \"family\": \"A\\u0022B\\u00e9\", "
        "\"ascent\": 0.75, \"descent\": -0.25, \"glyphs\": [[119808, 6, 500], [67, 7, 333], [32, null, 0]], "
        "\"program\": \"YWJj\"},\n"
        "{\"name\": \"font6.woff\", \"kind\": \"type1\", \"family\": \"\", \"ascent\": 0, \"descent\": 0, "
        "\"glyphs\": [[120, \"x\", 250], [9786, 300, 250], [[102, 102, 105], 301, 750], [32, null, 0]], "
        "\"program\": \"YWI=\"}]}\n");
    EXPECT_EQ(webFonts, (std::vector<int>{0, 1}));
}

class WebFontBuilderRun : public ::testing::Test {
  protected:
    // A catalog of two web fonts, font1.woff and font2.woff.
    WebFontBuilderRun() {
        for (const int number : {1, 2}) {
            const int font =
                catalog.font({number, 0}, [] { return std::optional<FontProgram>(numberedProgram()); });
            catalog.place(font, 'A', U"A", 0);
        }
        ::mkdir(dir.file("out").c_str(), 0755);
    }

    int write(const std::string& builder, double seconds = 10) {
        const OutputFolder folder = OutputFolder::open(dir.file("out"));
        holdMessages(&messages);
        const int written = catalog.write(folder, builder, seconds);
        holdMessages(nullptr);
        return written;
    }

    TempDir dir;
    WebFontCatalog catalog;
    std::string messages;
};

// Fonts the builder made become files of exactly its bytes; one it could not make is named in a
// warning with its reason; a name it was not asked for is no file.
TEST_F(WebFontBuilderRun, WritesTheFontsItMadeAndNamesTheOnesItCouldNot) {
    const std::string builder = fakeBuilder(dir, "answers",
                                            "printf 'ok ../evil.woff 3\\nabcok font1.woff 4\\nw\\0f\\n'\n"
                                            "printf 'error font2.woff not a TrueType program\\n'\n");
    EXPECT_EQ(write(builder), 1);
    EXPECT_EQ(readFileBytes(dir.file("out/font1.woff")), std::string("w\0f\n", 4));
    EXPECT_FALSE(exists(dir.file("out/font2.woff")));
    EXPECT_FALSE(exists(dir.file("evil.woff")));
    EXPECT_EQ(messages,
              "Warning: Couldn't make the web font 'font2.woff' of font '' (not a TrueType program); its "
              "text shows in a similar font\n");
}

// A builder that cannot start, fails or hangs costs the document its web fonts, never the conversion:
// the hanging one is ended at its deadline.
TEST_F(WebFontBuilderRun, ABuilderThatFailsOrHangsLeavesNoFonts) {
    struct Case {
        const char* name;
        std::string builder;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", dir.file("no-such-builder"), "web fonts (the font builder could not start '"},
        {"crashes", fakeBuilder(dir, "crashes", "printf 'ok font1.woff 100\\nab'\nkill -SEGV $$\n"),
         "web fonts (the font builder was ended by signal 11); its text shows in similar fonts\n"},
        {"fails", fakeBuilder(dir, "fails", "exit 3\n"), "(the font builder failed with exit code 3)"},
        {"hangs", fakeBuilder(dir, "hangs", "exec sleep 30\n"),
         "(the font builder did not finish within 1 second)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(write(c.builder, 1), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_FALSE(exists(dir.file("out/font1.woff")));
        EXPECT_NE(messages.find(c.reason), std::string::npos) << messages;
    }
}

// A builder that ends without reading the request (here a request of several megabytes, more than a
// pipe holds) costs the document its fonts, not the converter its life.
TEST(WebFontBuilder, ABuilderThatStopsReadingLeavesTheConverterRunning) {
    TempDir dir;
    WebFontCatalog catalog;
    const int font = catalog.font({1, 0}, [] {
        FontProgram program = numberedProgram();
        program.bytes.assign(std::size_t{4} << 20, 'x');
        return std::optional<FontProgram>(program);
    });
    catalog.place(font, 'A', U"A", 0);
    const std::string builder = dir.file("quits");
    std::ofstream(builder) << "#!/bin/sh\nexit 0\n";
    ::chmod(builder.c_str(), 0755);
    ::mkdir(dir.file("out").c_str(), 0755);
    std::string messages;
    holdMessages(&messages);
    EXPECT_EQ(catalog.write(OutputFolder::open(dir.file("out")), builder, 10), 0);
    holdMessages(nullptr);
    EXPECT_NE(messages.find("Couldn't make the document's web fonts"), std::string::npos) << messages;
}

// Through the engine, for each way a PDF embeds a font program: the words of the embedded font are
// shown in its web font and left out of the page image; those of a font that is not embedded stay in
// the image.
TEST(WebFontPage, WordsOfAnEmbeddedFontLeaveTheImage) {
    struct Case {
        const char* name;
        EmbeddedKind kind;
        const char* file;
    };
    const Case cases[] = {
        {"TrueType", EmbeddedKind::TrueType,
         "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"},
        {"Type 1", EmbeddedKind::Type1, "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"},
        {"CFF", EmbeddedKind::Type1C, "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf"},
        {"OpenType", EmbeddedKind::OpenType, "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf"},
    };
    const EngineConfig config;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PdfBuilder pdf;
        ASSERT_TRUE(defineEmbeddedFont(pdf, "Embedded", c.kind, c.file));
        pdf.beginPage(300, 200);
        pdf.text(20, 150, "Hello", {.font = "Embedded", .size = 24});
        pdf.text(20, 60, "World", {.font = "Helvetica", .size = 24});

        std::string messages; // the engine reads the embedded program without complaint
        holdMessages(&messages);
        ReadPage page(pdf, dir);
        ASSERT_TRUE(page.saved && page.document.ok());
        const PageLayout& layout = page.layout;
        const std::vector<const LayoutWord*> words = wordsOf(layout);
        ASSERT_EQ(words.size(), 2u);
        EXPECT_EQ(words[0]->chars, (std::vector<std::uint32_t>{'H', 'e', 'l', 'l', 'o'}));
        EXPECT_EQ(words[0]->webFont, 0);
        EXPECT_EQ(words[0]->glyphs.size(), 5u);
        EXPECT_EQ(words[1]->webFont, -1);
        ASSERT_EQ(layout.webFonts.size(), 1u);
        EXPECT_EQ(layout.webFonts[0].rfind("font", 0), 0u);
        EXPECT_EQ(layout.shownGlyphs.size(), 5u);
        std::vector<int> webFonts;
        const std::string request = page.catalog.builderRequest(webFonts);
        EXPECT_EQ(webFonts.size(), 1u);
        // Glyph names for programs of names, glyph numbers for TrueType.
        EXPECT_NE(request.find(c.kind == EmbeddedKind::TrueType ? "[72, 43, 600]" : "[72, \"H\", 600]"),
                  std::string::npos)
            << request.substr(0, 300);

        // Rows 20..56 hold "Hello", rows 110..146 "World" (at 72 dpi, y down).
        const Raster whole = page.draw(nullptr), withoutShown = page.draw(&layout.shownGlyphs);
        holdMessages(nullptr);
        EXPECT_EQ(messages, "");
        const int wide = whole.width;
        EXPECT_GT(darkPixels(whole, 0, 20, wide, 56), 50);
        EXPECT_EQ(darkPixels(withoutShown, 0, 20, wide, 56), 0);
        EXPECT_EQ(darkPixels(withoutShown, 0, 110, wide, 146), darkPixels(whole, 0, 110, wide, 146));
        EXPECT_GT(darkPixels(whole, 0, 110, wide, 146), 50);
    }
}

// The same text drawn twice from the same place of its user space, once upright and once turned by
// a quarter (as a form drawn twice would be): the upright copy is shown in the web font and leaves
// the image, the turned one stays in it.
TEST(WebFontPage, ACopyDrawnTurnedStaysInTheImage) {
    TempDir dir;
    PdfBuilder pdf;
    ASSERT_TRUE(defineEmbeddedFont(pdf, "Embedded", EmbeddedKind::TrueType,
                                   "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
    pdf.beginPage(300, 300);
    pdf.text(20, 250, "Hello", {.font = "Embedded", .size = 24});
    // The same text turned a quarter counter-clockwise: it reads upwards from (150, 20).
    pdf.raw("q 0 1 -1 0 400 0 cm BT /F0 24 Tf 20 250 Td (Hello) Tj ET Q\n");

    const EngineConfig config;
    ReadPage page(pdf, dir);
    ASSERT_TRUE(page.saved && page.document.ok());
    EXPECT_EQ(page.layout.shownGlyphs.size(), 5u);
    const Raster raster = page.draw(&page.layout.shownGlyphs);
    // The upright copy's rows (26..56) are bare; the turned copy stands in columns 126..156 below them.
    EXPECT_EQ(darkPixels(raster, 0, 0, raster.width, 60), 0);
    EXPECT_GT(darkPixels(raster, 101, 151, 180, raster.height), 50);
}

// A glyph marked up alone with replacement text (as producers mark a ligature) is shown in the web
// font as that text, also right after a letter of another font; a span of several glyphs stays in the
// image.
TEST(WebFontPage, OneGlyphWithReplacementTextShowsThatText) {
    TempDir dir;
    PdfBuilder pdf;
    ASSERT_TRUE(defineEmbeddedFont(pdf, "Embedded", EmbeddedKind::TrueType,
                                   "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
    pdf.beginPage(300, 200);
    pdf.text(20, 150, "x", {.font = "Embedded", .size = 24});
    pdf.text(20, 175, "y", {.font = "Helvetica", .size = 24});
    pdf.raw("BT /F0 24 Tf 20 100 Td /Span << /ActualText (fi) >> BDC (A) Tj EMC ET\n"
            "BT /F0 24 Tf 20 50 Td /Span << /ActualText (no) >> BDC (BC) Tj EMC ET\n"
            "BT /F1 24 Tf 20 20 Td (o) Tj /F0 24 Tf /Span << /ActualText (ffi) >> BDC (D) Tj EMC ET\n");

    const EngineConfig config;
    ReadPage page(pdf, dir);
    ASSERT_TRUE(page.saved && page.document.ok());
    std::vector<std::pair<std::string, int>> words;
    for (const LayoutWord* word : wordsOf(page.layout))
        words.emplace_back(std::string(word->chars.begin(), word->chars.end()), word->webFont);
    EXPECT_EQ(words, (std::vector<std::pair<std::string, int>>{
                         {"y", -1}, {"x", 0}, {"fi", 0}, {"no", -1}, {"o", -1}, {"ffi", 0}}));
    std::vector<int> webFonts;
    EXPECT_NE(page.catalog.builderRequest(webFonts).find("[[102, 105], 36, 600]"), std::string::npos);
}
