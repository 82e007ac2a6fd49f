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

struct LayoutWord {
    std::vector<std::uint32_t> chars; // Unicode values, in reading order
    int font = 0;                     // index into PageLayout::fonts
    double fontSize = 0;
    double red = 0, green = 0, blue = 0; // each 0..1
    bool invisible = false;              // drawn in the invisible rendering mode
    bool spaceAfter = false;
    double baseline = 0; // bottom edge + descent of its font * font size (rotation 0)
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0; // bounding box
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
};
