#include "FontStyle.h"
#include "PageMarkup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// Hostile pages: whatever the engine hands the page writer (odd font names, numbers that are not
// numbers, pages of tens of thousands of words), the page HTML stays well formed and nothing crashes.

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct FontNameCase {
    const char* label;
    std::optional<std::string> name;
    int flags;
    const char* declaration;
};

class OddFontName : public testing::TestWithParam<FontNameCase> {};

TEST_P(OddFontName, IsClassifiedByItsBytes)
{
    FontInfo font;
    font.name = GetParam().name;
    font.flags = GetParam().flags;
    double scale = -1;
    EXPECT_EQ(classifyFont(font, scale), GetParam().declaration);
    EXPECT_EQ(scale, 1.0);
}

constexpr const char* kSans = "font-family:sans-serif; font-weight:normal; font-style:normal;";
constexpr const char* kSansBold = "font-family:sans-serif; font-weight:bold; font-style:normal;";
constexpr const char* kSerif = "font-family:serif; font-weight:normal; font-style:normal;";
constexpr const char* kMonoItalic = "font-family:monospace; font-weight:normal; font-style:italic;";

INSTANTIATE_TEST_SUITE_P(
    Names, OddFontName,
    testing::Values(
        FontNameCase{"Absent", std::nullopt, 0, kSans},
        FontNameCase{"AbsentWithFlags", std::nullopt, 2, kSerif},
        FontNameCase{"Empty", std::string(), 0, kSans},
        FontNameCase{"SevenBytesTagOnly", std::string("ABCDEF+"), 2, kSerif},     // no tag stripped, no family
        FontNameCase{"SevenCapitals", std::string("ABCDEFG"), 0, kSans},
        FontNameCase{"TagThenSuffixOnly", std::string("ABCDEF+Bold"), 0, kSans}, // "Bold" is no suffix of "Bold"
        FontNameCase{"OnlyPlus", std::string("+"), 0, kSans},
        FontNameCase{"NulInside", std::string("Times\0Bold", 10), 0, kSansBold},
        FontNameCase{"NulAsTag", std::string("\0\0\0\0\0\0+Times", 12), 0, kSans},
        FontNameCase{"OnlyNuls", std::string(7, '\0'), 0, kSans},
        FontNameCase{"InvalidUtf8", std::string("\xff\xfe\xc3(Courier"), 0, kSans},
        FontNameCase{"InvalidUtf8BeforeSuffix", std::string("\xc3(-Bold"), 0, kSansBold},
        FontNameCase{"TrailingInvalidByte", std::string("Courier-Oblique\xff"), 0, kSans},
        FontNameCase{"FamilyThenInvalidByte", std::string("Courier\x80-Oblique"), 2, "font-family:serif; font-weight:normal; font-style:italic;"},
        FontNameCase{"LoneSeparatorBeforeSuffix", std::string("-Bold"), 0, kSansBold},
        FontNameCase{"HighBitCapitals", std::string("\xc1\xc2\xc3\xc4\xc5\xc6+Courier-Oblique"), 0,
                     "font-family:sans-serif; font-weight:normal; font-style:italic;"}, // no tag, no family
        FontNameCase{"TaggedCourier", std::string("QWERTY+courier-oblique"), 0, kMonoItalic},
        FontNameCase{"Megabyte", std::string(1 << 20, 'A'), 0, kSans},
        FontNameCase{"AllFlags", std::string("\x01"), -1, "font-family:monospace; font-weight:bold; font-style:italic;"}),
    [](const testing::TestParamInfo<FontNameCase>& c) { return std::string(c.param.label); });

TEST(OddFontWidth, WidthsThatAreNotNumbersKeepScaleOne)
{
    for (const double width : {kNaN, kInf, -kInf}) {
        FontInfo font;
        font.mWidth = width;
        double scale = -1;
        classifyFont(font, scale);
        EXPECT_TRUE(scale == 1.0 || width == -kInf) << width;
        EXPECT_FALSE(std::isnan(scale)) << width;
    }
}

// A sink that keeps every call apart.
int recordCall(void* stream, const char* bytes, std::size_t length)
{
    static_cast<std::vector<std::string>*>(stream)->emplace_back(bytes, length);
    return static_cast<int>(length);
}

std::string joined(const std::vector<std::string>& calls)
{
    std::string all;
    for (const std::string& call : calls)
        all += call;
    return all;
}

std::size_t count(const std::string& haystack, const std::string& needle)
{
    std::size_t n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

LayoutWord oneCharWord(std::uint32_t c)
{
    LayoutWord word;
    word.chars = {c};
    word.fontSize = 12;
    word.baseline = 100;
    return word;
}

PageLayout singleLinePage(std::vector<LayoutWord> words, double lineBaseline = 100)
{
    PageLayout layout;
    layout.fonts.push_back(FontInfo{std::string("Helvetica"), 0, 0, -0.2});
    LayoutLine line;
    line.xMin = 10;
    line.yMin = 20;
    line.baseline = lineBaseline;
    line.words = std::move(words);
    layout.columns.push_back({{LayoutParagraph{{line}}}});
    return layout;
}

// The div of the page's only line, without its line feed.
std::string onlyDiv(const PageLayout& layout)
{
    std::vector<std::string> calls;
    writePageMarkup(layout, 612, 792, "page1.png", true, recordCall, &calls);
    const std::string all = joined(calls);
    const std::size_t begin = all.find("<div");
    const std::size_t end = all.find("</div>\n");
    if (begin == std::string::npos || end == std::string::npos)
        return {};
    return all.substr(begin, end + 6 - begin);
}

struct BaselineCase {
    const char* label;
    double word;
    double line;
    const char* alignment;
};

class OddBaseline : public testing::TestWithParam<BaselineCase> {};

TEST_P(OddBaseline, GivesAnAlignmentAndNoCrash)
{
    LayoutWord word = oneCharWord('x');
    word.baseline = GetParam().word;
    const std::string markup = onlyDiv(singleLinePage({word}, GetParam().line));
    EXPECT_NE(markup.find(std::string("vertical-align:") + GetParam().alignment + ";"), std::string::npos) << markup;
}

INSTANTIATE_TEST_SUITE_P(Baselines, OddBaseline,
                         testing::Values(BaselineCase{"WordNaN", kNaN, 100, "baseline"},
                                         BaselineCase{"LineNaN", 100, kNaN, "baseline"},
                                         BaselineCase{"BothNaN", kNaN, kNaN, "baseline"},
                                         BaselineCase{"BothInfinite", kInf, kInf, "baseline"},
                                         BaselineCase{"WordInfinite", kInf, 100, "sub"},
                                         BaselineCase{"WordMinusInfinite", -kInf, 100, "super"},
                                         BaselineCase{"LineInfinite", 100, kInf, "super"}),
                         [](const testing::TestParamInfo<BaselineCase>& c) { return std::string(c.param.label); });

// Two NaN-baseline words in the same style stay in one run: NaN compares unequal to itself, but the
// alignment it gives does not.
TEST(OddNumbers, NaNBaselinesDoNotSplitRuns)
{
    LayoutWord a = oneCharWord('a');
    LayoutWord b = oneCharWord('b');
    a.baseline = kNaN;
    b.baseline = kNaN;
    EXPECT_EQ(onlyDiv(singleLinePage({a, b}, kNaN)),
              "<div class=\"txt\" style=\"position:absolute; left:10px; top:20px;\">"
              "<span id=\"f0\" style=\"font-size:12px;vertical-align:baseline;color:#000000;\">ab</span></div>");
}

// Sizes, colours and positions that are not numbers or not finite become bounded integers.
TEST(OddNumbers, SizesColoursAndEdgesThatAreNotNumbers)
{
    LayoutWord nan = oneCharWord('n');
    nan.fontSize = kNaN;
    nan.red = kNaN;
    nan.green = kInf;
    nan.blue = -kInf;
    LayoutWord huge = oneCharWord('h');
    huge.fontSize = 1e300;
    PageLayout layout = singleLinePage({nan, huge});
    LayoutLine& line = layout.columns[0].paragraphs[0].lines[0];
    line.xMin = kNaN;
    line.yMin = -kInf;
    std::vector<std::string> calls;
    writePageMarkup(layout, kNaN, kInf, "page1.png", true, recordCall, &calls);
    const std::string all = joined(calls);
    EXPECT_NE(all.find("width=\"0\" height=\"2147483647\""), std::string::npos) << all;
    EXPECT_NE(all.find("left:0px; top:-2147483648px;"), std::string::npos) << all;
    EXPECT_NE(all.find("font-size:0px;vertical-align:baseline;color:#007fffffff-80000000;\">n"), std::string::npos)
        << all;
    EXPECT_NE(all.find("font-size:2147483647px;"), std::string::npos) << all;
    EXPECT_EQ(count(all, "<span"), count(all, "</span>"));
}

// Words that name no entry of the font list still get a run (scale 1), never a read out of bounds.
TEST(OddNumbers, WordsWithFontsOutsideTheList)
{
    LayoutWord below = oneCharWord('a');
    below.font = -1;
    LayoutWord beyond = oneCharWord('b');
    beyond.font = 1000000;
    EXPECT_EQ(onlyDiv(singleLinePage({below, beyond})),
              "<div class=\"txt\" style=\"position:absolute; left:10px; top:20px;\">"
              "<span id=\"f-1\" style=\"font-size:12px;vertical-align:baseline;color:#000000;\">a</span>"
              "<span id=\"f1000000\" style=\"font-size:12px;vertical-align:baseline;color:#000000;\">b</span></div>");
}

// Characters beyond 31 bits have no encoding and are left out; escapes still apply to the rest.
TEST(OddNumbers, CharactersBeyondThirtyOneBits)
{
    LayoutWord word = oneCharWord('<');
    word.chars = {'<', 0x80000000u, 0xFFFFFFFFu, 0, '&'};
    const std::string markup = onlyDiv(singleLinePage({word}));
    EXPECT_NE(markup.find(std::string(">&lt;\0&amp;</span>", 18)), std::string::npos) << markup;
}

constexpr std::size_t kManyWords = 50000;

// One line of fifty thousand one-letter words in one style: one run, every letter in order.
TEST(ManyWords, OneLineOfFiftyThousandWords)
{
    std::vector<LayoutWord> words;
    std::string letters;
    for (std::size_t i = 0; i < kManyWords; ++i) {
        const auto c = static_cast<std::uint32_t>('a' + i % 26);
        words.push_back(oneCharWord(c));
        words.back().spaceAfter = i % 2 == 0;
        letters += static_cast<char>(c);
        if (i % 2 == 0)
            letters += ' ';
    }
    EXPECT_EQ(onlyDiv(singleLinePage(std::move(words))),
              "<div class=\"txt\" style=\"position:absolute; left:10px; top:20px;\">"
              "<span id=\"f0\" style=\"font-size:12px;vertical-align:baseline;color:#000000;\">" +
                  letters + "</span></div>");
}

// Fifty thousand words, each in a colour of its own: one run each, all closed.
TEST(ManyWords, FiftyThousandRunsInOneLine)
{
    std::vector<LayoutWord> words;
    for (std::size_t i = 0; i < kManyWords; ++i) {
        words.push_back(oneCharWord('x'));
        words.back().red = static_cast<double>(i % 256) / 255.0;
        words.back().blue = static_cast<double>(i / 256 % 256) / 255.0;
    }
    const std::string markup = onlyDiv(singleLinePage(std::move(words)));
    EXPECT_EQ(count(markup, "<span"), kManyWords);
    EXPECT_EQ(count(markup, "</span>"), kManyWords);
}

// Fifty thousand lines of one tiny word each, spread over columns and paragraphs: one div and one
// sink call per line, in order, among as many fonts.
TEST(ManyWords, FiftyThousandLinesAndFonts)
{
    PageLayout layout;
    for (std::size_t i = 0; i < kManyWords; ++i)
        layout.fonts.push_back(FontInfo{"F" + std::to_string(i), 0, 0.1, -0.2});
    layout.columns.resize(50);
    for (std::size_t i = 0; i < kManyWords; ++i) {
        LayoutColumn& column = layout.columns[i % 50];
        if (column.paragraphs.empty() || column.paragraphs.back().lines.size() == 10)
            column.paragraphs.emplace_back();
        LayoutLine line;
        line.rotation = static_cast<int>(i % 5 == 4); // every fifth line is turned and left out
        line.xMin = static_cast<double>(i % 600);
        line.yMin = static_cast<double>(i / 600);
        line.baseline = 100;
        LayoutWord word = oneCharWord('.');
        word.fontSize = 0.5;
        word.font = static_cast<int>(i);
        line.words.push_back(word);
        column.paragraphs.back().lines.push_back(line);
    }
    std::vector<std::string> calls;
    writePageMarkup(layout, 612, 792, "page1.png", true, recordCall, &calls);
    const std::size_t upright = kManyWords / 5 * 4;
    ASSERT_EQ(calls.size(), 5 + kManyWords + 3 + 1 + upright + 2);
    EXPECT_EQ(calls[5], "#f0 { font-family:sans-serif; font-weight:normal; font-style:normal; }\n");
    EXPECT_EQ(calls[5 + kManyWords + 4],
              "<div class=\"txt\" style=\"position:absolute; left:0px; top:0px;\">"
              "<span id=\"f0\" style=\"font-size:0px;vertical-align:baseline;color:#000000;\">.</span></div>\n");
    EXPECT_EQ(calls.back(), "</html>\n");
}

} // namespace
