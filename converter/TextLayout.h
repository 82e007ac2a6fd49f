#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The text layout of one page, as the page writer reads it. The engine adapter fills it from the PDF
// engine; tests build it by hand. All coordinates are page points (72 per inch) measured from the
// top-left corner of the page's crop box, y growing downward.

// One entry of a page's font list. Words refer to entries by their position in the list, so two
// words share a font exactly when they carry the same index.
struct FontInfo {
    std::optional<std::string> name; // the PDF font name as stored (subset tag included), or absent
    int flags = 0;                   // font descriptor flags
    double mWidth = 0;  // advance of the glyph "m" in em units; 0 for composite fonts or no such glyph
    double descent = 0; // negative fraction of the em; below -0.5 already replaced by -0.25
};

// A glyph as the PDF draws it, to tell it among the page's drawing operations: its font's object
// number and generation, its character code, where it is drawn in the user space of its content,
// and where that lies on the page in sixteenths of a point from the top-left corner (content drawn
// twice, such as a form, has the same user space position each time).
struct ShownGlyph {
    int fontNum = 0, fontGen = 0;
    std::uint32_t code = 0;
    double x = 0, y = 0;
    long long pageX = 0, pageY = 0;
    auto operator<=>(const ShownGlyph&) const = default;
};

struct LayoutWord {
    std::vector<std::uint32_t> chars; // Unicode values, in reading order
    int font = 0;                     // index into PageLayout::fonts
    double fontSize = 0;
    double red = 0, green = 0, blue = 0; // each 0..1
    bool invisible = false;              // drawn in the invisible rendering mode
    bool spaceAfter = false;
    double baseline = 0; // bottom edge + descent of its font * font size (rotation 0)
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0; // bounding box
    // With web fonts (see readTextLayout): the web font, an index into PageLayout::webFonts, that shows
    // every glyph of the word, and those glyphs; -1 and none when the page image shows the word.
    int webFont = -1;
    std::vector<ShownGlyph> glyphs;
    double webWidth = 0; // the advances of its glyphs in the web font at its size: where it has no
                         // kerning or spacing of its own, its width
};

struct LayoutLine {
    int rotation = 0; // 0 horizontal left to right; 1, 2, 3: a quarter, half, three quarters turn clockwise
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0; // left, top, right, bottom edges
    double fontSize = 0;                           // the largest font size of its words
    double baseline = 0; // the baseline most of its main-size text stands on (see readTextLayout)
    std::vector<LayoutWord> words;
};

struct LayoutParagraph {
    std::vector<LayoutLine> lines;
};

struct LayoutColumn {
    std::vector<LayoutParagraph> paragraphs;
};

struct PageLayout {
    std::vector<FontInfo> fonts;
    std::vector<LayoutColumn> columns;
    // With web fonts: the file names of the web fonts the page's words are shown in, and every glyph
    // they show, sorted (the page image leaves these out).
    std::vector<std::string> webFonts;
    std::vector<ShownGlyph> shownGlyphs;
};

class PdfDocument;
class WebFontCatalog;

// The text layout of page `page` (1-based), rendered at 72 dpi with the page's own rotation, in
// reading order with the engine's HTML extras on; then the page's link annotations are passed to
// the text device. Coordinates are points from the crop box's top-left corner, y down. Fonts are
// listed in order of first use. A word's glyphs share one font, size, colour, invisibility and
// baseline: where one of these changes between two glyphs the word ends and the next begins, with
// no space between them unless the glyphs stand apart as words do. Accents are the exception: a
// spacing accent (circumflex, tilde, acute, ...) that the engine finds over a letter or digit, drawn
// just before or after it in the same colour, becomes that letter's combining mark in the letter's
// word, font and size, though drawn in another font or size or off the letter's baseline.
// Baselines: a word's is the baseline its glyphs stand on, and its bottom edge lies its font's
// descent (as the font list gives it) times its size below; a line's font size is its largest
// word's. A line's baseline is the one its text stands on: among the words of its main size (the
// size of most of its characters; of two sizes with as many, the larger) the baseline of most of
// their characters, words less than half a point off it counting as on it (of two baselines with as
// many, the earlier word's). Lowered and raised pieces (subscripts, exponents, the lowered E of the
// TeX logo) and fonts of different descents do not move it; for rotations 1 to 3 the baselines are
// measured across the writing direction as well. A page number out of range gives an empty layout.
//
// With `webFonts`, a word is shown in a web font of the document's catalog when every one of its
// glyphs can be: drawn upright, filled (render mode 0) with an opaque colour that is not a pattern,
// in the normal blend mode, outside replacement text, as one character that is no space, in a font
// with an embedded program the catalog takes, by a code that has a glyph there and stands for that
// character; and all of them in the same web font, on a line without right-to-left letters.
PageLayout readTextLayout(PdfDocument& document, int page, WebFontCatalog* webFonts = nullptr);

// The engine gives the words of a line, and the characters of a word, from left to right along the
// writing direction, which is backwards for right-to-left scripts (Hebrew, Arabic, ...).
// putLineInReadingOrder puts a line that holds right-to-left letters into reading order: in a line
// read from right to left (`rightToLeft`) the words and characters turn round except runs of
// left-to-right words and numbers; in a line read from left to right only its right-to-left runs
// turn, numbers in them excepted. Combining marks stay after their letter, spaces between the
// words they were between, and each piece of a word keeps the word's style. A line read from right
// to left begins with U+202B RIGHT-TO-LEFT EMBEDDING and ends with U+202C POP DIRECTIONAL
// FORMATTING, so that it is also shown from right to left. A line without right-to-left letters
// stays as it is. readTextLayout does this for every line, a paragraph reading from right to left
// when strongDirectionBalance, summed over its lines, is positive.
void putLineInReadingOrder(LayoutLine& line, bool rightToLeft);

// The right-to-left letters of the line less its left-to-right letters.
int strongDirectionBalance(const LayoutLine& line);
