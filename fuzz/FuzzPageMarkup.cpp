// Fuzzes the page writers' HTML, classic and faithful, on synthetic text layouts: fonts with arbitrary
// names, flags and widths; lines with any rotation; words with arbitrary characters, sizes, colours,
// boxes and baselines, not-a-number and infinities included. Checks that the HTML keeps its frame:
// every rule, image and div where it belongs, every run closed, nothing written outside the document.

#include "FaithfulMarkup.h"
#include "FontStyle.h"
#include "PageMarkup.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Name pieces that reach the classifier's tables; the fuzzer combines them with arbitrary bytes.
constexpr std::array<std::string_view, 24> kNamePieces{
    "ABCDEF+",    "ABCDE+",        "ABCDEFG+",
    "Arial",      "Courier",       "Futura",
    "Helvetica",  "Minion",        "NewCenturySchlbk",
    "Times",      "TimesNew",      "Times_New",
    "Verdana",    "LucidaSans",    "Roman",
    "Regular",    "CondensedBold", "SemiBold",
    "BoldItalic", "Bold_Oblique",  "Bold",
    "Italic",     "Oblique",       "-",
};

// Selectors 6 to 9 share the default, so four in ten give a quarter step between -500 and 500,
// such as 3 / 4.0 = 0.75. Such ordinary sizes keep layouts from consisting of extremes alone. Once
// the input is used up the selector reads as 0, so every later number is not-a-number.
double number(FuzzedDataProvider& data) {
    switch (data.ConsumeIntegralInRange<int>(0, 9)) {
    case 0:
        return std::numeric_limits<double>::quiet_NaN();
    case 1:
        return std::numeric_limits<double>::infinity();
    case 2:
        return -std::numeric_limits<double>::infinity();
    case 3:
        return data.ConsumeFloatingPoint<double>();
    case 4:
        return -0.0;
    case 5:
        return data.ConsumeFloatingPointInRange<double>(0.0, 1.0);
    default:
        return static_cast<double>(data.ConsumeIntegralInRange<int>(-2000, 2000)) / 4.0;
    }
}

// Joins up to four pieces without separators: "ABCDEF+", "Times", "-" and "Bold" make
// "ABCDEF+Times-Bold". No pieces give an empty name.
std::string fontName(FuzzedDataProvider& data) {
    std::string name;
    const int pieces = data.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < pieces; ++i) {
        if (data.ConsumeBool())
            name += kNamePieces[data.ConsumeIntegralInRange<std::size_t>(0, kNamePieces.size() - 1)];
        else
            name += data.ConsumeRandomLengthString(12);
    }
    return name;
}

// Two of the five selectors give ASCII, which includes "<", "&" and the zero character, so the
// writers' escaping is reached often. The others give any 32-bit value, even above the last
// Unicode code point 0x10FFFF, a stretch of the private use area, or a lone surrogate.
std::uint32_t character(FuzzedDataProvider& data) {
    switch (data.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
        return data.ConsumeIntegral<std::uint32_t>();
    case 1:
        return data.ConsumeIntegralInRange<std::uint32_t>(0xF6F9, 0xF7FF);
    case 2:
        return data.ConsumeIntegralInRange<std::uint32_t>(0xD800, 0xDFFF);
    default:
        return data.ConsumeIntegralInRange<std::uint32_t>(0, 0x7F);
    }
}

// Builds the tree from the top down, drawing each count just before its items. The loops over
// columns, paragraphs, lines and words also stop when the input runs out. That test comes before
// an item, not within it, so the last one may be filled with the provider's lowest values: false,
// 0 and not-a-number.
PageLayout decodeLayout(FuzzedDataProvider& data) {
    PageLayout layout;
    const int fonts = data.ConsumeIntegralInRange<int>(0, 8);
    for (int i = 0; i < fonts; ++i) {
        FontInfo font;
        if (data.ConsumeBool()) font.name = fontName(data);
        font.flags = data.ConsumeIntegral<int>();
        font.mWidth = number(data);
        font.descent = number(data);
        layout.fonts.push_back(font);
    }
    const int webFonts = data.ConsumeIntegralInRange<int>(0, 3);
    for (int i = 0; i < webFonts; ++i)
        layout.webFonts.push_back(data.ConsumeRandomLengthString(16));
    const int columns = data.ConsumeIntegralInRange<int>(0, 3);
    for (int c = 0; c < columns && data.remaining_bytes() > 0; ++c) {
        LayoutColumn& column = layout.columns.emplace_back();
        const int paragraphs = data.ConsumeIntegralInRange<int>(0, 3);
        for (int p = 0; p < paragraphs && data.remaining_bytes() > 0; ++p) {
            LayoutParagraph& paragraph = column.paragraphs.emplace_back();
            const int lines = data.ConsumeIntegralInRange<int>(0, 4);
            for (int l = 0; l < lines && data.remaining_bytes() > 0; ++l) {
                LayoutLine& line = paragraph.lines.emplace_back();
                // Zero is favoured because only lines with rotation 0 get a div on the classic
                // page; the rest of the draw runs from -1 to 4.
                line.rotation = data.ConsumeBool() ? 0 : data.ConsumeIntegralInRange<int>(-1, 4);
                line.xMin = number(data);
                line.yMin = number(data);
                line.xMax = number(data);
                line.yMax = number(data);
                line.fontSize = number(data);
                line.baseline = number(data);
                const int words = data.ConsumeIntegralInRange<int>(0, 6);
                for (int w = 0; w < words && data.remaining_bytes() > 0; ++w) {
                    LayoutWord& word = line.words.emplace_back();
                    const int chars = data.ConsumeIntegralInRange<int>(0, 8);
                    for (int k = 0; k < chars; ++k)
                        word.chars.push_back(character(data));
                    // Half of the draws index an existing font, the others are any int, negative
                    // or past the end. Without fonts the range would be 0 to -1, which the
                    // provider rejects by aborting, so `fonts > 0` has to be tested first.
                    word.font = fonts > 0 && data.ConsumeBool()
                                    ? data.ConsumeIntegralInRange<int>(0, fonts - 1)
                                    : data.ConsumeIntegral<int>();
                    word.fontSize = number(data);
                    word.red = number(data);
                    word.green = number(data);
                    word.blue = number(data);
                    word.invisible = data.ConsumeBool();
                    word.spaceAfter = data.ConsumeBool();
                    // Two separate draws seldom agree, so copying the line's value is what makes
                    // words that share its baseline common.
                    word.baseline = data.ConsumeBool() ? line.baseline : number(data);
                    word.xMin = number(data);
                    word.yMin = number(data);
                    word.xMax = number(data);
                    word.yMax = number(data);
                    // Unlike `font`, this index stays within bounds: with two web fonts it is -1,
                    // 0 or 1, and without any it is -1.
                    word.webFont = webFonts > 0 && data.ConsumeBool()
                                       ? data.ConsumeIntegralInRange<int>(-1, webFonts - 1)
                                       : -1;
                }
            }
        }
    }
    return layout;
}

// Keeps every call as a string of its own, since the classic page is checked by the number and
// position of the writer's calls.
int appendCall(void* stream, const char* bytes, std::size_t length) {
    auto* calls = static_cast<std::vector<std::string>*>(stream);
    calls->emplace_back(bytes, length);
    return static_cast<int>(length);
}

// Joins all calls into one string, so the faithful checks don't depend on how the writer splits
// its output.
int appendText(void* stream, const char* bytes, std::size_t length) {
    static_cast<std::string*>(stream)->append(bytes, length);
    return static_cast<int>(length);
}

// A closing tag doesn't match its opening needle, as "</div>" has a slash where "<div" has a
// letter. Openings and closings can therefore be counted apart.
std::size_t count(const std::string& text, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// Aborts in every build, where assert would vanish under NDEBUG; the fuzzer records the abort as a
// crash.
void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const bool emitInvisible = data.ConsumeBool();
    const double cropWidth = number(data);
    const double cropHeight = number(data);
    const PageLayout layout = decodeLayout(data);

    // The classifier alone: one of the twelve declarations; a positive finite width gives a scale
    // in (0, 1].
    for (const FontInfo& font : layout.fonts) {
        // Starts outside the accepted range, so a classifier that leaves the scale unset for a
        // zero or a positive finite width fails below.
        double scale = -1;
        const std::string declaration = classifyFont(font, scale);
        // rfind with position 0 tests only the start of the string. It also comes first so that
        // back() is not reached on an empty declaration.
        check(declaration.rfind("font-family:", 0) == 0 && declaration.back() == ';');
        if (std::isfinite(font.mWidth) && font.mWidth > 0)
            check(scale >= 0 && scale <= 1); // 0 only when the division underflows
        // Negative zero compares equal to 0 and needs scale 1 too. For negative, infinite or
        // not-a-number widths only the declaration is checked.
        if (font.mWidth == 0) check(scale == 1);
    }

    std::vector<std::string> calls;
    writePageMarkup(layout, cropWidth, cropHeight, "page1.png", emitInvisible, appendCall, &calls);

    // Lines without words count as well: each upright line must yield its div, even an empty one.
    std::size_t uprightLines = 0;
    for (const LayoutColumn& column : layout.columns)
        for (const LayoutParagraph& paragraph : column.paragraphs)
            for (const LayoutLine& line : paragraph.lines)
                uprightLines += line.rotation == 0 ? 1 : 0;

    // Five head literals, a rule per font, three literals, the image, a div per upright line, two.
    check(calls.size() == 5 + layout.fonts.size() + 3 + 1 + uprightLines + 2);
    // The exact count checked above keeps front(), back() and the fixed indexes below within the
    // vector.
    check(calls.front() == "<html>\n" && calls.back() == "</html>\n");
    for (std::size_t i = 0; i < layout.fonts.size(); ++i) {
        const std::string& rule = calls[5 + i];
        // The space after the number matters: "#f1 {" doesn't match the rule of font 10.
        check(rule.rfind("#f" + std::to_string(i) + " { font-family:", 0) == 0);
        check(rule.size() > 3 && rule.compare(rule.size() - 3, 3, " }\n") == 0);
    }
    for (std::size_t i = 0; i < uprightLines; ++i) {
        // The 4 skips the three literals and the image. Two fonts and three upright lines make 16
        // calls: rules at 5 and 6, divs at 11 to 13, the closing two at 14 and 15.
        const std::string& div = calls[5 + layout.fonts.size() + 4 + i];
        check(div.rfind("<div class=\"txt\" style=\"position:absolute; left:", 0) == 0);
        // The size test keeps the unsigned subtraction from wrapping around on a short string.
        check(div.size() >= 7 && div.compare(div.size() - 7, 7, "</div>\n") == 0);
        check(count(div, "<div") == 1 && count(div, "</div>") == 1);
        check(count(div, "<span") == count(div, "</span>"));
    }

    // The faithful page: one document, at most a block per line, every word box closed, the text's
    // own "<" escaped (and the web fonts' names'), so that no tag but the writer's appears.
    std::string faithful;
    writeFaithfulPageMarkup(layout, cropWidth, cropHeight, 1, "page1.png", emitInvisible, nullptr, appendText,
                            &faithful);
    std::size_t lines = 0;
    for (const LayoutColumn& column : layout.columns)
        for (const LayoutParagraph& paragraph : column.paragraphs)
            lines += paragraph.lines.size();
    check(faithful.rfind("<!DOCTYPE html>\n", 0) == 0);
    check(faithful.size() > 8 && faithful.compare(faithful.size() - 8, 8, "</html>\n") == 0);
    check(count(faithful, "<html") == 1 && count(faithful, "<script") == 1 && count(faithful, "<img") == 1);
    check(count(faithful, "<div class=\"l\"") <= lines);
    check(count(faithful, "<div") == count(faithful, "</div>"));
    check(count(faithful, "<span") == count(faithful, "</span>"));
    // Every "<" is a tag of the writer's: the frame's (as in a page without lines) and two per line,
    // strut and word box.
    std::string frame;
    // Carries the same fonts and web fonts but no columns, so the tags they bring appear in both
    // pages and cancel out in the comparison.
    PageLayout frameLayout;
    frameLayout.fonts = layout.fonts;
    frameLayout.webFonts = layout.webFonts;
    writeFaithfulPageMarkup(frameLayout, cropWidth, cropHeight, 1, "page1.png", emitInvisible, nullptr,
                            appendText, &frame);
    const std::size_t lineBlocks = count(faithful, "<div class=\"l\"");
    // Each element counts twice, for its opening and closing tag; the space in "<i " keeps "<img"
    // out. If the frame has 10, one line block with one strut and two word boxes must give 10 + 2
    // + 2 + 4 = 18, and a single unescaped "<" from a word would make it 19.
    check(count(faithful, "<") ==
          count(frame, "<") + 2 * lineBlocks + 2 * count(faithful, "<i ") + 2 * count(faithful, "<span"));
    return 0;
}
