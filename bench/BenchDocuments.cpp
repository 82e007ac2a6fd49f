/*
 * Builds synthetic PDF files from a seeded generator, so the same document name and page count
 * give the same pages on each run. writeBenchDocument picks a page builder by name, and the
 * builder calls block functions for paragraphs, charts, tables, pictures and formulas, which send
 * text and raw PDF operators to one PdfBuilder. Blocks that flow down a page take the current y
 * and return a lower one for the next block, which is what ends the page loops. One generator runs
 * through the whole document, so an added or removed draw changes everything built after it.
 */
#include "BenchDocuments.h"

#include "PdfBuilder.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Each word must begin with a lower-case ASCII letter, because wordsLine makes capitals by
// arithmetic on the first character. The longest words have 10 letters, which sets how far a line
// can run past its target. Adding, removing or reordering words changes the content of the built
// files.
const char* const kWords[] = {
    "the",       "of",        "and",       "to",       "in",       "for",        "is",         "on",
    "that",      "by",        "this",      "with",     "from",     "are",        "as",         "at",
    "system",    "page",      "report",    "quarter",  "results",  "operations", "growth",     "network",
    "capacity",  "measured",  "within",    "overall",  "process",  "review",     "budget",     "account",
    "document",  "section",   "analysis",  "between",  "regional", "service",    "delivery",   "customer",
    "quality",   "standard",  "average",   "increase", "decrease", "forecast",   "inventory",  "supply",
    "chain",     "warehouse", "shipment",  "policy",   "revenue",  "expense",    "margin",     "portfolio",
    "objective", "strategy",  "committee", "approved", "proposal", "schedule",   "milestone",  "project",
    "team",      "member",    "training",  "safety",   "audit",    "compliance", "evaluation", "framework",
    "estimate",  "variance",  "rate",      "figure",   "table",    "appendix",   "summary",    "detail",
    "first",     "second",    "third",     "annual",   "monthly",  "weekly",     "daily",      "total",
    "net",       "gross",     "per",       "unit",     "cost",     "price",      "volume",     "share",
    "market",    "segment",   "product",   "line",     "north",    "south",      "east",       "west",
    "central",   "office",    "field",     "staff",    "which",    "were",       "has",        "have",
    "been",      "will",      "should",    "could",    "their",    "these",      "those",      "each",
    "under",     "over",      "after",     "before",   "during",   "while",      "where",      "when",
};
constexpr std::uint32_t kWordCount = sizeof kWords / sizeof kWords[0];

// A small deterministic generator, so every run builds the same files.
class Random {
  public:
    // Unsigned arithmetic wraps at 32 bits, which is well defined. The + 1 keeps seed 0 from
    // starting at state 0.
    explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    // A linear congruential step modulo 2 to the 32nd. With an odd increment and a multiplier that
    // leaves 1 when divided by 4, it visits every 32-bit state before repeating.
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after very few steps, so they are dropped;
        // the result has 24 bits.
        return state_ >> 8;
    }
    // Both ends are included: between(4, 9) takes next() % 6, giving 0 to 5, and adds 4. high must
    // not be below low; high = low - 1 would divide by zero.
    int between(int low, int high) {
        return low + static_cast<int>(next() % static_cast<std::uint32_t>(high - low + 1));
    }
    // Runs from 0 to 0.9999 in steps of 0.0001 and never reaches 1, so a scaled value stays just
    // below its upper limit.
    double unit() { return static_cast<double>(next() % 10000) / 10000.0; }
    const char* word() { return kWords[next() % kWordCount]; }

  private:
    std::uint32_t state_;
};

// A line of words that fits about `characters` characters; a capital first letter when `sentence`.
std::string wordsLine(Random& random, int characters, bool sentence) {
    std::string line;
    // Words are added until the line is within 10 characters of the target. The last one can add a
    // space, 10 letters, a comma and a full stop, so a target of 90 gives at most 79 + 13 = 92
    // characters. A target of 10 or less gives an empty line and draws nothing from the generator.
    while (static_cast<int>(line.size()) < characters - 10) {
        if (!line.empty()) line += ' ';
        std::string word = random.word();
        // Must run before the word is appended, since an empty line is how the first word is
        // recognised.
        if (line.empty() && sentence) word[0] = static_cast<char>(word[0] - 'a' + 'A');
        line += word;
        if (random.between(0, 14) == 0) line += ',';
        if (random.between(0, 22) == 0) line += '.';
    }
    return line;
}

// Formats a coordinate or colour for a content stream. PDF numbers may not use exponent notation,
// which %.2f never produces; two decimals round to a hundredth of a point.
std::string num(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// Approximate advance of `characters` glyphs of a proportional font at `size`.
double advance(std::size_t characters, double size, bool monospaced = false) {
    // An estimate from the character count alone, not from font metrics: 10 characters at size 10
    // come to 48 points. bodyLine and formula use it to place the next run, and scannedPage to
    // size its marks.
    return static_cast<double>(characters) * size * (monospaced ? 0.6 : 0.48);
}

struct Frame {
    double left, right, top, bottom; // text area in PDF points, y up
};

// One body line, sometimes with an italic or bold phrase inside it.
void bodyLine(PdfBuilder& pdf, Random& random, double x, double y, double width, double size, bool sentence) {
    // The inverse of advance: a 468 point line at size 10.5 has room for 468 / 5.04, so 92
    // characters.
    const int characters = static_cast<int>(width / (size * 0.48));
    const std::string regularFont = "Times-Roman";
    // Five lines in six are one plain run; the sixth is split into three runs with a font change,
    // and its last run is also tinted.
    if (random.between(0, 5) != 0) {
        pdf.text(x, y, wordsLine(random, characters, sentence), {.font = regularFont, .size = size});
        return;
    }
    const std::string head = wordsLine(random, characters / 2, sentence);
    const std::string phrase = std::string(random.word()) + " " + random.word();
    // The phrase's length is taken from the second half, so the whole line keeps roughly its
    // target length. If 10 characters or fewer are left, the tail is empty.
    const std::string tail = wordsLine(random, characters / 2 - static_cast<int>(phrase.size()), false);
    pdf.text(x, y, head + " ", {.font = regularFont, .size = size});
    // The + 1 counts the space drawn after the head, so the phrase starts behind it.
    double at = x + advance(head.size() + 1, size);
    const bool bold = random.between(0, 1) == 0;
    pdf.text(at, y, phrase + " ", {.font = bold ? "Times-Bold" : "Times-Italic", .size = size});
    at += advance(phrase.size() + 1, size);
    pdf.text(at, y, tail, {.font = regularFont, .size = size, .red = 0.1, .green = 0.1, .blue = 0.3});
}

// A paragraph of `lines` lines from `y` down; returns the y below it.
double paragraph(PdfBuilder& pdf, Random& random, const Frame& frame, double y, int lines, double size) {
    const double leading = size * 1.25;
    // The first line is indented by one and a half times the font size, and the last is made 120
    // points shorter. Lines stop at the bottom of the frame, so a long paragraph near the foot is
    // cut short instead of running off the page.
    for (int i = 0; i < lines && y > frame.bottom; ++i, y -= leading)
        bodyLine(pdf, random, frame.left + (i == 0 ? size * 1.5 : 0), y,
                 frame.right - frame.left - (i == 0 ? size * 1.5 : 0) - (i == lines - 1 ? 120 : 0), size,
                 i == 0);
    // The loop has already stepped below the last line, so this adds only the gap between
    // paragraphs. Five lines at size 10.5 use 5 * 13.125 + 6.3 = 71.925 points. Even when no line
    // fits, y still falls, so a caller's loop makes progress.
    return y - size * 0.6;
}

// Draws one numbered title line and returns the y for the next block, 1.8 times the font size
// lower. It does not look at the frame's bottom; the callers check the remaining height first.
double heading(PdfBuilder& pdf, Random& random, const Frame& frame, double y, int number, double size) {
    const std::string title = std::to_string(number) + ". " + wordsLine(random, 34, true);
    pdf.text(frame.left, y, title,
             {.font = "Helvetica-Bold", .size = size, .red = 0.05, .green = 0.2, .blue = 0.45});
    return y - size * 1.8;
}

// A bar chart with axes, grid, value labels and a label turned a quarter turn.
double barChart(PdfBuilder& pdf, Random& random, const Frame& frame, double y, double height) {
    const double left = frame.left + 30, right = frame.right - 10, bottom = y - height;
    std::string ops = "q 0.85 0.85 0.85 RG 0.4 w\n";
    for (int i = 1; i <= 4; ++i) {
        // Dividing by 4.5 keeps the top grid line below the top of the chart: at a height of 150
        // the four lines lie 33.3, 66.7, 100 and 133.3 above the base.
        const double gy = bottom + height * i / 4.5;
        ops += num(left) + " " + num(gy) + " m " + num(right) + " " + num(gy) + " l S\n";
    }
    // The axes are one path, down the left side and then along the base. The closing Q restores
    // the colours and line width saved by the q that opened the string.
    ops += "0 0 0 RG 0.8 w " + num(left) + " " + num(y) + " m " + num(left) + " " + num(bottom) + " l " +
           num(right) + " " + num(bottom) + " l S Q\n";
    pdf.raw(ops);
    const int bars = random.between(6, 12);
    const double slot = (right - left) / bars;
    for (int i = 0; i < bars; ++i) {
        // Values run from 0.15 to just under 0.95, and the bar takes 0.9 of that, so at a height
        // of 150 the tallest bar is about 128 points and its label still fits under the chart's
        // top.
        const double value = 0.15 + 0.8 * random.unit();
        const double shade = 0.3 + 0.5 * (i % 3) / 2.0;
        // Each bar fills the middle 70 percent of its slot, with 15 percent free on either side.
        // The green part cycles through 0.3, 0.55 and 0.8.
        pdf.fillRect(left + slot * i + slot * 0.15, bottom, slot * 0.7, height * 0.9 * value, 0.15, shade,
                     0.75);
        pdf.text(left + slot * i + slot * 0.2, bottom - 9, random.word(), {.font = "Helvetica", .size = 6.5});
        // The printed number is a separate draw and has no relation to the bar's height.
        pdf.text(left + slot * i + slot * 0.3, bottom + height * 0.9 * value + 2,
                 std::to_string(random.between(10, 99)), {.font = "Helvetica", .size = 6});
    }
    // The matrix 0 1 -1 0 turns the text a quarter turn counter-clockwise, so it reads upwards
    // beside the axis.
    pdf.text(frame.left + 10, bottom + height * 0.3, "Volume per unit",
             {.font = "Helvetica-Oblique", .size = 7, .a = 0, .b = 1, .c = -1, .d = 0});
    pdf.text(left, bottom - 22, "Figure: " + wordsLine(random, 60, true),
             {.font = "Times-Italic", .size = 9});
    // Leaves 14 points under the caption. With the 6 points reportPage puts above it, a chart of
    // height 150 uses 192 points, which is why the caller asks for more than 200.
    return bottom - 36;
}

// A line graph of two smooth curves with markers.
double lineGraph(PdfBuilder& pdf, Random& random, const Frame& frame, double y, double height) {
    const double left = frame.left + 20, right = frame.right - 20, bottom = y - height;
    std::string ops = "q 0 0 0 RG 0.6 w " + num(left) + " " + num(bottom) + " " + num(right - left) + " " +
                      num(height) + " re S\n";
    const char* colours[] = {"0.8 0.2 0.1", "0.1 0.5 0.2"};
    for (const char* colour : colours) {
        // Each curve starts in the lower 80 percent of the box; the points that follow lie between
        // 10 and 90 percent of its height, so the curves stay inside the frame.
        ops += std::string(colour) + " RG 1.2 w " + num(left) + " " +
               num(bottom + height * random.unit() * 0.8) + " m\n";
        const int segments = 8;
        for (int i = 1; i <= segments; ++i) {
            // The two control points lie about one third and two thirds of the way along the
            // segment, so x rises steadily and the curve never doubles back.
            const double x0 = left + (right - left) * (i - 0.66) / segments;
            const double x1 = left + (right - left) * (i - 0.33) / segments;
            const double x2 = left + (right - left) * i / segments;
            ops += num(x0) + " " + num(bottom + height * (0.1 + 0.8 * random.unit())) + " " + num(x1) + " " +
                   num(bottom + height * (0.1 + 0.8 * random.unit())) + " " + num(x2) + " " +
                   num(bottom + height * (0.1 + 0.8 * random.unit())) + " c\n";
        }
        ops += "S\n";
    }
    ops += "Q\n";
    pdf.raw(ops);
    pdf.text(left, bottom - 14, "Figure: " + wordsLine(random, 50, true),
             {.font = "Times-Italic", .size = 9});
    // The graph, its caption and the 6 points above it use 120 + 28 + 6 = 154 points, within the
    // 160 that reportPage requires.
    return bottom - 28;
}

// A ruled table with a shaded header and alternate rows.
double table(PdfBuilder& pdf, Random& random, const Frame& frame, double y, int rows, int columns,
             double size) {
    // A row is 1.8 times the font size high, and text sits 0.55 of the size above the row's lower
    // edge. The fills come first, then the text, and the rules last, so no fill hides a rule.
    const double rowHeight = size * 1.8;
    const double width = frame.right - frame.left;
    const double columnWidth = width / columns;
    pdf.fillRect(frame.left, y - rowHeight, width, rowHeight, 0.2, 0.3, 0.5);
    for (int c = 0; c < columns; ++c)
        pdf.text(frame.left + c * columnWidth + 4, y - rowHeight + size * 0.55, random.word(),
                 {.font = "Helvetica-Bold", .size = size, .red = 1, .green = 1, .blue = 1});
    for (int r = 1; r <= rows; ++r) {
        // Row 0 is the header, so data row r starts r row heights below the top; row 1 begins
        // right under the header.
        const double rowTop = y - rowHeight * r;
        if (r % 2 == 0) pdf.fillRect(frame.left, rowTop - rowHeight, width, rowHeight, 0.92, 0.94, 0.97);
        for (int c = 0; c < columns; ++c) {
            // The first column holds two words and the others a number. Its decimals are drawn
            // from 10 to 99, so there are two digits without padding.
            const std::string cell = c == 0 ? std::string(random.word()) + " " + random.word()
                                            : std::to_string(random.between(100, 99999)) + "." +
                                                  std::to_string(random.between(10, 99));
            pdf.text(frame.left + c * columnWidth + 4, rowTop - rowHeight + size * 0.55, cell,
                     {.font = c == 0 ? "Helvetica" : "Courier", .size = size});
        }
    }
    const double bottom = y - rowHeight * (rows + 1);
    std::string ops = "q 0.5 0.5 0.5 RG 0.3 w\n";
    // The header and the data rows need rows + 2 horizontal rules, counting both outer edges, and
    // the columns need columns + 1 vertical ones.
    for (int r = 0; r <= rows + 1; ++r)
        ops += num(frame.left) + " " + num(y - rowHeight * r) + " m " + num(frame.right) + " " +
               num(y - rowHeight * r) + " l S\n";
    for (int c = 0; c <= columns; ++c)
        ops += num(frame.left + c * columnWidth) + " " + num(y) + " m " + num(frame.left + c * columnWidth) +
               " " + num(bottom) + " l S\n";
    pdf.raw(ops + "Q\n");
    // The table does not check the frame, so callers reserve the height. In reportPage the largest
    // case is 9 rows at size 8.8: 10 * 15.84 + 17.6 = 176 points, under the 180 it asks for.
    return bottom - size * 2;
}

// A code listing in a grey box.
double codeBlock(PdfBuilder& pdf, Random& random, const Frame& frame, double y, int lines, double size) {
    const double leading = size * 1.2;
    // The box is painted before the text so that it lies behind it. It reaches from 2 points above
    // y to 4 points below the last baseline.
    pdf.fillRect(frame.left, y - leading * lines - 4, frame.right - frame.left, leading * lines + 6, 0.95,
                 0.95, 0.93);
    for (int i = 0; i < lines; ++i) {
        // Every third line starts at the margin and the others are indented by four spaces, which
        // puts runs of leading spaces into the text.
        const std::string code = std::string(i % 3 == 0 ? "" : "    ") + random.word() + "_" + random.word() +
                                 "(" + random.word() + ", " + std::to_string(random.between(0, 4096)) + ");";
        pdf.text(frame.left + 4, y - leading * (i + 1), code,
                 {.font = "Courier", .size = size, .red = 0.1, .green = 0.1, .blue = 0.1});
    }
    return y - leading * lines - size * 2;
}

// Draws the header line, its rule and the page number at fixed distances from the page edges. They
// lie outside the frames used by the page builders, so body text does not run into them.
void runningHead(PdfBuilder& pdf, Random& random, double width, double height, int page) {
    pdf.text(54, height - 36, "Operations Review: " + wordsLine(random, 40, true),
             {.font = "Helvetica", .size = 8, .red = 0.4, .green = 0.4, .blue = 0.4});
    pdf.raw("q 0.6 0.6 0.6 RG 0.5 w 54 " + num(height - 42) + " m " + num(width - 54) + " " +
            num(height - 42) + " l S Q");
    pdf.text(width / 2 - 8, 30, "- " + std::to_string(page) + " -", {.font = "Helvetica", .size = 8});
}

// One column of report text with a figure or a table now and then.
void reportPage(PdfBuilder& pdf, Random& random, double width, double height, int page, double size) {
    runningHead(pdf, random, width, height, page);
    const Frame frame{72, width - 72, height - 64, 60};
    double y = frame.top;
    int block = 0;
    while (y > frame.bottom + 40) {
        // Starting the cycle at the page number gives neighbouring pages a different order of
        // blocks. Page 1 runs through kinds 1, 2, 3, 4, 5, 6, 0: text, text, chart, text, table,
        // text, heading.
        const int kind = (page + block++) % 7;
        if (kind == 0)
            y = heading(pdf, random, frame, y, page + block, size * 1.35);
        else if (kind == 3 && y > frame.bottom + 200)
            y = barChart(pdf, random, frame, y - 6, 150);
        else if (kind == 5 && y > frame.bottom + 180)
            y = table(pdf, random, frame, y, random.between(6, 9), 5, size * 0.8);
        else if (kind == 6 && y > frame.bottom + 160 && page % 2 == 0)
            y = lineGraph(pdf, random, frame, y - 6, 120);
        else
            y = paragraph(pdf, random, frame, y, random.between(5, 11), size);
    }
}

// Two columns of small text with code blocks and small tables.
void manualPage(PdfBuilder& pdf, Random& random, double width, double height, int page) {
    runningHead(pdf, random, width, height, page);
    const double gutter = 18;
    // The 108 is the two side margins of 54. On a page 595.28 wide each column is 234.64, and the
    // second one runs from 306.64 to 541.28, which leaves 54 on the right.
    const double columnWidth = (width - 108 - gutter) / 2;
    for (int column = 0; column < 2; ++column) {
        const double left = 54 + column * (columnWidth + gutter);
        const Frame frame{left, left + columnWidth, height - 60, 56};
        double y = frame.top;
        // Starting from the column number shifts the cycle by one, so the two columns do not show
        // the same blocks side by side.
        int block = column;
        while (y > frame.bottom + 30) {
            const int kind = (page + block++) % 6;
            if (kind == 0)
                y = heading(pdf, random, frame, y, page * 2 + block, 10);
            else if (kind == 2 && y > frame.bottom + 90)
                y = codeBlock(pdf, random, frame, y, random.between(4, 8), 7);
            else if (kind == 4 && y > frame.bottom + 120)
                y = table(pdf, random, frame, y, random.between(4, 6), 3, 6.5);
            else
                y = paragraph(pdf, random, frame, y, random.between(6, 14), 8.5);
        }
    }
}

void mixedPage(PdfBuilder& pdf, Random& random, int page) {
    // The page number picks one of eight page forms, so a document of 24 pages has each form three
    // times. Each case begins its own page, and the size given to the page builder must match it.
    switch (page % 8) {
    case 0:
        pdf.beginPage(612, 792);
        reportPage(pdf, random, 612, 792, page, 10.5);
        break;
    case 1:
        pdf.beginPage(595.28, 841.89);
        manualPage(pdf, random, 595.28, 841.89, page);
        break;
    case 2:
        pdf.beginPage(419.53, 595.28);
        reportPage(pdf, random, 419.53, 595.28, page, 9);
        break;
    case 3:
        pdf.beginPage(792, 612);
        reportPage(pdf, random, 792, 612, page, 10);
        break;
    case 4:
        pdf.beginPage(612, 792);
        // The content is laid out for the upright 612 by 792 page; the rotation only changes how a
        // viewer shows it.
        pdf.setRotation(90);
        reportPage(pdf, random, 612, 792, page, 10.5);
        break;
    case 5:
        pdf.beginPage(612, 792);
        // The crop box leaves out 36 points on each side, but the content is laid out for the full
        // page. The body text lies inside the box, while the page number, at y = 30, falls outside
        // it.
        pdf.setCropBox(36, 36, 576, 756);
        reportPage(pdf, random, 612, 792, page, 10.5);
        break;
    case 6:
        // Nothing is drawn and nothing is taken from the generator, so the next page goes on from
        // the same state.
        pdf.beginPage(612, 792); // an empty page
        break;
    default:
        pdf.beginPage(595.28, 841.89);
        reportPage(pdf, random, 595.28, 841.89, page, 11);
        break;
    }
}

// ---------------------------------------------------------------- drawings, images, formulas

// A Flate-compressed image of `width` x `height` pixels whose samples `sample(x, y, channel)` gives.
template <typename Sample> PdfImage makeImage(int width, int height, int components, Sample sample) {
    std::string pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                           static_cast<std::size_t>(components),
                       '\0');
    std::size_t at = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                pixels[at++] = static_cast<char>(std::clamp(sample(x, y, c), 0, 255));
    // compressBound gives the largest size the compressed data can have. packed goes into
    // compress2 as the room available and comes back as the size used, to which the buffer is then
    // cut.
    uLongf packed = compressBound(static_cast<uLong>(pixels.size()));
    std::string data(packed, '\0');
    compress2(reinterpret_cast<Bytef*>(data.data()), &packed, reinterpret_cast<const Bytef*>(pixels.data()),
              static_cast<uLong>(pixels.size()), Z_DEFAULT_COMPRESSION);
    data.resize(packed);
    return {width, height, components, "FlateDecode", data};
}

// A photograph-like RGB image: soft colour fields with shading, edges and sensor noise.
PdfImage photo(Random& random, int width, int height) {
    const double cx = random.unit(), cy = random.unit();
    const double hue[3] = {0.3 + 0.7 * random.unit(), 0.3 + 0.7 * random.unit(), 0.3 + 0.7 * random.unit()};
    // The pixels use a generator of their own, seeded by one draw. A photo thus takes six draws
    // from the document's generator whatever its size, so changing the resolution does not alter
    // the later pages.
    Random noise(random.next());
    return makeImage(width, height, 3, [&](int x, int y, int c) {
        const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
        const double distance = std::hypot(u - cx, v - cy);
        // Brightness falls from the full hue at the centre to 35 percent of it far away. The
        // shading then scales it by 0.6 to 1, with c shifting the wave a little for each channel.
        double value = 255 * hue[c] * (0.35 + 0.65 * std::exp(-3 * distance * distance));
        value *= 0.8 + 0.2 * std::sin(u * 17 + v * 5 + c);    // shading
        if (v > 0.62 + 0.08 * std::sin(u * 9)) value *= 0.55; // a horizon
        // Adds noise from -6 to 6, which keeps smooth areas from compressing to almost nothing.
        return static_cast<int>(value) + static_cast<int>(noise.next() % 13) - 6;
    });
}

// A scanned page in grey at `dpi`: off-white paper with noise, a little skew and dark text lines
// where `lines` says (top y of each line in points, from the top, and its length in points).
PdfImage scan(Random& random, double widthPt, double heightPt, int dpi,
              const std::vector<std::pair<double, double>>& lines, double lineHeight) {
    // A page of 612 by 792 points at 200 dpi becomes 1700 by 2200 pixels.
    const int width = static_cast<int>(widthPt * dpi / 72), height = static_cast<int>(heightPt * dpi / 72);
    const double scale = dpi / 72.0;
    std::vector<unsigned char> ink(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (const auto& [top, length] : lines) {
        // Marks cover 70 percent of the line height, which leaves white between the lines. With a
        // line height of 15 at 200 dpi, a line at top 84 fills rows 233 to 261.
        const int y0 = static_cast<int>(top * scale), y1 = static_cast<int>((top + lineHeight * 0.7) * scale);
        // Starts at the 72 point margin where scannedPage also places its invisible text; the two
        // must change together.
        int x = static_cast<int>(72 * scale);
        const int end = static_cast<int>((72 + length) * scale);
        while (x < end) {
            const int glyph = random.between(4, 9);
            // The limits keep each write inside the ink mask even when a line would run past the
            // page edge.
            for (int gx = x; gx < std::min(x + glyph, width); ++gx)
                for (int gy = std::max(y0, 0); gy < std::min(y1, height); ++gy)
                    if ((gx * 7 + gy * 3 + glyph) % 5 != 0)
                        ink[static_cast<std::size_t>(gy) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(gx)] = 1;
            // Glyphs are 2 to 3 pixels apart, and about one gap in seven is 8 pixels wider, like a
            // space between words.
            x += glyph + random.between(2, 3) + (random.between(0, 6) == 0 ? 8 : 0);
        }
    }
    Random noise(random.next());
    return makeImage(width, height, 1, [&](int x, int y, int) {
        // The paper value is drawn for each pixel, inked or not, and an inked pixel takes a second
        // draw. Paper lies between 229 and 243 and ink between 40 and 79, so the two never
        // overlap.
        const int paper = 236 + static_cast<int>(noise.next() % 15) - 7;
        return ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)]
                   ? 40 + static_cast<int>(noise.next() % 40)
                   : paper;
    });
}

// A page of a scanned document: the page image with its recognised words as invisible text on top.
void scannedPage(PdfBuilder& pdf, Random& random, int page) {
    pdf.beginPage(612, 792);
    std::vector<std::pair<double, double>> lines;
    std::vector<std::string> texts;
    // The first line moves with the page number, to 80, 84 or 88 points from the top, so the pages
    // do not line up exactly. lines and texts grow together and are matched by index below.
    for (double top = 80 + (page % 3) * 4; top < 720; top += 15) {
        const int characters = random.between(40, 90);
        texts.push_back(wordsLine(random, characters, false));
        // The length comes from the text itself at size 10.5, the size it is drawn with below, so
        // the marks end about where the hidden words end.
        lines.emplace_back(top, advance(texts.back().size(), 10.5));
    }
    pdf.image(0, 0, 612, 792, scan(random, 612, 792, 200, lines, 15));
    for (std::size_t i = 0; i < lines.size(); ++i)
        pdf.text(72, 792 - lines[i].first - 10, texts[i],
                 {.font = "Times-Roman", .size = 10.5, .renderMode = 3});
}

// A thesis page: report text around one or two photographs.
void photoPage(PdfBuilder& pdf, Random& random, int page) {
    pdf.beginPage(595.28, 841.89);
    runningHead(pdf, random, 595.28, 841.89, page);
    const Frame frame{72, 595.28 - 72, 841.89 - 64, 60};
    double y = frame.top;
    // Every third page has two photographs. No height check is needed: with two paragraphs of 8
    // lines the second picture ends at y = 74.69 and its caption sits at 60.69, still above the
    // frame's bottom of 60.
    const int photos = page % 3 == 0 ? 2 : 1;
    for (int i = 0; i < photos; ++i) {
        y = paragraph(pdf, random, frame, y, random.between(4, 8), 11);
        const double height = 220;
        // 1200 pixels across 411 points is about 210 dpi, and the height of 220 keeps the
        // picture's proportions almost exactly.
        pdf.image(frame.left + 20, y - height, 411, height, photo(random, 1200, 640));
        pdf.text(frame.left + 20, y - height - 14,
                 "Figure " + std::to_string(page) + "." + std::to_string(i + 1) + ": " +
                     wordsLine(random, 50, true),
                 {.font = "Times-Italic", .size = 9});
        y -= height + 30;
    }
    while (y > frame.bottom + 40)
        y = paragraph(pdf, random, frame, y, random.between(3, 6), 11);
}

// A slide: a full-bleed picture behind a title and a few points.
void slidePage(PdfBuilder& pdf, Random& random, int page) {
    pdf.beginPage(960, 540);
    // Two pixels per point, so the picture fills the 16:9 slide at 144 dpi without distortion. It
    // must be drawn first, since the panel and the text lie over it.
    pdf.image(0, 0, 960, 540, photo(random, 1920, 1080));
    pdf.fillRect(40, 300, 600, 200, 1, 1, 1);
    pdf.text(60, 450, std::to_string(page) + ". " + wordsLine(random, 30, true),
             {.font = "Helvetica-Bold", .size = 30, .red = 0.1, .green = 0.15, .blue = 0.35});
    for (int i = 0; i < 4; ++i)
        pdf.text(70, 400 - i * 28, "- " + wordsLine(random, 48, true), {.font = "Helvetica", .size = 18});
    pdf.text(880, 20, std::to_string(page),
             {.font = "Helvetica", .size = 12, .red = 1, .green = 1, .blue = 1});
}

// A technical drawing or map sheet: a grid, contour lines, roads, outlined blocks, hatching and labels.
void drawingPage(PdfBuilder& pdf, Random& random, int page) {
    const double width = 1190.55, height = 841.89; // A3 landscape
    pdf.beginPage(width, height);
    // The drawing is collected in one string of operators under one outer q. The matching Q comes
    // after the title box, so a colour or line width set in between holds until it is set again.
    std::string ops = "q 0.85 0.9 0.95 RG 0.25 w\n";
    // The whole grid is one path with a single stroke at the end: 116 vertical and 81 horizontal
    // lines.
    for (double x = 20; x < width - 20; x += 10)
        ops += num(x) + " 20 m " + num(x) + " " + num(height - 20) + " l\n";
    for (double y = 20; y < height - 20; y += 10)
        ops += "20 " + num(y) + " m " + num(width - 20) + " " + num(y) + " l\n";
    ops += "S\n0.55 0.4 0.25 RG 0.5 w\n";
    for (int contour = 0; contour < 45; ++contour) { // closed curves around a few hills
        // As 5 and 3 share no factor, the curves spread over 15 centres with three curves each.
        // Curves 0, 15 and 30 share a centre, and their base radii of 20, 62 and 104 nest them.
        const double cx = 150 + (contour % 5) * 220, cy = 150 + (contour % 3) * 250;
        const double radius = 20 + (contour / 5) * 14 + 6 * random.unit();
        ops += num(cx + radius) + " " + num(cy) + " m\n";
        for (int i = 1; i <= 48; ++i) {
            // Each of the 48 steps covers about 0.131 radians and ends at angle a. The control
            // points lie just before the end point at the same radius, so the curve comes in
            // almost along the circle.
            const double a = i * 2 * 3.14159265 / 48;
            const double r = radius * (1 + 0.12 * std::sin(a * 3 + contour) + 0.03 * random.unit());
            ops += num(cx + r * std::cos(a - 0.04)) + " " + num(cy + r * std::sin(a - 0.04)) + " " +
                   num(cx + r * std::cos(a - 0.02)) + " " + num(cy + r * std::sin(a - 0.02)) + " " +
                   num(cx + r * std::cos(a)) + " " + num(cy + r * std::sin(a)) + " c\n";
        }
        ops += "h S\n";
    }
    for (int road = 0; road < 30; ++road) { // roads: wide strokes under narrow ones, some dashed
        double x = 30 + random.unit() * (width - 60), y = 30 + random.unit() * (height - 60);
        std::string path = num(x) + " " + num(y) + " m\n";
        for (int i = 0; i < 90; ++i) {
            // Subtracting 0.45 and not 0.5 makes a road drift right by about 1.5 points a step on
            // average, while y has almost no drift. The clamp keeps the path at least 25 points
            // from the sheet's edges.
            x = std::clamp(x + (random.unit() - 0.45) * 30, 25.0, width - 25);
            y = std::clamp(y + (random.unit() - 0.5) * 30, 25.0, height - 25);
            path += num(x) + " " + num(y) + " l\n";
        }
        // The same path is stroked twice: 3.5 wide in grey, then 2 wide in yellow, leaving a dark
        // edge of 0.75 on each side. Every fourth road has a dashed centre, and the closing [] 0 d
        // returns to solid lines for what follows.
        ops += "0.3 0.3 0.3 RG 3.5 w 1 J 1 j " + path + "S\n1 0.85 0.4 RG 2 w " +
               (road % 4 == 0 ? std::string("[6 3] 0 d ") : std::string()) + path + "S [] 0 d\n";
    }
    for (int block = 0; block < 260; ++block) { // buildings: filled and outlined polygons
        const double x = 40 + random.unit() * (width - 100), y = 40 + random.unit() * (height - 100);
        const double w = 6 + random.unit() * 18, h = 6 + random.unit() * 14, slant = random.unit() * 5;
        // The corners form a parallelogram with the sides (w, slant) and (-slant, h). The operator
        // h closes the path, and B fills and outlines it in one step.
        ops += num(0.6 + 0.3 * random.unit()) + " 0.55 0.5 rg 0.2 0.2 0.2 RG 0.4 w " + num(x) + " " + num(y) +
               " m " + num(x + w) + " " + num(y + slant) + " l " + num(x + w - slant) + " " +
               num(y + h + slant) + " l " + num(x - slant) + " " + num(y + h) + " l h B\n";
    }
    // A hatched area: a clip path filled with thin diagonal lines.
    ops += "q 600 300 m 820 320 l 860 480 l 640 520 l h W n 0.1 0.3 0.7 RG 0.3 w\n";
    // The lines are 3 points apart and lean left by 200 over a height of 260. The area's corners
    // need d from about 55 to 454, so the range up to 500 covers it fully.
    for (double d = 0; d < 500; d += 3)
        ops += num(560 + d) + " 280 m " + num(360 + d) + " 540 l\n";
    // The Q has to come before the sheet border, or the border would be cut to the hatched area.
    ops += "S Q\n0 0 0 RG 1.5 w 20 20 " + num(width - 40) + " " + num(height - 40) + " re S\n";
    // The title box is 300 wide and starts 320 from the right edge, so its right side falls on the
    // sheet border. The final Q closes the outer q.
    ops += num(width - 320) + " 20 300 90 re S Q\n";
    pdf.raw(ops);
    // Text is added after the operators, so labels lie on top of the drawing. Every fifth one
    // reads upwards, and the others use the identity matrix.
    for (int label = 0; label < 50; ++label) {
        const bool turned = label % 5 == 0;
        pdf.text(40 + random.unit() * (width - 120), 40 + random.unit() * (height - 80), random.word(),
                 {.font = "Helvetica",
                  .size = 6 + random.unit() * 3,
                  .a = turned ? 0.0 : 1.0,
                  .b = turned ? 1.0 : 0.0,
                  .c = turned ? -1.0 : 0.0,
                  .d = turned ? 0.0 : 1.0});
    }
    pdf.text(width - 310, 80, "Sheet " + std::to_string(page) + ": " + wordsLine(random, 30, true),
             {.font = "Helvetica-Bold", .size = 11});
    pdf.text(width - 310, 60, "Scale 1:2500   Drawn " + std::string(random.word()),
             {.font = "Helvetica", .size = 8});
}

// One displayed formula: italic letters, Greek letters and operators from Symbol, raised exponents,
// lowered indices and a fraction bar; returns the y below it.
double formula(PdfBuilder& pdf, Random& random, const Frame& frame, double y, int number) {
    const double size = 11;
    double x = frame.left + 60;
    // Draws one piece and moves x past it by its estimated width plus 1.5: a single character at
    // size 11 moves x by 6.78. rise shifts the baseline only for this piece, up for exponents and
    // down for indices and large operators.
    auto put = [&](const std::string& text, const std::string& font, double s, double rise) {
        pdf.text(x, y + rise, text, {.font = font, .size = s});
        x += advance(text.size(), s) + 1.5;
    };
    const char* italic[] = {"f", "x", "y", "n", "k", "t", "u", "v"};
    // The Symbol font shows these Latin letters as Greek ones, so "a" appears as alpha and "b" as
    // beta.
    const char* greek[] = {"a", "b", "g", "l", "m", "s", "p", "w", "F", "Y"};
    put(italic[random.between(0, 7)], "Times-Italic", size, 0);
    put("(", "Times-Roman", size, 0);
    put(italic[random.between(0, 7)], "Times-Italic", size, 0);
    put(")", "Times-Roman", size, 0);
    put("=", "Symbol", size, 0);
    for (int term = 0; term < random.between(2, 4); ++term) {
        if (random.between(0, 1) == 0) {
            put("\xE5", "Symbol", size * 1.6, -3); // a sum sign
            // Drawn directly and not through put, so the lower limit under the sum sign does not
            // move x.
            pdf.text(x - 14, y - 12, "k=0", {.font = "Times-Roman", .size = 6});
        } else {
            put("\xF2", "Symbol", size * 1.6, -3); // an integral sign
        }
        // A fraction: numerator and denominator over a bar.
        const double start = x;
        // The parts of the fraction are placed relative to start and leave x alone. The numerator
        // sits 6 above the baseline, its exponent 10 above, the denominator 8 below, and the bar
        // at 3 between them.
        pdf.text(start, y + 6, greek[random.between(0, 9)], {.font = "Symbol", .size = size});
        pdf.text(start + 7, y + 6, italic[random.between(0, 7)], {.font = "Times-Italic", .size = size});
        pdf.text(start + 13, y + 10, std::to_string(random.between(2, 9)),
                 {.font = "Times-Roman", .size = 7});
        pdf.text(start, y - 8, std::to_string(random.between(1, 99)) + "!",
                 {.font = "Times-Roman", .size = size});
        pdf.fillRect(start, y + 3, 22, 0.5, 0, 0, 0);
        // Steps past the bar, which is 22 wide, and leaves a gap of 4.
        x += 26;
        put(italic[random.between(0, 7)], "Times-Italic", size, 0);
        put(std::to_string(random.between(2, 5)), "Times-Roman", 7, 5);
        put(random.between(0, 1) ? "+" : "-", "Symbol", size, 0);
    }
    put(greek[random.between(0, 9)], "Symbol", size, 0);
    put("i", "Times-Italic", 7, -3);
    // The number stands at the right margin, independent of where the formula ended.
    pdf.text(frame.right - 24, y, "(" + std::to_string(number) + ")", {.font = "Times-Roman", .size = size});
    return y - 34;
}

// A receipt or label: a small page with a heading, a few lines of text and a rule.
void cardPage(PdfBuilder& pdf, Random& random, int page) {
    pdf.beginPage(288, 180);
    pdf.text(18, 150, "No. " + std::to_string(1000 + page) + " " + wordsLine(random, 24, true),
             {.font = "Helvetica-Bold", .size = 11});
    pdf.fillRect(18, 140, 252, 0.8, 0.2, 0.2, 0.2);
    for (int line = 0; line < 6; ++line)
        pdf.text(18, 122 - line * 16, wordsLine(random, 44, line == 0), {.font = "Times-Roman", .size = 9.5});
}

// A page of a mathematics paper: paragraphs between displayed formulas.
void mathPage(PdfBuilder& pdf, Random& random, int page) {
    pdf.beginPage(612, 792);
    runningHead(pdf, random, 612, 792, page);
    const Frame frame{90, 612 - 90, 792 - 70, 70};
    double y = frame.top;
    // Numbers start at ten times the page number, so page 1 counts from 11 and page 2 from 21. A
    // paragraph and a formula use at least 43.5 + 46 = 89.5 points, which allows at most 7
    // formulas a page, so the ranges do not meet.
    int number = page * 10;
    while (y > frame.bottom + 60) {
        y = paragraph(pdf, random, frame, y, random.between(3, 6), 10);
        y = formula(pdf, random, frame, y - 8, ++number) - 4;
    }
}

} // namespace

// Each name must match a branch in writeBenchDocument, which refuses names it does not know. The
// page count also enters the seed, so changing it changes the content of all pages.
std::vector<BenchDocument> defaultBenchDocuments() {
    return {{"report", 24},  {"manual", 20}, {"mixed", 24},  {"math", 16},
            {"drawing", 12}, {"scan", 12},   {"photos", 12}, {"slides", 8}};
}

// Uses the same page builder as "report", but with its own seed and many more pages.
BenchDocument longBenchDocument() {
    return {"long", 600};
}

bool writeBenchDocument(const BenchDocument& document, const std::string& path) {
    PdfBuilder pdf;
    // The seed uses the length of the name, not its letters: "report" with 24 pages gives 6 * 7919
    // + 24 = 47538. Names of equal length with equal page counts start from the same random
    // sequence.
    Random random(
        static_cast<std::uint32_t>(document.name.size() * 7919 + static_cast<std::size_t>(document.pages)));
    for (int page = 1; page <= document.pages; ++page) {
        if (document.name == "report" || document.name == "long") {
            pdf.beginPage(612, 792);
            reportPage(pdf, random, 612, 792, page, 10.5);
        } else if (document.name == "manual") {
            pdf.beginPage(595.28, 841.89);
            manualPage(pdf, random, 595.28, 841.89, page);
        } else if (document.name == "mixed") {
            mixedPage(pdf, random, page);
        } else if (document.name == "math") {
            mathPage(pdf, random, page);
        } else if (document.name == "drawing") {
            drawingPage(pdf, random, page);
        } else if (document.name == "scan") {
            scannedPage(pdf, random, page);
        } else if (document.name == "photos") {
            photoPage(pdf, random, page);
        } else if (document.name == "slides") {
            slidePage(pdf, random, page);
        } else if (document.name == "card") {
            // "card" is accepted here but is not in the default list, so a caller has to ask for
            // it by name.
            cardPage(pdf, random, page);
        } else {
            // An unknown name ends the work on the first page, before save, so no file is written
            // by this call.
            return false;
        }
    }
    return pdf.save(path);
}
