/*
 * Checks text layout, rasters, passwords and configuration of the PDF engine layer against small
 * documents built on the spot. A typical test draws known text or shapes with a builder, saves
 * them into a temporary folder, opens the result as a document and compares what the layout reader
 * or the rasterizer returns with numbers worked out by hand. The builder counts y up from the
 * bottom of the page while layouts and rasters count down from the top, so expected positions are
 * page height minus drawn height. An engine configuration has to exist before a document is
 * opened, and a rasterizer needs its document before it renders.
 */
#include "PdfEngine.h"

#include "PdfBuilder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Each code point is narrowed to one char, so the result is meaningful for plain ASCII words.
// Tests with combining marks or Hebrew letters compare the code points themselves instead.
std::string wordText(const LayoutWord& word) {
    std::string text;
    for (std::uint32_t u : word.chars)
        text += static_cast<char>(u);
    return text;
}

// Flattens columns and paragraphs into one list in layout order. The pointers lead into the given
// layout, so it has to outlive the list and must not be changed while the list is in use.
std::vector<const LayoutLine*> allLines(const PageLayout& layout) {
    std::vector<const LayoutLine*> lines;
    for (const LayoutColumn& column : layout.columns)
        for (const LayoutParagraph& paragraph : column.paragraphs)
            for (const LayoutLine& line : paragraph.lines)
                lines.push_back(&line);
    return lines;
}

// The line whose first word is `first`; nullptr if none.
const LayoutLine* lineStartingWith(const PageLayout& layout, const std::string& first) {
    // The first match in layout order wins, so a test that looks up several lines gives each a
    // different first word. Lines without words are passed over before front() is called on them.
    for (const LayoutLine* line : allLines(layout))
        if (!line->words.empty() && wordText(line->words.front()) == first) return line;
    return nullptr;
}

// Pixels of the raster inside the rectangle (in points from the top-left, at `dpi`) that are darker
// than 128 in any component.
int darkPixels(const Raster& raster, double dpi, double left, double top, double right, double bottom) {
    // A point is 1/72 inch, so at 150 dpi one point covers about 2.08 pixels.
    const double scale = dpi / 72.0;
    int count = 0;
    // The right and bottom bounds are cut off at the raster's size, so a caller can pass 1e6 to
    // mean the whole image. The left and top bounds are not checked and must not be negative.
    for (int y = static_cast<int>(top * scale); y < static_cast<int>(bottom * scale) && y < raster.height;
         ++y)
        for (int x = static_cast<int>(left * scale); x < static_cast<int>(right * scale) && x < raster.width;
             ++x) {
            // Rows are rowSize bytes apart and a pixel is three bytes, red, green, blue. The row
            // offset is computed in size_t so that a large image cannot overflow int.
            const unsigned char* p = raster.pixels.data() + raster.rowSize * static_cast<std::size_t>(y) +
                                     static_cast<std::size_t>(x) * 3;
            // One dark component is enough, so coloured ink counts as well: pure red has green and
            // blue at 0, while white paper has all three at 255.
            if (p[0] < 128 || p[1] < 128 || p[2] < 128) ++count;
        }
    return count;
}

struct Pixel {
    int red, green, blue;
};

// No bounds are checked: x and y must lie inside the raster, counted from its top-left corner.
Pixel pixelAt(const Raster& raster, int x, int y) {
    const unsigned char* p =
        raster.pixels.data() + raster.rowSize * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) * 3;
    return {p[0], p[1], p[2]};
}

// Gives each test its own temporary folder and a live engine configuration. Both are built before
// the test body runs and outlast the documents and rasterizers declared in it.
class PdfEngineTest : public ::testing::Test {
  protected:
    // Uses EXPECT rather than ASSERT because a fatal assertion returns without a value and this
    // function has to return the path. Saving twice under the default name would replace the first
    // document, so a test that needs several files passes names.
    std::string save(const PdfBuilder& pdf, const std::string& name = "doc.pdf") {
        const std::string path = dir.file(name);
        EXPECT_TRUE(pdf.save(path));
        return path;
    }

    TempDir dir;
    // The second argument keeps engine messages off stderr, which the error channel test at the
    // end of these tests checks directly.
    EngineConfig config{std::string(), true};
};

} // namespace

// Four texts use three fonts. The repeated Helvetica must not be listed again, and its word must
// point back to index 0.
TEST_F(PdfEngineTest, ListsFontsInOrderOfFirstUseWithTheirMetrics) {
    PdfBuilder pdf;
    pdf.beginPage();
    pdf.text(72, 700, "Sans", {.font = "Helvetica"});
    pdf.text(72, 600, "Serif", {.font = "Times-Roman"});
    pdf.text(72, 500, "Mono", {.font = "Courier"});
    pdf.text(72, 400, "Again", {.font = "Helvetica"});
    PdfDocument doc(save(pdf));
    ASSERT_TRUE(doc.ok());

    const PageLayout layout = readTextLayout(doc, 1);
    struct Expected {
        const char* name;
        double mWidth;
        double descent;
    };
    // Widths and descents are fractions of the em: Helvetica's M is 833/1000 of the font size
    // wide. Descents are negative because they reach below the baseline.
    const Expected expected[] = {
        {"Helvetica", 0.833, -0.207}, {"Times-Roman", 0.778, -0.217}, {"Courier", 0.6, -0.157}};
    // Fatal, because the loop below indexes layout.fonts by the position in the expected list.
    ASSERT_EQ(layout.fonts.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        ASSERT_TRUE(layout.fonts[i].name.has_value());
        EXPECT_EQ(*layout.fonts[i].name, expected[i].name);
        EXPECT_NEAR(layout.fonts[i].mWidth, expected[i].mWidth, 0.001);
        EXPECT_NEAR(layout.fonts[i].descent, expected[i].descent, 0.001);
        // Non-embedded standard fonts without a descriptor: the engine reports the serif flag only.
        EXPECT_EQ(layout.fonts[i].flags, 0x2);
    }
    const char* firstWords[] = {"Sans", "Serif", "Mono", "Again"};
    // Indexes into layout.fonts, one for each first word: "Again" gives 0 because it shares
    // Helvetica with "Sans".
    const int fontOf[] = {0, 1, 2, 0};
    for (std::size_t i = 0; i < std::size(firstWords); ++i) {
        const LayoutLine* line = lineStartingWith(layout, firstWords[i]);
        ASSERT_NE(line, nullptr) << firstWords[i];
        EXPECT_EQ(line->words.front().font, fontOf[i]) << firstWords[i];
    }
}

// Draws a plain, a coloured and an invisible line far apart on one page, so that each comes out as
// a line of its own and can be found by its first word.
TEST_F(PdfEngineTest, BuildsLinesOfWordsWithBaselinesColoursAndFlags) {
    PdfBuilder pdf;
    pdf.beginPage(612, 792);
    pdf.text(72, 700, "Hello world", {.size = 12});
    pdf.text(72, 500, "Red text", {.font = "Times-Roman", .size = 20, .red = 1, .green = 0.5, .blue = 0});
    pdf.text(72, 300, "Hidden words", {.renderMode = 3});
    PdfDocument doc(save(pdf));
    ASSERT_TRUE(doc.ok());
    const PageLayout layout = readTextLayout(doc, 1);

    const LayoutLine* hello = lineStartingWith(layout, "Hello");
    ASSERT_NE(hello, nullptr);
    ASSERT_EQ(hello->words.size(), 2u);
    EXPECT_EQ(hello->rotation, 0);
    EXPECT_EQ(wordText(hello->words[1]), "world");
    // The blank between words is kept as a flag on the word before it, not as a character, so the
    // last word of the line has none.
    EXPECT_TRUE(hello->words[0].spaceAfter);
    EXPECT_FALSE(hello->words[1].spaceAfter);
    EXPECT_DOUBLE_EQ(hello->fontSize, 12);
    EXPECT_NEAR(hello->xMin, 72, 0.01);
    // The line's box ends where its last word ends; the tight tolerance means the two values must
    // agree, not merely lie close.
    EXPECT_NEAR(hello->xMax, hello->words[1].xMax, 1e-9);
    EXPECT_LT(hello->yMin, 92);
    // The baseline sits at 792 - 700 points from the top; the bottom edge lies below it by the descent.
    EXPECT_NEAR(hello->baseline, 92, 0.01);
    EXPECT_NEAR(hello->words[0].baseline, 92, 0.01);
    // Helvetica's descent of 0.207 em at 12 points is 2.484 points, so the bottom edge lies at
    // 94.484.
    EXPECT_NEAR(hello->yMax, 92 + 0.207 * 12, 0.01);
    EXPECT_FALSE(hello->words[0].invisible);
    EXPECT_EQ(hello->words[0].red, 0);

    const LayoutLine* red = lineStartingWith(layout, "Red");
    ASSERT_NE(red, nullptr);
    EXPECT_DOUBLE_EQ(red->words[0].fontSize, 20);
    // 792 - 500 = 292 points from the top.
    EXPECT_NEAR(red->baseline, 292, 0.01);
    EXPECT_DOUBLE_EQ(red->words[0].red, 1);
    EXPECT_NEAR(red->words[0].green, 0.5, 0.001);
    EXPECT_DOUBLE_EQ(red->words[0].blue, 0);

    const LayoutLine* hidden = lineStartingWith(layout, "Hidden");
    ASSERT_NE(hidden, nullptr);
    ASSERT_EQ(hidden->words.size(), 2u);
    // Text in render mode 3 paints nothing, yet it is still read. The flag lets users of the
    // layout tell it from visible text.
    EXPECT_TRUE(hidden->words[0].invisible);
    EXPECT_TRUE(hidden->words[1].invisible);
}

// A layout word has a single style, so a change of font, colour, size, rise or visibility in the
// middle of a printed word has to split it. The parts are told from separate words by spaceAfter
// being false.
TEST_F(PdfEngineTest, EndsWordsWhereTheStyleOfTheirGlyphsChanges) {
    struct Word {
        const char* text;
        const char* font;
        double blue;
        bool invisible;
        bool spaceAfter;
        double raised; // points above the line's first baseline
    };
    struct Case {
        const char* name;
        std::vector<TextRun> runs;
        std::vector<Word> words;
    };
    const TextStyle plain;
    // A run's optional third value shifts its start by that many points. At the default size of
    // 12, a tenth is 1.2 points: 0.8 leaves the two words joined, and 3 sets spaceAfter on the
    // first. A rise of 0.4 is below half a point and does not split a word, while a size step from
    // 12 to 12.5 does.
    const Case cases[] = {
        {"font",
         {{"Hel", plain}, {"lo", {.font = "Helvetica-Bold"}}, {" world", plain}},
         {{"Hel", "Helvetica", 0, false, false, 0},
          {"lo", "Helvetica-Bold", 0, false, true, 0},
          {"world", "Helvetica", 0, false, false, 0}}},
        {"colour",
         {{"black", plain}, {"blue", {.blue = 1}}},
         {{"black", "Helvetica", 0, false, false, 0}, {"blue", "Helvetica", 1, false, false, 0}}},
        {"rise",
         {{"Note", plain}, {"1", {.rise = 4}}, {" end", plain}},
         {{"Note", "Helvetica", 0, false, false, 0},
          {"1", "Helvetica", 0, false, true, 4},
          {"end", "Helvetica", 0, false, false, 0}}},
        {"lowered",
         {{"H", plain}, {"2", {.size = 8, .rise = -3}}, {"O", plain}},
         {{"H", "Helvetica", 0, false, false, 0},
          {"2", "Helvetica", 0, false, false, -3},
          {"O", "Helvetica", 0, false, false, 0}}},
        {"size",
         {{"Big", plain}, {"ger", {.size = 12.5}}},
         {{"Big", "Helvetica", 0, false, false, 0}, {"ger", "Helvetica", 0, false, false, 0}}},
        {"invisibility",
         {{"hid", {.renderMode = 3}}, {"den", plain}},
         {{"hid", "Helvetica", 0, true, false, 0}, {"den", "Helvetica", 0, false, false, 0}}},
        {"space between styles",
         {{"black ", plain}, {"blue", {.blue = 1}}},
         {{"black", "Helvetica", 0, false, true, 0}, {"blue", "Helvetica", 1, false, false, 0}}},
        // Room of less than a tenth of the font size is letter spacing inside a word, more is a space.
        {"font after a little room",
         {{"name", {.font = "Courier"}}, {":", plain, 0.8}},
         {{"name", "Courier", 0, false, false, 0}, {":", "Helvetica", 0, false, false, 0}}},
        {"font after a word's room",
         {{"name", {.font = "Courier"}}, {"next", plain, 3}},
         {{"name", "Courier", 0, false, true, 0}, {"next", "Helvetica", 0, false, false, 0}}},
        {"same style", {{"Hel", plain}, {"lo", plain}}, {{"Hello", "Helvetica", 0, false, false, 0}}},
        {"rise within half a point",
         {{"x", plain}, {"y", {.rise = 0.4}}},
         {{"xy", "Helvetica", 0, false, false, 0}}},
    };
    PdfBuilder pdf;
    // One page for each case, so that neighbouring cases cannot merge into one line. The page
    // number is the case's index plus one, which the reading loop relies on.
    for (const Case& c : cases) {
        pdf.beginPage(300, 200);
        pdf.textRuns(20, 100, c.runs);
    }
    PdfDocument doc(save(pdf));
    ASSERT_TRUE(doc.ok());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const PageLayout layout = readTextLayout(doc, static_cast<int>(i) + 1);
        // Words are gathered across all lines, since the table describes words alone and does not
        // say how raised pieces are divided into lines.
        std::vector<const LayoutWord*> words;
        for (const LayoutLine* line : allLines(layout))
            for (const LayoutWord& word : line->words)
                words.push_back(&word);
        ASSERT_EQ(words.size(), c.words.size());
        for (std::size_t w = 0; w < words.size(); ++w) {
            const LayoutWord& got = *words[w];
            const Word& want = c.words[w];
            SCOPED_TRACE(want.text);
            EXPECT_EQ(wordText(got), want.text);
            ASSERT_LT(static_cast<std::size_t>(got.font), layout.fonts.size());
            EXPECT_EQ(layout.fonts[static_cast<std::size_t>(got.font)].name.value_or("-"), want.font);
            EXPECT_EQ(got.blue, want.blue);
            EXPECT_EQ(got.invisible, want.invisible);
            EXPECT_EQ(got.spaceAfter, want.spaceAfter);
            // The page is 200 points high and the text drawn at 100, so an unraised word stands at
            // 100 from the top. A rise of 4 gives 96 and a rise of -3 gives 103.
            EXPECT_NEAR(got.baseline, 100 - want.raised, 0.001);
        }
    }
}

// Covers a descent below the limit, which the font list replaces, and one that is kept. Baseline,
// word box and listed descent must agree in both, because anyone who rebuilds the baseline from a
// box uses the listed value.
TEST_F(PdfEngineTest, BaselinesAndWordBoxesUseTheListedDescent) {
    // A font that reaches 0.6 em below its baseline: the font list gives -0.25 in its place, and the
    // word boxes reach that far down, so baselines come out where the glyphs stand.
    PdfBuilder pdf;
    pdf.beginPage(300, 200);
    pdf.defineFont("Deep", {.descent = -600});
    pdf.defineFont("Low", {.descent = -450});
    pdf.textRuns(20, 150, {{"Big ", {.font = "Deep", .size = 20}}, {"small", {.font = "Deep", .size = 10}}});
    // The line's size is its largest word's, wherever that word stands.
    pdf.textRuns(20, 100, {{"small ", {.font = "Low", .size = 12}}, {"Big", {.font = "Low", .size = 16}}});
    PdfDocument doc(save(pdf));
    ASSERT_TRUE(doc.ok());
    const PageLayout layout = readTextLayout(doc, 1);
    ASSERT_EQ(layout.fonts.size(), 2u);
    EXPECT_DOUBLE_EQ(layout.fonts[0].descent, -0.25);
    EXPECT_DOUBLE_EQ(layout.fonts[1].descent, -0.45);

    struct Expected {
        const char* first;
        double baseline, fontSize;
    };
    // Both lines hold a "Big" and a "small" word, but each starts with a different one, so the
    // lookup by first word finds the right line. The first was drawn at 150 of 200 points, hence
    // its baseline of 50.
    for (const Expected& e : {Expected{"Big", 50, 20}, Expected{"small", 100, 16}}) {
        SCOPED_TRACE(e.first);
        const LayoutLine* line = lineStartingWith(layout, e.first);
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(line->words.size(), 2u);
        EXPECT_DOUBLE_EQ(line->fontSize, e.fontSize);
        EXPECT_NEAR(line->baseline, e.baseline, 1e-9);
        for (const LayoutWord& word : line->words) {
            const double descent = layout.fonts[static_cast<std::size_t>(word.font)].descent;
            // The box bottom is the baseline plus the listed descent times the word's own size,
            // not the line's. For the first line that is 50 + 0.25 * 20 = 55 for "Big" and 52.5
            // for "small"; for the second, 105.4 for "small" and 107.2 for "Big".
            EXPECT_NEAR(word.baseline, e.baseline, 1e-9);
            EXPECT_NEAR(word.yMax, e.baseline - descent * word.fontSize, 1e-9);
        }
    }
}

// TeX draws an accent as a glyph of its own over the letter, often from another font than the
// letter's (a math accent from the roman font over an italic letter): the engine makes it the
// letter's combining mark, in the letter's word and font. Times-Roman's accents are 333/1000 of the
// em wide, Times-Italic's x 444, u 500, e 444 and A 611.
TEST_F(PdfEngineTest, KeepsAnAccentOnTheLetterItSitsOn) {
    // The text is held as code points because a combining mark cannot be compared through
    // wordText, which narrows to char.
    struct Word {
        std::u32string text;
        const char* font;
    };
    struct Case {
        const char* name;
        double x; // where the first run starts
        std::vector<TextRun> runs;
        std::vector<Word> words;
    };
    const TextStyle roman{.font = "Times-Roman"};
    const TextStyle italic{.font = "Times-Italic"};
    // A negative third value moves a run back over the previous one. In the first case the letter
    // starts at 21.2 + 3.996 - 4.7 = 20.496, so the accent lies within its width. An accent merges
    // in a different font or size and when raised, but not when it merely follows the letter or
    // has another colour. Unmerged, it keeps its spacing form U+02C6 and its own font. In the
    // colour case the x comes first although it was drawn second, as it starts further left.
    const Case cases[] = {
        // The circumflex, 3.996 points wide, from 21.2; the x, 5.328 wide, from 20.496 under it.
        {"accent drawn before its letter",
         21.2,
         {{"\x88", roman}, {"x", italic, -4.7}},
         {{U"x\u0302", "Times-Italic"}}},
        {"accent drawn after its letter",
         20,
         {{"u", italic}, {"\x98", roman, -5}},
         {{U"u\u0303", "Times-Italic"}}},
        {"accent raised over a capital",
         21.666,
         {{"\x88", {.font = "Times-Roman", .rise = 2.5}}, {"A", italic, -5.666}},
         {{U"A\u0302", "Times-Italic"}}},
        {"accent in a smaller size",
         21,
         {{"\xB4", {.font = "Times-Roman", .size = 10}}, {"e", italic, -4.33}},
         {{U"e\u0301", "Times-Italic"}}},
        {"accent beside a letter",
         20,
         {{"b", italic}, {"\x88", roman}},
         {{U"b", "Times-Italic"}, {U"\u02C6", "Times-Roman"}}},
        {"accent in another colour",
         21.2,
         {{"\x88", {.font = "Times-Roman", .blue = 1}}, {"x", italic, -4.7}},
         {{U"x", "Times-Italic"}, {U"\u02C6", "Times-Roman"}}},
    };
    PdfBuilder pdf;
    for (const Case& c : cases) {
        pdf.beginPage(300, 200);
        pdf.textRuns(c.x, 100, c.runs);
    }
    PdfDocument doc(save(pdf));
    ASSERT_TRUE(doc.ok());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const PageLayout layout = readTextLayout(doc, static_cast<int>(i) + 1);
        const std::vector<const LayoutLine*> lines = allLines(layout);
        // A raised accent must not end up on a line of its own, so exactly one line is required
        // before its words are compared.
        ASSERT_EQ(lines.size(), 1u);
        const LayoutLine& line = *lines.front();
        ASSERT_EQ(line.words.size(), c.words.size());
        for (std::size_t w = 0; w < c.words.size(); ++w) {
            const LayoutWord& got = line.words[w];
            EXPECT_EQ(std::u32string(got.chars.begin(), got.chars.end()), c.words[w].text) << "word " << w;
            ASSERT_LT(static_cast<std::size_t>(got.font), layout.fonts.size());
            EXPECT_EQ(layout.fonts[static_cast<std::size_t>(got.font)].name.value_or("-"), c.words[w].font);
            EXPECT_FALSE(got.spaceAfter);
            // A letter with its accent stands where the letter stands.
            EXPECT_NEAR(got.baseline, 100, 1e-9);
        }
    }
}

// A line's baseline is the one its text stands on: the baseline of most of the characters of the
// line's main size (the size of most of its characters), wherever lowered or raised pieces reach and
// whichever font comes first.
TEST_F(PdfEngineTest, LineBaselineIsTheOneItsTextStandsOn) {
    // The baseline is given relative to the first run's so that a case can be read without the
    // page geometry: 0 means the line stands where its unraised text does.
    struct Case {
        const char* name;
        std::vector<TextRun> runs;
        double raised; // the line's baseline above the first run's, in points
    };
    const TextStyle ten{.font = "Times-Roman", .size = 10};
    const TextStyle twelve{.font = "Times-Roman", .size = 12};
    // In the logo, eleven characters have the main size of 10 and ten of them stand on the
    // unraised baseline; the A of size 7 does not vote, and the lowered E is outvoted. The large
    // sign is one character against the three of "a + b", so 11 is the main size although 17.6 is
    // the largest. In the last case E and T have one vote each, and E wins as the first word,
    // which puts the line at 102.
    const Case cases[] = {
        // As TeX sets its logo: a small A raised to the top of the T, the E lowered by half an ex.
        {"TeX logo",
         {{"The ", ten},
          {"L", ten},
          {"A", {.font = "Times-Roman", .size = 7, .rise = 2}, -3.6},
          {"T", ten, -1.5},
          {"E", {.font = "Times-Roman", .size = 10, .rise = -2.25}, -1.667},
          {"X", ten, -1.25},
          {" logo", ten}},
         0},
        {"chemical formula",
         {{"Water is H", twelve}, {"2", {.font = "Times-Roman", .size = 8, .rise = -3}}, {"O", twelve}},
         0},
        {"exponent", {{"Area x", twelve}, {"2", {.font = "Times-Roman", .size = 8, .rise = 5}}}, 0},
        {"large lowered sign before smaller text",
         {{"\xE5", {.font = "Symbol", .size = 17.6, .rise = -3}},
          {"a + b", {.font = "Times-Italic", .size = 11}}},
         0},
        {"fonts of different descents", {{"code ", {.font = "Courier"}}, {"and text", {.font = "Deep"}}}, 0},
        {"as many characters on two baselines: the first word's",
         {{"E", {.font = "Times-Roman", .size = 10, .rise = -2}}, {"T", ten}},
         -2},
    };
    PdfBuilder pdf;
    // A font whose real descent lies below the listed one. Without the matching correction of the
    // word boxes, the case with two fonts on one line would yield two different baselines.
    pdf.defineFont("Deep", {.descent = -600});
    for (const Case& c : cases) {
        pdf.beginPage(300, 200);
        pdf.textRuns(20, 100, c.runs);
    }
    PdfDocument doc(save(pdf));
    ASSERT_TRUE(doc.ok());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const PageLayout layout = readTextLayout(doc, static_cast<int>(i) + 1);
        const std::vector<const LayoutLine*> lines = allLines(layout);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NEAR(lines.front()->baseline, 100 - c.raised, 1e-9);
    }
}

// Right-to-left lines as the engine gives them (from left to right) and in reading order.
namespace rtl {

constexpr char32_t alef = 0x05D0, bet = 0x05D1, gimel = 0x05D2, dalet = 0x05D3, he = 0x05D4;
constexpr char32_t lamed = 0x05DC, shin = 0x05E9, qamats = 0x05B8, shinDot = 0x05C1;
// Unicode's right-to-left embedding and the pop that ends it. The cases expect this pair around
// the text of a right-to-left line, inside its first and last word.
constexpr char32_t embed = 0x202B, pop = 0x202C;

// A reduced word with the members that reordering has to carry along. The defaults let a case
// leave out a missing space and font 0.
struct Word {
    std::u32string chars;
    bool spaceAfter = false;
    int font = 0;
};

// Fills in characters, space flag and font; the other members of each word and of the line keep
// their defaults. The order of the words is therefore the order on the page from left to right.
LayoutLine lineOf(const std::vector<Word>& words) {
    LayoutLine line;
    for (const Word& word : words) {
        LayoutWord w;
        w.chars.assign(word.chars.begin(), word.chars.end());
        w.spaceAfter = word.spaceAfter;
        w.font = word.font;
        line.words.push_back(w);
    }
    return line;
}

std::vector<Word> wordsOf(const LayoutLine& line) {
    std::vector<Word> words;
    for (const LayoutWord& w : line.words)
        words.push_back({std::u32string(w.chars.begin(), w.chars.end()), w.spaceAfter, w.font});
    return words;
}

// Declared in the namespace of Word so that argument-dependent lookup finds it when EXPECT_EQ
// compares vectors of words.
bool operator==(const Word& a, const Word& b) {
    return a.chars == b.chars && a.spaceAfter == b.spaceAfter && a.font == b.font;
}

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages. Code points
// are printed in hexadecimal, since combining marks and direction controls can't be told apart on
// a terminal.
void PrintTo(const Word& word, std::ostream* os) {
    *os << "{";
    // The stream is put back to decimal after each code point, because the hex setting would
    // otherwise stick and also apply to the font number.
    for (const char32_t u : word.chars)
        *os << std::hex << static_cast<unsigned>(u) << std::dec << " ";
    *os << (word.spaceAfter ? "+space" : "") << " f" << word.font << "}";
}

} // namespace rtl

TEST(ReadingOrderTest, PutsRightToLeftTextInReadingOrder) {
    using namespace rtl;
    struct Case {
        const char* name;
        bool rightToLeft;
        std::vector<Word> visual, reading;
    };
    // Two things are mirrored: the order of words in a right-to-left stretch and the letters
    // within its words. Digits and Latin words keep their inner order, and "REST API" also stays
    // in sequence while the Hebrew around it changes sides. Marks move with the letter they
    // follow. The space flags belong to the gaps, so a final word that moves to the front gains
    // one. In a left-to-right line just the stretch between the Latin words is turned, and no
    // embedding characters are added; neither are any where there is no right-to-left letter.
    const Case cases[] = {
        {"words",
         true,
         {{{he, dalet}, true}, {{gimel, bet, alef}}},
         {{{embed, alef, bet, gimel}, true}, {{dalet, he, pop}}}},
        {"number",
         true,
         {{{dalet, gimel}, true}, {U"12", true}, {{bet, alef}}},
         {{{embed, alef, bet}, true}, {U"12", true}, {{gimel, dalet, pop}}}},
        {"left-to-right words",
         true,
         {{{dalet, gimel}, true}, {U"REST", true}, {U"API", true}, {{bet, alef}}},
         {{{embed, alef, bet}, true}, {U"REST", true}, {U"API", true}, {{gimel, dalet, pop}}}},
        {"punctuation",
         true,
         {{{U'.', dalet, gimel}, true}, {{U',', bet, alef}}},
         {{{embed, alef, bet, U','}, true}, {{gimel, dalet, U'.', pop}}}},
        {"styles inside a word",
         true,
         {{{dalet, gimel}, false, 0}, {{bet, alef}, false, 1}},
         {{{embed, alef, bet}, false, 1}, {{gimel, dalet, pop}, false, 0}}},
        {"marks stay after their letter",
         true,
         {{{lamed, shin, qamats, shinDot}}},
         {{{embed, shin, qamats, shinDot, lamed, pop}}}},
        {"in a left-to-right line",
         false,
         {{U"see", true}, {{dalet, gimel}, true}, {U"12", true}, {{bet, alef}, true}, {U"now"}},
         {{U"see", true}, {{alef, bet}, true}, {U"12", true}, {{gimel, dalet}, true}, {U"now"}}},
        {"no right-to-left letters", true, {{U"abc", true}, {U"12"}}, {{U"abc", true}, {U"12"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutLine line = lineOf(c.visual);
        putLineInReadingOrder(line, c.rightToLeft);
        EXPECT_EQ(wordsOf(line), c.reading);
    }
    // Right-to-left letters count up and left-to-right letters down, while digits count for
    // nothing: two Hebrew letters minus the x gives 1.
    EXPECT_EQ(strongDirectionBalance(lineOf({{{alef, bet}, true}, {U"x1"}})), 1);
}

TEST_F(PdfEngineTest, ReadsRightToLeftTextInReadingOrder) {
    // Glyphs drawn from left to right as they show, as office programs write Hebrew and Arabic; one
    // glyph stands for the two letters lam and alef.
    using namespace rtl;
    PdfBuilder pdf;
    pdf.beginPage(300, 200);
    // Maps plain codes to Hebrew letters, so the string drawn below can be written in ASCII in its
    // order on the page.
    pdf.defineFont("Hebrew", {.unicode = {{'a', {alef}}, {'b', {bet}}, {'g', {gimel}}, {'d', {dalet}}}});
    // The code L stands for two code points. Its pair has to keep its order when the glyphs of the
    // line are reversed, so reversing must go by glyph and not by character.
    pdf.defineFont("Arabic", {.unicode = {{'s', {0x0633}}, {'L', {0x0644, 0x0627}}, {'m', {0x0645}}}});
    pdf.text(20, 150, "dg ba", {.font = "Hebrew"});
    pdf.text(20, 100, "mLs", {.font = "Arabic"});
    PdfDocument doc(save(pdf));
    ASSERT_TRUE(doc.ok());
    const PageLayout layout = readTextLayout(doc, 1);
    std::vector<std::vector<Word>> lines;
    for (const LayoutLine* line : allLines(layout))
        lines.push_back(wordsOf(*line));
    // "mLs" on the page reads s, L, m: 0633, then the pair 0644 0627 unreversed, then 0645. A word
    // that is both first and last holds both embedding characters.
    const std::vector<std::vector<Word>> expected = {
        {{{embed, alef, bet}, true, 0}, {{gimel, dalet, pop}, false, 0}},
        {{{embed, 0x0633, 0x0644, 0x0627, 0x0645, pop}, false, 1}},
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(PdfEngineTest, GivesTurnedTextItsRotation) {
    struct Case {
        const char* word;
        // The text matrix. Its first pair is the direction in which the text runs, with y pointing
        // up: (0, -1) runs down the page. The rotation counts clockwise quarter turns.
        double a, b, c, d;
        int rotation;
    };
    const Case cases[] = {
        {"Upright", 1, 0, 0, 1, 0},
        {"Down", 0, -1, 1, 0, 1},    // a quarter turn clockwise: runs top to bottom
        {"Upside", -1, 0, 0, -1, 2}, // half a turn
        {"Up", 0, 1, -1, 0, 3},      // a quarter turn counter-clockwise: runs bottom to top
    };
    PdfBuilder pdf;
    pdf.beginPage();
    double y = 150;
    for (const Case& c : cases) {
        pdf.text(306, y, c.word, {.a = c.a, .b = c.b, .c = c.c, .d = c.d});
        // The words are set 150 points apart so that turned text of one case does not run into the
        // next.
        y += 150;
    }
    PdfDocument doc(save(pdf));
    const PageLayout layout = readTextLayout(doc, 1);
    for (const Case& c : cases) {
        const LayoutLine* line = lineStartingWith(layout, c.word);
        ASSERT_NE(line, nullptr) << c.word;
        EXPECT_EQ(line->rotation, c.rotation) << c.word;
    }
}

// Positions and sizes are taken from the crop box, not the media box. On page 2 the box is 695.3 -
// 100 = 595.3 wide and 891.9 - 50 = 841.9 high, so text drawn at x 150 has its left edge at 50.
TEST_F(PdfEngineTest, MeasuresFromTheCropBoxCorner) {
    PdfBuilder pdf;
    pdf.beginPage(612, 792);
    pdf.setCropBox(50, 40, 645.3, 881.9); // clipped by the engine to the media box
    pdf.beginPage(700, 900);
    pdf.setCropBox(100, 50, 695.3, 891.9);
    pdf.text(150, 800, "Corner");
    pdf.beginPage(612, 792);
    pdf.setRotation(90);
    PdfDocument doc(save(pdf));
    ASSERT_EQ(doc.pageCount(), 3);

    EXPECT_NEAR(doc.cropWidth(2), 595.3, 1e-9);
    EXPECT_NEAR(doc.cropHeight(2), 841.9, 1e-9);
    EXPECT_EQ(doc.rotation(2), 0);
    const PageLayout layout = readTextLayout(doc, 2);
    const LayoutLine* corner = lineStartingWith(layout, "Corner");
    ASSERT_NE(corner, nullptr);
    EXPECT_NEAR(corner->xMin, 50, 0.01);
    EXPECT_NEAR(corner->baseline, 891.9 - 800, 0.01);

    // A rotated page keeps its crop box as stated.
    EXPECT_DOUBLE_EQ(doc.cropWidth(3), 612);
    EXPECT_DOUBLE_EQ(doc.cropHeight(3), 792);
    EXPECT_EQ(doc.rotation(3), 90);

    // A page number past the end gives a size of 0 and an empty layout instead of an error.
    EXPECT_EQ(doc.cropWidth(4), 0);
    EXPECT_TRUE(readTextLayout(doc, 4).columns.empty());
}

TEST_F(PdfEngineTest, KeepsLaterPagesOfOneDocument) {
    PdfBuilder pdf;
    for (const char* word : {"First", "Second", "Third"}) {
        pdf.beginPage();
        pdf.text(72, 700, word);
    }
    PdfDocument doc(save(pdf));
    // The layout is a temporary that dies at the end of the statement, so the returned pointer may
    // be compared with nullptr here but must not be kept.
    EXPECT_NE(lineStartingWith(readTextLayout(doc, 1), "First"), nullptr);
    EXPECT_NE(lineStartingWith(readTextLayout(doc, 2), "Second"), nullptr);
    EXPECT_NE(lineStartingWith(readTextLayout(doc, 3), "Third"), nullptr);
}

TEST_F(PdfEngineTest, RastersHaveThePageSizeAtTheResolution) {
    PdfBuilder pdf;
    pdf.beginPage(612, 792);
    pdf.beginPage(612, 792);
    pdf.setRotation(90);
    pdf.beginPage(700, 900);
    pdf.setCropBox(100, 50, 695.3, 891.9);
    pdf.beginPage(612, 792);
    pdf.setRotation(270);
    PdfDocument doc(save(pdf));
    PageRasterizer rasterizer;
    // Binds the rasterizer to the document; the page numbers given to render refer to it from here
    // on.
    rasterizer.beginDocument(doc);

    struct Case {
        int page;
        double dpi;
        int width, height;
    };
    // No resolution at all still gives an image of one pixel.
    const Case cases[] = {
        {1, 150, 1275, 1650}, {2, 150, 1650, 1275}, {3, 150, 1240, 1754}, {4, 72, 792, 612},
        {1, 0, 1, 1},         {2, -150, 1, 1},      {1, 1, 9, 11},
    };
    // One raster serves all cases, so render has to resize it in both directions and clear what
    // the last page left.
    Raster raster;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " at " << c.dpi);
        // The return value is the resolution really used. For a request of 0 or less it is a small
        // positive number, so that callers can still divide or scale by it.
        const double used = rasterizer.render(c.page, c.dpi, raster);
        if (c.dpi > 0)
            EXPECT_DOUBLE_EQ(used, c.dpi);
        else
            EXPECT_GT(used, 0);
        EXPECT_EQ(raster.width, c.width);
        EXPECT_EQ(raster.height, c.height);
        // Rows follow each other without padding.
        EXPECT_EQ(raster.rowSize, static_cast<std::size_t>(c.width) * 3);
        ASSERT_EQ(raster.pixels.size(), raster.rowSize * static_cast<std::size_t>(c.height));
        // Nothing drawn: white paper.
        EXPECT_EQ(darkPixels(raster, used, 0, 0, 1e6, 1e6), 0);
    }
    // Pages outside 1 to 4 return 0 and leave the raster alone, so its width is still 9 from the
    // last case above. Callers must check for 0 before using the pixels.
    EXPECT_EQ(rasterizer.render(5, 150, raster), 0);
    EXPECT_EQ(rasterizer.render(0, 150, raster), 0);
    EXPECT_EQ(raster.width, 9); // left as it was
}

TEST_F(PdfEngineTest, LeavesOnlyUprightTextOutOfTheRaster) {
    // Each word in a 36-point Helvetica, alone in a 200 x 150 point cell, so a cell's dark pixels are its
    // word's.
    struct Case {
        const char* name;
        TextStyle style;
        bool drawn;
    };
    // Text counts as upright when its matrix has no slant and positive scales, whatever its colour
    // or stretch. A mirrored word or a tilt of about half a degree is enough to have it drawn.
    // Invisible text is not drawn in any direction.
    const Case cases[] = {
        {"upright", {.size = 36}, false},
        {"upright red", {.size = 36, .red = 1}, false},
        {"stretched upright", {.size = 36, .a = 2, .d = 0.5}, false},
        {"quarter turn", {.size = 36, .a = 0, .b = 1, .c = -1, .d = 0}, true},
        {"upside down", {.size = 36, .a = -1, .d = -1}, true},
        {"mirrored", {.size = 36, .a = -1}, true},
        {"slightly turned", {.size = 36, .a = 0.99995, .b = 0.01, .c = -0.01, .d = 0.99995}, true},
        {"invisible turned", {.size = 36, .renderMode = 3, .a = 0, .b = 1, .c = -1, .d = 0}, false},
    };
    PdfBuilder pdf;
    pdf.beginPage(600, 600);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Three cells to a row, from the top. Case 4 is in column 1 of row 1, so its left edge is
        // 200 and its bottom edge 600 - 300 = 300 in page coordinates. The check below finds the
        // same cell from the top at 150.
        const double cellLeft = 200.0 * static_cast<double>(i % 3);
        const double cellBottom = 600 - 150.0 * static_cast<double>(i / 3 + 1);
        pdf.text(cellLeft + 80, cellBottom + 75, "HHH", cases[i].style);
    }
    PdfDocument doc(save(pdf));
    PageRasterizer rasterizer;
    rasterizer.beginDocument(doc);
    Raster raster;
    // At 72 dpi one pixel is one point, so the cells can be given in points.
    ASSERT_EQ(rasterizer.render(1, 72, raster), 72);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const double left = 200.0 * static_cast<double>(i % 3);
        const double top = 150.0 * static_cast<double>(i / 3);
        const int dark = darkPixels(raster, 72, left, top, left + 200, top + 150);
        if (cases[i].drawn)
            EXPECT_GT(dark, 100) << cases[i].name;
        else
            EXPECT_EQ(dark, 0) << cases[i].name;
    }
}

// Leaving out upright text must not drop its effect as a clip: otherwise the red fill would cover
// the whole rectangle or vanish.
TEST_F(PdfEngineTest, DrawsGraphicsAndKeepsTextClips) {
    PdfBuilder pdf;
    pdf.beginPage(400, 400);
    pdf.fillRect(0, 300, 100, 100, 0, 0, 1); // blue square in the top-left corner
    // Upright text as a clip only, then a red fill: red shows through the glyphs and nowhere else.
    pdf.raw("q BT /F0 100 Tf 7 Tr 50 50 Td (HH) Tj ET 1 0 0 rg 0 0 400 250 re f Q");
    // The name is looked up in the page's resources when the page is drawn, so it may be
    // registered after the raw content that uses it.
    pdf.text(0, 0, "", {}); // registers /F0 (Helvetica) on the page
    PdfDocument doc(save(pdf));
    PageRasterizer rasterizer;
    rasterizer.beginDocument(doc);
    Raster raster;
    ASSERT_EQ(rasterizer.render(1, 72, raster), 72);

    const Pixel blue = pixelAt(raster, 50, 50);
    EXPECT_LE(blue.red, 5);
    EXPECT_LE(blue.green, 5);
    EXPECT_GE(blue.blue, 250);
    // Inside the left stem of the first H (x 57..70 at 100 points) and outside the text.
    const Pixel stem = pixelAt(raster, 63, 320);
    EXPECT_GE(stem.red, 250);
    EXPECT_LE(stem.green, 5);
    // This point is 200 points above the bottom, within the red rectangle's height of 250, so it
    // stays white only because the clip holds.
    const Pixel outside = pixelAt(raster, 350, 200);
    EXPECT_GE(outside.green, 250);
    EXPECT_GE(outside.red, 250);
}

TEST_F(PdfEngineTest, FitsHugePagesIntoThePixelBudget) {
    PdfBuilder pdf;
    pdf.beginPage(14400, 14400);
    pdf.fillRect(0, 0, 7200, 14400, 0, 0, 0); // left half black
    PdfDocument doc(save(pdf));
    PageRasterizer rasterizer;
    rasterizer.beginDocument(doc);
    Raster raster;
    // At 600 dpi this page would be 120,000 pixels a side, 14.4 billion in all, so the resolution
    // has to be lowered.
    const double used = rasterizer.render(1, 600, raster);
    ASSERT_GT(used, 0);
    EXPECT_LT(used, 600);
    // The static function gives the same answer as rendering, so a caller can learn the resolution
    // without drawing the page.
    EXPECT_DOUBLE_EQ(used, PageRasterizer::fitResolution(14400, 14400, 600));
    // Widened before multiplying, so the product is not computed in int.
    const long long pixels = static_cast<long long>(raster.width) * raster.height;
    EXPECT_LE(pixels, PageRasterizer::kPixelBudget);
    // A result that was merely small would also keep to the budget; the lower bound of 99 percent
    // requires the budget to be used.
    EXPECT_GT(pixels, PageRasterizer::kPixelBudget * 99 / 100);
    EXPECT_EQ(raster.width, raster.height);
    // Samples in each half show that the drawing was scaled with the image, not cut off at its
    // edge.
    EXPECT_EQ(pixelAt(raster, raster.width / 4, raster.height / 2).red, 0);
    EXPECT_EQ(pixelAt(raster, raster.width * 3 / 4, raster.height / 2).red, 255);

    // A page that fits, here 5100 x 6600 pixels, keeps the requested resolution unchanged.
    EXPECT_DOUBLE_EQ(PageRasterizer::fitResolution(612, 792, 600), 600);
}

// Resolutions whose pixel sizes overflow any integer still fit the budget: the result's image is as
// large as the budget allows, never a single pixel.
TEST(PixelBudgetTest, FitsResolutionsBeyondAnyImage) {
    const double huge[] = {260'000'000.0, 2147483647.0, 1e18, 1e300, std::numeric_limits<double>::infinity()};
    struct Page {
        double width, height;
    };
    // The pages include a long narrow one, whose short side rounds coarsely, and one of 0.01
    // points. Even that is about 36,111 pixels a side at 260,000,000 dpi, so it too has to be
    // reduced to the budget.
    const Page pages[] = {{612, 792}, {14400, 14400}, {1, 1}, {14400, 3}, {0.01, 0.01}};
    for (const double dpi : huge)
        for (const Page& page : pages) {
            SCOPED_TRACE(testing::Message() << dpi << " dpi, " << page.width << " x " << page.height);
            const double fitted = PageRasterizer::fitResolution(page.width, page.height, dpi);
            ASSERT_TRUE(std::isfinite(fitted));
            ASSERT_GT(fitted, 0);
            // Repeats the rasterizer's rounding, with one pixel as the smallest side. It works in
            // double, so a wrong resolution shows as a huge number here instead of overflowing an
            // integer.
            auto side = [&](double points) { return std::max(std::floor(points * fitted / 72 + 0.5), 1.0); };
            const double pixels = side(page.width) * side(page.height);
            EXPECT_LE(pixels, static_cast<double>(PageRasterizer::kPixelBudget));
            EXPECT_GT(pixels, static_cast<double>(PageRasterizer::kPixelBudget) * 0.99);
        }
}

TEST_F(PdfEngineTest, CopyPermissionFollowsPasswordsAndFlags) {
    PdfBuilder pdf;
    // There is no beginPage call before this text, and the reads below expect it on page 1.
    pdf.text(72, 700, "Secret");
    const std::string plain = save(pdf, "plain.pdf");
    const std::string locked = dir.file("locked.pdf");
    const std::string open = dir.file("open.pdf");
    // qpdf has to be installed for this test. It takes the user password first, then the owner
    // password, and writes a copy whose flags forbid extraction; the second command allows it.
    const std::string lockCommand =
        "qpdf --encrypt USERPW OWNERPW 256 --extract=n -- '" + plain + "' '" + locked + "'";
    const std::string openCommand =
        "qpdf --encrypt USERPW OWNERPW 256 --extract=y -- '" + plain + "' '" + open + "'";
    ASSERT_EQ(std::system(lockCommand.c_str()), 0);
    ASSERT_EQ(std::system(openCommand.c_str()), 0);

    struct Case {
        std::string path;
        std::optional<std::string> owner, user;
        bool ok, permitted;
    };
    // The owner password overrides the extraction flag, whereas the user password is bound by it.
    // A wrong owner password does not prevent opening with the right user password. A document
    // that did not open reports no permission.
    const Case cases[] = {
        {plain, std::nullopt, std::nullopt, true, true}, {locked, std::nullopt, "USERPW", true, false},
        {locked, "OWNERPW", std::nullopt, true, true},   {locked, "wrong", "USERPW", true, false},
        {locked, "wrong", "wrong", false, false},        {locked, std::nullopt, std::nullopt, false, false},
        {open, std::nullopt, "USERPW", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " owner " + c.owner.value_or("-") + " user " + c.user.value_or("-"));
        PdfDocument doc(c.path, c.owner, c.user);
        EXPECT_EQ(doc.ok(), c.ok);
        EXPECT_EQ(doc.copyPermitted(), c.permitted);
        // The text can be read whenever the document opened, even where copying is not permitted.
        // The permission is only reported, so a caller that has to respect it must ask
        // copyPermitted itself.
        if (c.ok) {
            const PageLayout layout = readTextLayout(doc, 1);
            EXPECT_NE(lineStartingWith(layout, "Secret"), nullptr);
        }
    }
}

TEST(EngineConfigTest, RoutesEngineMessagesThroughTheErrorChannel) {
    TempDir dir;
    {
        // The block ends this configuration before the next one is created, so the messages of the
        // two can't mix.
        EngineConfig config;
        testing::internal::CaptureStderr();
        PdfDocument missing(dir.file("missing.pdf"));
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(missing.ok());
        // rfind with position 0 tests whether the text starts with the prefix.
        EXPECT_EQ(printed.rfind("I/O Error: ", 0), 0u) << printed;
        EXPECT_NE(printed.find("missing.pdf"), std::string::npos) << printed;
    }
    {
        EngineConfig config(std::string(), true);
        testing::internal::CaptureStderr();
        PdfDocument missing(dir.file("missing.pdf"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST(EngineConfigTest, ReadsTheAntialiasSwitches) {
    TempDir dir;
    struct Case {
        const char* text;
        bool antialias, vectorAntialias;
        bool complains;
    };
    // Both switches are on by default. Leading blanks, repeated blanks and trailing comments are
    // accepted, and the fontFile line passes without complaint. A bad value is reported and leaves
    // its switch at the default.
    const Case cases[] = {
        {"", true, true, false},
        {"antialias no\nvectorAntialias no\n", false, false, false},
        {"# comment\n  vectorAntialias   no  # trailing\nfontFile Foo /x.pfb\n", true, false, false},
        {"antialias maybe\n", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The temporary stream closes at the end of the statement, so the file is complete when
        // the configuration reads it. Each round overwrites the last.
        std::ofstream(dir.file("rc")) << c.text;
        // Capture has to start before the constructor, because the file is read and complained
        // about there.
        testing::internal::CaptureStderr();
        EngineConfig config(dir.file("rc"));
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(config.settings().antialias, c.antialias);
        EXPECT_EQ(config.settings().vectorAntialias, c.vectorAntialias);
        // The newest configuration is also the one the rest of the engine sees through current().
        EXPECT_EQ(EngineConfig::current().vectorAntialias, c.vectorAntialias);
        EXPECT_EQ(printed.find("Config Error: Bad 'antialias' config file command") == 0, c.complains)
            << printed;
    }
    // A megabyte is the most a configuration file holds: its last line still counts.
    const std::string lastLine = "antialias no\n";
    // 1,048,562 '#' characters, a newline and the 13 bytes of the last line make exactly
    // 1,048,576. The filler is a comment, so it has no effect of its own.
    std::ofstream(dir.file("rc")) << std::string((1 << 20) - lastLine.size() - 1, '#') << "\n" << lastLine;
    ASSERT_EQ(std::filesystem::file_size(dir.file("rc")), 1u << 20);
    {
        testing::internal::CaptureStderr();
        EngineConfig config(dir.file("rc"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(config.settings().antialias);
    }
    testing::internal::CaptureStderr();
    // A file that can't be opened is reported, but the constructor still finishes.
    EngineConfig missing(dir.file("no-such-rc"));
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Config Error: Couldn't open config file", 0), 0u);
}

TEST(EngineConfigTest, VectorAntialiasSwitchReachesTheRasterizer) {
    TempDir dir;
    PdfBuilder pdf;
    pdf.beginPage(100, 100);
    pdf.raw("0 0 0 rg 10 10 m 90 30 l 30 90 l f"); // a triangle with slanted edges
    ASSERT_TRUE(pdf.save(dir.file("edge.pdf")));
    // The same page is drawn with the switch on and off, so a difference can only come from the
    // configuration, which is created before the document and the rasterizer in each round.
    for (bool smooth : {true, false}) {
        SCOPED_TRACE(smooth);
        std::ofstream(dir.file("rc")) << "vectorAntialias " << (smooth ? "yes" : "no") << "\n";
        EngineConfig config(dir.file("rc"), true);
        PdfDocument doc(dir.file("edge.pdf"));
        PageRasterizer rasterizer;
        rasterizer.beginDocument(doc);
        Raster raster;
        ASSERT_EQ(rasterizer.render(1, 72, raster), 72);
        // Counts components that are neither 0 nor 255. The shape is pure black on white, so such
        // values can only come from smoothed edges.
        int partial = 0;
        for (unsigned char value : raster.pixels)
            partial += value != 0 && value != 255;
        if (smooth)
            EXPECT_GT(partial, 0);
        else
            EXPECT_EQ(partial, 0);
    }
}
