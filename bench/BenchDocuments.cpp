#include "BenchDocuments.h"

#include "PdfBuilder.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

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
    explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    int between(int low, int high) {
        return low + static_cast<int>(next() % static_cast<std::uint32_t>(high - low + 1));
    }
    double unit() { return static_cast<double>(next() % 10000) / 10000.0; }
    const char* word() { return kWords[next() % kWordCount]; }

  private:
    std::uint32_t state_;
};

// A line of words that fits about `characters` characters; a capital first letter when `sentence`.
std::string wordsLine(Random& random, int characters, bool sentence) {
    std::string line;
    while (static_cast<int>(line.size()) < characters - 10) {
        if (!line.empty()) line += ' ';
        std::string word = random.word();
        if (line.empty() && sentence) word[0] = static_cast<char>(word[0] - 'a' + 'A');
        line += word;
        if (random.between(0, 14) == 0) line += ',';
        if (random.between(0, 22) == 0) line += '.';
    }
    return line;
}

std::string num(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// Approximate advance of `characters` glyphs of a proportional font at `size`.
double advance(std::size_t characters, double size, bool monospaced = false) {
    return static_cast<double>(characters) * size * (monospaced ? 0.6 : 0.48);
}

struct Frame {
    double left, right, top, bottom; // text area in PDF points, y up
};

// One body line, sometimes with an italic or bold phrase inside it.
void bodyLine(PdfBuilder& pdf, Random& random, double x, double y, double width, double size, bool sentence) {
    const int characters = static_cast<int>(width / (size * 0.48));
    const std::string regularFont = "Times-Roman";
    if (random.between(0, 5) != 0) {
        pdf.text(x, y, wordsLine(random, characters, sentence), {.font = regularFont, .size = size});
        return;
    }
    const std::string head = wordsLine(random, characters / 2, sentence);
    const std::string phrase = std::string(random.word()) + " " + random.word();
    const std::string tail = wordsLine(random, characters / 2 - static_cast<int>(phrase.size()), false);
    pdf.text(x, y, head + " ", {.font = regularFont, .size = size});
    double at = x + advance(head.size() + 1, size);
    const bool bold = random.between(0, 1) == 0;
    pdf.text(at, y, phrase + " ", {.font = bold ? "Times-Bold" : "Times-Italic", .size = size});
    at += advance(phrase.size() + 1, size);
    pdf.text(at, y, tail, {.font = regularFont, .size = size, .red = 0.1, .green = 0.1, .blue = 0.3});
}

// A paragraph of `lines` lines from `y` down; returns the y below it.
double paragraph(PdfBuilder& pdf, Random& random, const Frame& frame, double y, int lines, double size) {
    const double leading = size * 1.25;
    for (int i = 0; i < lines && y > frame.bottom; ++i, y -= leading)
        bodyLine(pdf, random, frame.left + (i == 0 ? size * 1.5 : 0), y,
                 frame.right - frame.left - (i == 0 ? size * 1.5 : 0) - (i == lines - 1 ? 120 : 0), size,
                 i == 0);
    return y - size * 0.6;
}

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
        const double gy = bottom + height * i / 4.5;
        ops += num(left) + " " + num(gy) + " m " + num(right) + " " + num(gy) + " l S\n";
    }
    ops += "0 0 0 RG 0.8 w " + num(left) + " " + num(y) + " m " + num(left) + " " + num(bottom) + " l " +
           num(right) + " " + num(bottom) + " l S Q\n";
    pdf.raw(ops);
    const int bars = random.between(6, 12);
    const double slot = (right - left) / bars;
    for (int i = 0; i < bars; ++i) {
        const double value = 0.15 + 0.8 * random.unit();
        const double shade = 0.3 + 0.5 * (i % 3) / 2.0;
        pdf.fillRect(left + slot * i + slot * 0.15, bottom, slot * 0.7, height * 0.9 * value, 0.15, shade,
                     0.75);
        pdf.text(left + slot * i + slot * 0.2, bottom - 9, random.word(), {.font = "Helvetica", .size = 6.5});
        pdf.text(left + slot * i + slot * 0.3, bottom + height * 0.9 * value + 2,
                 std::to_string(random.between(10, 99)), {.font = "Helvetica", .size = 6});
    }
    pdf.text(frame.left + 10, bottom + height * 0.3, "Volume per unit",
             {.font = "Helvetica-Oblique", .size = 7, .a = 0, .b = 1, .c = -1, .d = 0});
    pdf.text(left, bottom - 22, "Figure: " + wordsLine(random, 60, true),
             {.font = "Times-Italic", .size = 9});
    return bottom - 36;
}

// A line graph of two smooth curves with markers.
double lineGraph(PdfBuilder& pdf, Random& random, const Frame& frame, double y, double height) {
    const double left = frame.left + 20, right = frame.right - 20, bottom = y - height;
    std::string ops = "q 0 0 0 RG 0.6 w " + num(left) + " " + num(bottom) + " " + num(right - left) + " " +
                      num(height) + " re S\n";
    const char* colours[] = {"0.8 0.2 0.1", "0.1 0.5 0.2"};
    for (const char* colour : colours) {
        ops += std::string(colour) + " RG 1.2 w " + num(left) + " " +
               num(bottom + height * random.unit() * 0.8) + " m\n";
        const int segments = 8;
        for (int i = 1; i <= segments; ++i) {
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
    return bottom - 28;
}

// A ruled table with a shaded header and alternate rows.
double table(PdfBuilder& pdf, Random& random, const Frame& frame, double y, int rows, int columns,
             double size) {
    const double rowHeight = size * 1.8;
    const double width = frame.right - frame.left;
    const double columnWidth = width / columns;
    pdf.fillRect(frame.left, y - rowHeight, width, rowHeight, 0.2, 0.3, 0.5);
    for (int c = 0; c < columns; ++c)
        pdf.text(frame.left + c * columnWidth + 4, y - rowHeight + size * 0.55, random.word(),
                 {.font = "Helvetica-Bold", .size = size, .red = 1, .green = 1, .blue = 1});
    for (int r = 1; r <= rows; ++r) {
        const double rowTop = y - rowHeight * r;
        if (r % 2 == 0) pdf.fillRect(frame.left, rowTop - rowHeight, width, rowHeight, 0.92, 0.94, 0.97);
        for (int c = 0; c < columns; ++c) {
            const std::string cell = c == 0 ? std::string(random.word()) + " " + random.word()
                                            : std::to_string(random.between(100, 99999)) + "." +
                                                  std::to_string(random.between(10, 99));
            pdf.text(frame.left + c * columnWidth + 4, rowTop - rowHeight + size * 0.55, cell,
                     {.font = c == 0 ? "Helvetica" : "Courier", .size = size});
        }
    }
    const double bottom = y - rowHeight * (rows + 1);
    std::string ops = "q 0.5 0.5 0.5 RG 0.3 w\n";
    for (int r = 0; r <= rows + 1; ++r)
        ops += num(frame.left) + " " + num(y - rowHeight * r) + " m " + num(frame.right) + " " +
               num(y - rowHeight * r) + " l S\n";
    for (int c = 0; c <= columns; ++c)
        ops += num(frame.left + c * columnWidth) + " " + num(y) + " m " + num(frame.left + c * columnWidth) +
               " " + num(bottom) + " l S\n";
    pdf.raw(ops + "Q\n");
    return bottom - size * 2;
}

// A code listing in a grey box.
double codeBlock(PdfBuilder& pdf, Random& random, const Frame& frame, double y, int lines, double size) {
    const double leading = size * 1.2;
    pdf.fillRect(frame.left, y - leading * lines - 4, frame.right - frame.left, leading * lines + 6, 0.95,
                 0.95, 0.93);
    for (int i = 0; i < lines; ++i) {
        const std::string code = std::string(i % 3 == 0 ? "" : "    ") + random.word() + "_" + random.word() +
                                 "(" + random.word() + ", " + std::to_string(random.between(0, 4096)) + ");";
        pdf.text(frame.left + 4, y - leading * (i + 1), code,
                 {.font = "Courier", .size = size, .red = 0.1, .green = 0.1, .blue = 0.1});
    }
    return y - leading * lines - size * 2;
}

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
    const double columnWidth = (width - 108 - gutter) / 2;
    for (int column = 0; column < 2; ++column) {
        const double left = 54 + column * (columnWidth + gutter);
        const Frame frame{left, left + columnWidth, height - 60, 56};
        double y = frame.top;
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
        pdf.setRotation(90);
        reportPage(pdf, random, 612, 792, page, 10.5);
        break;
    case 5:
        pdf.beginPage(612, 792);
        pdf.setCropBox(36, 36, 576, 756);
        reportPage(pdf, random, 612, 792, page, 10.5);
        break;
    case 6:
        pdf.beginPage(612, 792); // an empty page
        break;
    default:
        pdf.beginPage(595.28, 841.89);
        reportPage(pdf, random, 595.28, 841.89, page, 11);
        break;
    }
}

} // namespace

std::vector<BenchDocument> defaultBenchDocuments() {
    return {{"report", 24}, {"manual", 20}, {"mixed", 24}};
}

BenchDocument longBenchDocument() {
    return {"long", 600};
}

bool writeBenchDocument(const BenchDocument& document, const std::string& path) {
    PdfBuilder pdf;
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
        } else {
            return false;
        }
    }
    return pdf.save(path);
}
