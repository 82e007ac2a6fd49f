#include "FaithfulMarkup.h"

#include "FontStyle.h"
#include "HtmlText.h"
#include "PageMarkup.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_view_literals;

namespace {

// Lengths below this many pixels are left out of the markup (a margin, a raise).
constexpr double kNegligible = 0.005;

// The head up to the font rules. The page is a positioned box of the crop box's size; a line is a
// box of no height whose first line box starts at its top, so that an empty inline block of a given
// height at its start puts the line's baseline that far below its top (an empty inline block stands
// on its bottom edge), whatever fonts the browser picks. Its words keep their own line height, so
// that the pointer finds them to select.
constexpr std::string_view kHead = "<!DOCTYPE html>\n"
                                   "<html>\n"
                                   "<head>\n"
                                   "<meta charset=\"UTF-8\">\n"
                                   "<meta name=\"viewport\" content=\"width=device-width\">\n";

constexpr std::string_view kStyle =
    "<style>\n"
    "body { margin:0; }\n"
    "#page { position:relative; overflow:hidden; }\n"
    "#page img { position:absolute; left:0; top:0; }\n"
    ".l { position:absolute; height:0; line-height:0; white-space:pre; color:transparent; }\n"
    ".l>i { display:inline-block; width:0; }\n"
    ".l>span { display:inline-block; line-height:normal; transform-origin:0 0; font-kerning:none; }\n"
    ".k { position:absolute; }\n"
    ".p { position:absolute; left:0; }\n";

// Scales every word's glyphs to its box (the PDF's width of the word, less the space after it),
// measuring them in the font the browser chose, without kerning as the words are shown (a kerning
// pair of a word's last letter and its space would make the measure differ); again once web fonts,
// if any, have loaded.
constexpr std::string_view kScript =
    "<script>\n"
    "(function () {\n"
    "  var context = document.createElement(\"canvas\").getContext(\"2d\");\n"
    "  context.fontKerning = \"none\";\n"
    "  function fit() {\n"
    "    var words = document.querySelectorAll(\".l>span\"), scales = [], i;\n"
    "    for (i = 0; i < words.length; i++) {\n"
    "      var word = words[i], style = getComputedStyle(word);\n"
    "      context.font = style.fontStyle + \" \" + style.fontWeight + \" \" + style.fontSize + \" \" +\n"
    "        style.fontFamily;\n"
    "      var text = word.textContent.replace(/ $/, \"\"), spaces = text.split(\" \").length - 1;\n"
    "      var width = context.measureText(text).width + spaces * (parseFloat(style.wordSpacing) || 0);\n"
    "      scales.push(width > 0 ? parseFloat(word.style.width) / width : 1);\n"
    "    }\n"
    "    for (i = 0; i < words.length; i++) words[i].style.transform = \"scaleX(\" + scales[i] + \")\";\n"
    "  }\n"
    "  fit();\n"
    "  if (document.fonts) document.fonts.ready.then(fit);\n"
    "})();\n"
    "</script>\n";

// A length to two decimals without trailing zeros ("12", "3.5", "-0.25"); not a number or infinite
// gives "0", and a value that rounds to zero gives "0" without a sign.
void appendLength(std::string& out, double value) {
    if (!std::isfinite(value) || std::fabs(value) < kNegligible) {
        out += '0';
        return;
    }
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (error != std::errc()) {
        out += '0';
        return;
    }
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    while (text.back() == '0')
        text.remove_suffix(1);
    if (text.back() == '.') text.remove_suffix(1);
    out += text;
}

void appendAttribute(std::string& out, const char* value) {
    for (const char* p = value; *p != '\0'; ++p) {
        switch (*p) {
        case '&':
            out += "&amp;"sv;
            break;
        case '"':
            out += "&quot;"sv;
            break;
        case '<':
            out += "&lt;"sv;
            break;
        default:
            out += *p;
            break;
        }
    }
}

bool isRightToLeft(std::uint32_t u) {
    return (u >= 0x0590 && u <= 0x08FF) || (u >= 0xFB1D && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF) ||
           u == 0x202B || u == 0x202E || (u >= 0x10800 && u <= 0x10FFF) || (u >= 0x1E800 && u <= 0x1EFFF);
}

// Where a word starts along its line's writing direction and how long it is, in points; positions
// grow along the direction.
struct Extent {
    double start = 0;
    double length = 0;
};

Extent extentOf(const LayoutWord& word, int rotation) {
    switch (rotation) {
    case 1:
        return {word.yMin, word.yMax - word.yMin};
    case 2:
        return {-word.xMax, word.xMax - word.xMin};
    case 3:
        return {-word.yMax, word.yMax - word.yMin};
    default:
        return {word.xMin, word.xMax - word.xMin};
    }
}

// How far a word's baseline lies above its line's, towards the tops of its glyphs.
double raiseOf(const LayoutWord& word, const LayoutLine& line) {
    switch (line.rotation) {
    case 1:
    case 2:
        return word.baseline - line.baseline;
    default:
        return line.baseline - word.baseline;
    }
}

// The page point where a line's baseline starts, the line's start along its direction being `start`.
void lineOrigin(const LayoutLine& line, double start, double& x, double& y) {
    switch (line.rotation) {
    case 1:
        x = line.baseline;
        y = start;
        break;
    case 2:
        x = -start;
        y = line.baseline;
        break;
    case 3:
        x = line.baseline;
        y = -start;
        break;
    default:
        x = start;
        y = line.baseline;
        break;
    }
}

// "#rrggbb" of a colour of components 0..1.
std::string hexColour(double red, double green, double blue) {
    auto byte = [](double v) {
        return static_cast<unsigned>(std::lround(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0) * 255));
    };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(red), byte(green), byte(blue));
    return text;
}

// The generic family of the page font whose words web font `webFont` shows first; empty when none.
std::string fallbackFamily(const PageLayout& layout, int webFont) {
    for (const LayoutColumn& column : layout.columns)
        for (const LayoutParagraph& paragraph : column.paragraphs)
            for (const LayoutLine& line : paragraph.lines)
                for (const LayoutWord& word : line.words) {
                    if (word.webFont != webFont || word.font < 0 ||
                        static_cast<std::size_t>(word.font) >= layout.fonts.size())
                        continue;
                    double scale = 1;
                    const std::string style =
                        classifyFont(layout.fonts[static_cast<std::size_t>(word.font)], scale);
                    const std::size_t from = style.find("font-family:");
                    if (from == std::string::npos) return {};
                    const std::size_t to = style.find(';', from);
                    return style.substr(from + 12,
                                        to == std::string::npos ? std::string::npos : to - from - 12);
                }
    return {};
}

// One word box of a line: its text, style and place.
struct Box {
    std::string text; // HTML-escaped, the space after it included
    int font = 0;
    int webFont = -1;   // the web font that shows it, or -1: the image shows it
    std::string colour; // with a web font: #rrggbb
    double size = 0;
    Extent extent;
    double raise = 0;
    bool exact = false;     // shown in a web font as wide as the PDF draws it
    int words = 1;          // words of a run in one web font
    double wordSpacing = 0; // their distance, less their spaces (which a web font draws without advance)
};

// How far the room between two words of a run may be from the run's word spacing, and how far a word
// of a run from its glyphs' advances (a kerning that small the run's scale may spread), in pixels.
constexpr double kSpacingTolerance = 0.02;
constexpr double kWidthTolerance = 0.5;

// Joins words into runs where a web font shows them alike (font, size, raise, colour), each as wide as
// the PDF draws it (no kerning or spacing of its own, which a run's scale would spread over its other
// words), and they stand the same distance apart after a space: one box each, its words spaced by its
// word spacing.
std::vector<Box> joinRuns(std::vector<Box> boxes) {
    std::vector<Box> runs;
    for (Box& box : boxes) {
        if (!runs.empty()) {
            Box& run = runs.back();
            const double gap = box.extent.start - (run.extent.start + run.extent.length);
            const bool alike = run.exact && box.exact && box.webFont == run.webFont && box.font == run.font &&
                               box.size == run.size && std::fabs(box.raise - run.raise) < kNegligible &&
                               box.colour == run.colour && !run.text.empty() && run.text.back() == ' ';
            if (alike && gap > 0 &&
                (run.words == 1 || std::fabs(gap - run.wordSpacing) <= kSpacingTolerance)) {
                if (run.words == 1) run.wordSpacing = gap;
                run.text += box.text;
                run.extent.length = box.extent.start + box.extent.length - run.extent.start;
                ++run.words;
                continue;
            }
        }
        runs.push_back(std::move(box));
    }
    return runs;
}

void appendBox(std::string& out, const Box& box, double margin) {
    out += "<span class=\"f"sv;
    out += std::to_string(box.font);
    if (box.webFont >= 0) {
        out += " w"sv;
        out += std::to_string(box.webFont);
    }
    out += "\" style=\"font-size:"sv;
    appendLength(out, box.size);
    out += "px;"sv;
    if (std::fabs(margin) >= kNegligible) {
        out += "margin-left:"sv;
        appendLength(out, margin);
        out += "px;"sv;
    }
    out += "width:"sv;
    appendLength(out, box.extent.length);
    out += "px"sv;
    if (std::fabs(box.raise) >= kNegligible) {
        out += ";vertical-align:"sv;
        appendLength(out, box.raise);
        out += "px"sv;
    }
    if (box.words > 1) {
        out += ";word-spacing:"sv;
        appendLength(out, box.wordSpacing);
        out += "px"sv;
    }
    if (box.webFont >= 0 && box.colour != "#000000") {
        out += ";color:"sv;
        out += box.colour;
    }
    out += "\">"sv;
    out += box.text;
    out += "</span>"sv;
}

std::string lineMarkup(const LayoutLine& line, bool emitInvisible) {
    std::vector<Box> boxes;
    bool rightToLeft = false;
    for (const LayoutWord& word : line.words) {
        if ((!emitInvisible && word.invisible) || word.chars.empty()) continue;
        Box box;
        for (const std::uint32_t u : word.chars) {
            appendHtmlChar(box.text, u);
            rightToLeft = rightToLeft || isRightToLeft(u);
        }
        if (word.spaceAfter) box.text += ' ';
        box.font = word.font;
        box.webFont = word.webFont;
        if (word.webFont >= 0) box.colour = hexColour(word.red, word.green, word.blue);
        box.size = word.fontSize;
        box.extent = extentOf(word, line.rotation);
        box.exact = word.webFont >= 0 && std::fabs(word.webWidth - box.extent.length) <= kWidthTolerance;
        box.raise = raiseOf(word, line);
        boxes.push_back(std::move(box));
    }
    if (boxes.empty()) return {};

    // A line with right-to-left letters is one box over the whole line, its words in reading order,
    // in the style of its first word: the browser orders and joins the letters itself.
    if (rightToLeft) {
        Box whole = boxes.front();
        double end = whole.extent.start + whole.extent.length;
        for (std::size_t i = 1; i < boxes.size(); ++i) {
            whole.text += boxes[i].text;
            whole.size = std::max(whole.size, boxes[i].size);
            whole.extent.start = std::min(whole.extent.start, boxes[i].extent.start);
            end = std::max(end, boxes[i].extent.start + boxes[i].extent.length);
        }
        whole.extent.length = end - whole.extent.start;
        whole.raise = 0;
        boxes.assign(1, std::move(whole));
    }

    boxes = joinRuns(std::move(boxes));
    double maxSize = 0, maxRaise = 0;
    for (const Box& box : boxes) {
        maxSize = std::max(maxSize, std::isfinite(box.size) ? box.size : 0.0);
        maxRaise = std::max(maxRaise, std::isfinite(box.raise) ? box.raise : 0.0);
    }
    // The empty block's height: above the tallest word's line box, however the browser's fonts rise.
    const double strut = std::ceil(2 * maxSize + maxRaise) + 1;

    const double start = boxes.front().extent.start;
    double x = 0, y = 0;
    lineOrigin(line, start, x, y);
    std::string markup = "<div class=\"l\" style=\"left:";
    appendLength(markup, x);
    markup += "px;top:"sv;
    appendLength(markup, y - strut);
    markup += "px"sv;
    if (line.rotation >= 1 && line.rotation <= 3) {
        markup += ";transform-origin:0 "sv;
        appendLength(markup, strut);
        markup += "px;transform:rotate("sv;
        markup += std::to_string(90 * line.rotation);
        markup += "deg)"sv;
    }
    markup += "\"><i style=\"height:"sv;
    appendLength(markup, strut);
    markup += "px\"></i>"sv;
    double end = start;
    for (const Box& box : boxes) {
        appendBox(markup, box, box.extent.start - end);
        end = box.extent.start + box.extent.length;
    }
    markup += "</div>\n"sv;
    return markup;
}

// The most characters of covered text a link's name takes.
constexpr std::size_t kMaxLinkNameBytes = 300;

// The words of the page whose middle lies in the link's rectangle, in reading order, as plain text.
std::string coveredText(const PageLayout& layout, const PageLink& link, bool emitInvisible) {
    std::string text;
    for (const LayoutColumn& column : layout.columns)
        for (const LayoutParagraph& paragraph : column.paragraphs)
            for (const LayoutLine& line : paragraph.lines)
                for (const LayoutWord& word : line.words) {
                    if (!emitInvisible && word.invisible) continue;
                    const double x = (word.xMin + word.xMax) / 2, y = (word.yMin + word.yMax) / 2;
                    if (x < link.xMin || x > link.xMax || y < link.yMin || y > link.yMax) continue;
                    if (!text.empty() && text.back() != ' ') text += ' ';
                    for (const std::uint32_t u : word.chars)
                        appendHtmlChar(text, u);
                    if (text.size() > kMaxLinkNameBytes) return text;
                }
    return text;
}

std::string linkMarkup(const PageLayout& layout, const PageLink& link, const DocumentNavigation& navigation,
                       bool emitInvisible) {
    const std::string href = targetHref(link.target, navigation.first, navigation.last);
    if (href.empty()) return {};
    std::string name = coveredText(layout, link, emitInvisible);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    if (name.empty())
        name = link.target.kind == LinkTarget::Kind::Page ? "Page " + std::to_string(link.target.page)
                                                          : escapeHtml(link.target.address);
    std::string markup = "<a class=\"k\" href=\"";
    markup += escapeHtml(href);
    markup += '"';
    if (link.target.kind == LinkTarget::Kind::Address)
        markup += " target=\"_blank\" rel=\"noopener noreferrer\""sv;
    markup += " style=\"left:"sv;
    appendLength(markup, link.xMin);
    markup += "px;top:"sv;
    appendLength(markup, link.yMin);
    markup += "px;width:"sv;
    appendLength(markup, link.xMax - link.xMin);
    markup += "px;height:"sv;
    appendLength(markup, link.yMax - link.yMin);
    markup += "px\" aria-label=\""sv;
    for (const char c : name)
        markup += c == '"' ? std::string("&quot;") : std::string(1, c);
    markup += "\"></a>\n"sv;
    return markup;
}

} // namespace

void writeFaithfulPageMarkup(const PageLayout& layout, double cropWidth, double cropHeight, int page,
                             const char* imageUrl, bool emitInvisible, const DocumentNavigation* navigation,
                             ByteSink sink, void* stream) {
    std::string out(kHead);
    out += "<title>"sv;
    if (navigation != nullptr && !navigation->title.empty()) {
        out += escapeHtml(navigation->title);
        out += " \xE2\x80\x93 "sv; // an en dash
    }
    out += "Page "sv;
    out += std::to_string(page);
    out += "</title>\n"sv;
    out += kStyle;
    for (std::size_t i = 0; i < layout.fonts.size(); ++i) {
        double scale = 1;
        out += ".f"sv;
        out += std::to_string(i);
        out += " { "sv;
        out += classifyFont(layout.fonts[i], scale);
        out += " }\n"sv;
    }
    // The web fonts: the glyphs are the font's own, bold and slanted as they stand; should a font not
    // load, the family of the page font whose text it shows stands in.
    for (std::size_t i = 0; i < layout.webFonts.size(); ++i) {
        const std::string n = std::to_string(i);
        out += "@font-face { font-family:\"w"sv;
        out += n;
        out += "\"; src:url(\""sv;
        appendAttribute(out, layout.webFonts[i].c_str());
        out += "\") format(\"woff\"); }\n.w"sv;
        out += n;
        out += " { font-family:\"w"sv;
        out += n;
        out += '"';
        const std::string fallback = fallbackFamily(layout, static_cast<int>(i));
        if (!fallback.empty()) {
            out += ", "sv;
            out += fallback;
        }
        out += "; font-weight:normal; font-style:normal; color:#000; }\n"sv;
    }
    out += "</style>\n</head>\n<body>\n<div id=\"page\" style=\"width:"sv;
    appendLength(out, cropWidth);
    out += "px;height:"sv;
    appendLength(out, cropHeight);
    out += "px\">\n<img src=\""sv;
    appendAttribute(out, imageUrl != nullptr ? imageUrl : "");
    out += "\" alt=\"\" style=\"width:"sv;
    appendLength(out, cropWidth);
    out += "px;height:"sv;
    appendLength(out, cropHeight);
    out += "px\">\n"sv;
    sink(stream, out.data(), out.size());

    for (const LayoutColumn& column : layout.columns)
        for (const LayoutParagraph& paragraph : column.paragraphs)
            for (const LayoutLine& line : paragraph.lines) {
                const std::string markup = lineMarkup(line, emitInvisible);
                if (!markup.empty()) sink(stream, markup.data(), markup.size());
            }

    out.clear();
    if (navigation != nullptr) {
        for (const PageLink& link : navigation->linksOf(page))
            out += linkMarkup(layout, link, *navigation, emitInvisible);
        for (const int place : navigation->placesOf(page)) {
            out += "<span class=\"p\" id=\""sv;
            out += placeFragment(place);
            out += "\" style=\"top:"sv;
            out += std::to_string(place);
            out += "px\"></span>\n"sv;
        }
    }
    out += "</div>\n";
    out += kScript;
    out += "</body>\n</html>\n"sv;
    sink(stream, out.data(), out.size());
}
