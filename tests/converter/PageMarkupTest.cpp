/*
 * Checks the HTML page writer and its character encoder against exact expected bytes. Small
 * helpers build the expected output as one string per sink call, so a test also fails when the
 * right bytes are cut into different calls. Whole-page tests compare the full list of calls, while
 * the run tests lay out a single line, pick its div out of the calls and compare only the markup
 * inside. The encoder is called directly, one code point at a time, and a final count guards the
 * extent of its remapping.
 */
#include "PageMarkup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// A sink that keeps every call apart, so a test sees both the bytes and how they were cut.
int recordCall(void* stream, const char* bytes, std::size_t length) {
    // The explicit length keeps zero bytes and needs no terminator. The cast holds only while the
    // pointer passed along with this callback is a vector of strings, as in write().
    static_cast<std::vector<std::string>*>(stream)->emplace_back(bytes, length);
    return static_cast<int>(length);
}

// With two font rules this gives ten calls: five up to the base style, the two rules, and three
// that close the style and head and open the body. An empty list leaves just the eight fixed ones.
std::vector<std::string> head(std::initializer_list<std::string> fontRules) {
    std::vector<std::string> calls{
        "<html>\n",
        "<head>\n",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n",
        "<style type=\"text/css\">\n",
        ".txt { white-space:nowrap; }\n",
    };
    calls.insert(calls.end(), fontRules);
    calls.insert(calls.end(), {"</style>\n", "</head>\n", "<body onload=\"start()\">\n"});
    return calls;
}

// Sizes are passed as text so that a test spells out the digits it expects, such as "595" for a
// width of 595.3, instead of repeating the conversion under test.
std::string image(const std::string& width, const std::string& height, const std::string& url) {
    return "<img id=\"background\" style=\"position:absolute; left:0px; top:0px;\" width=\"" + width +
           "\" height=\"" + height + "\" src=\"" + url + "\">\n";
}

// The opening tag, the runs and the closing tag are expected in a single call, however many spans
// the line has.
std::string div(const std::string& left, const std::string& top, const std::string& markup) {
    return "<div class=\"txt\" style=\"position:absolute; left:" + left + "px; top:" + top + "px;\">" +
           markup + "</div>\n";
}

// The size is the one after the font's scaling and truncation, so a 12-point word in font 1 of
// twoFontPage() is expected as 6.
std::string span(int font, int size, const std::string& align, const std::string& colour) {
    return "<span id=\"f" + std::to_string(font) + "\" style=\"font-size:" + std::to_string(size) +
           "px;vertical-align:" + align + ";color:#" + colour + ";\">";
}

// Each char becomes one code point, with no UTF-8 decoding. Keep the input to ASCII: where char is
// signed, a byte such as 0xE9 would turn into 0xFFFFFFE9. Cases that need other code points set
// the word's chars themselves.
std::vector<std::uint32_t> text(const std::string& s) {
    return {s.begin(), s.end()};
}

// Baseline 100 equals the baseline the tests give their lines, so an unchanged word is neither
// raised nor lowered. The fields not set here keep LayoutWord's defaults, which the expected
// markup takes to be font 0, black and visible.
LayoutWord word(const std::string& s, bool spaceAfter = false) {
    LayoutWord w;
    w.chars = text(s);
    w.fontSize = 12;
    w.baseline = 100;
    w.spaceAfter = spaceAfter;
    return w;
}

FontInfo font(const char* name, double mWidth) {
    FontInfo f;
    f.name = name;
    f.mWidth = mWidth;
    return f;
}

// Font 0 keeps its sizes, font 1 halves them (its "m" is half as wide as a serif font's reference).
PageLayout twoFontPage() {
    PageLayout page;
    page.fonts = {font("Helvetica", 0), font("Times-Roman", 0.394)};
    return page;
}

const std::string rule0 = "#f0 { font-family:sans-serif; font-weight:normal; font-style:normal; }\n";
const std::string rule1 = "#f1 { font-family:serif; font-weight:normal; font-style:normal; }\n";

// The image name is fixed here, so expectations built with image() must use the same "page7.png".
std::vector<std::string> write(const PageLayout& page, double width, double height,
                               bool emitInvisible = true) {
    std::vector<std::string> calls;
    writePageMarkup(page, width, height, "page7.png", emitInvisible, recordCall, &calls);
    return calls;
}

// The markup of a page whose only line is `line` (baseline 100, at 10,20).
std::string lineMarkup(std::vector<LayoutWord> words, bool emitInvisible) {
    PageLayout page = twoFontPage();
    LayoutLine line;
    line.xMin = 10;
    line.yMin = 20;
    line.baseline = 100;
    line.words = std::move(words);
    page.columns = {LayoutColumn{{LayoutParagraph{{line}}}}};
    std::vector<std::string> calls = write(page, 612, 792, emitInvisible);
    // The head takes 10 calls with two rules (indices 0 to 9) and the image is call 10, so the div
    // is call 11. The two closing tags follow, which makes 14 in all.
    const std::size_t divCall = head({rule0, rule1}).size() + 1;
    EXPECT_EQ(calls.size(), divCall + 3);
    // EXPECT_EQ records a failure but goes on, so this return keeps the indexing below within the
    // vector. The empty result may equal the markup of a case that expects none, but the test has
    // already failed by then.
    if (calls.size() != divCall + 3) return {};
    const std::string prefix = "<div class=\"txt\" style=\"position:absolute; left:10px; top:20px;\">";
    const std::string suffix = "</div>\n";
    const std::string& d = calls[divCall];
    EXPECT_EQ(d.substr(0, prefix.size()), prefix);
    EXPECT_EQ(d.substr(d.size() - suffix.size()), suffix);
    return d.substr(prefix.size(), d.size() - prefix.size() - suffix.size());
}

// Font rules are expected for the page's fonts even though no text uses them.
TEST(PageMarkup, PageWithoutTextHasHeadRulesImageAndEnd) {
    PageLayout page = twoFontPage();
    std::vector<std::string> expected = head({rule0, rule1});
    expected.insert(expected.end(), {image("612", "792", "page7.png"), "</body>\n", "</html>\n"});
    EXPECT_EQ(write(page, 612, 792), expected);
}

// The page size is cut to whole pixels, not rounded: 841.9 gives 841.
TEST(PageMarkup, PageWithoutFontsHasNoRules) {
    std::vector<std::string> expected = head({});
    expected.insert(expected.end(), {image("595", "841", "page7.png"), "</body>\n", "</html>\n"});
    EXPECT_EQ(write(PageLayout{}, 595.3, 841.9), expected);
}

// The number in each rule's selector is the font's position in the page's list. A style is
// recognised both after a comma, as in "Arial,Bold", and after a hyphen, as in "Courier-Oblique".
TEST(PageMarkup, RulesCarryTheClassifiedDeclarations) {
    PageLayout page;
    page.fonts = {font("ABCDEF+Arial,Bold", 0.833), font("Courier-Oblique", 0), font("Tim", 0)};
    std::vector<std::string> expected =
        head({"#f0 { font-family:sans-serif; font-weight:bold; font-style:normal; }\n",
              "#f1 { font-family:monospace; font-weight:normal; font-style:italic; }\n",
              "#f2 { font-family:serif; font-weight:normal; font-style:normal; }\n"});
    expected.insert(expected.end(), {image("612", "792", "page7.png"), "</body>\n", "</html>\n"});
    EXPECT_EQ(write(page, 612, 792), expected);
}

// Positions truncate toward zero: -3.7 becomes -3, 520.5 becomes 520, and -0.5 becomes 0 without a
// minus sign. A line with rotation 1, 2 or 3 leaves no call at all, not even an empty div.
TEST(PageMarkup, LinesInColumnParagraphLineOrderSkippingRotatedOnes) {
    PageLayout page = twoFontPage();
    auto line = [](double left, double top, int rotation, const std::string& s) {
        LayoutLine l;
        l.xMin = left;
        l.yMin = top;
        l.rotation = rotation;
        l.baseline = 100;
        l.words = {word(s)};
        return l;
    };
    page.columns = {
        LayoutColumn{{LayoutParagraph{{line(72, 72, 0, "a"), line(72, 90, 1, "turned")}},
                      LayoutParagraph{{line(-3.7, -0.5, 0, "b"), line(5, 5, 2, "upside")}}}},
        LayoutColumn{{LayoutParagraph{{line(300.99, 500.5, 3, "up"), line(300.99, 520.5, 0, "c")}}}},
    };
    const std::string run = span(0, 12, "baseline", "000000");
    std::vector<std::string> expected = head({rule0, rule1});
    expected.insert(expected.end(), {
                                        image("612", "792", "page7.png"),
                                        div("72", "72", run + "a</span>"),
                                        div("-3", "0", run + "b</span>"),
                                        div("300", "520", run + "c</span>"),
                                        "</body>\n",
                                        "</html>\n",
                                    });
    EXPECT_EQ(write(page, 612, 792), expected);
}

struct MarkupCase {
    const char* what;
    std::vector<LayoutWord> words;
    bool emitInvisible;
    std::string markup;
};

// GoogleTest uses this to print a failing parameter, which then shows its label instead of raw
// bytes.
std::ostream& operator<<(std::ostream& out, const MarkupCase& c) {
    return out << c.what;
}

// Works on its own copy of the word and returns it, so a case can state just what differs from
// word(). The plain function pointer accepts only lambdas without captures.
LayoutWord with(LayoutWord w, void (*change)(LayoutWord&)) {
    change(w);
    return w;
}

const std::string black12 = span(0, 12, "baseline", "000000");

std::vector<MarkupCase> markupCases() {
    // Font 1 makes any influence of this word visible: if a skipped word still counted as the
    // previous one, the "C" after it would open a new span instead of joining "A".
    LayoutWord invisibleInFont1 = with(word("B"), [](LayoutWord& w) {
        w.invisible = true;
        w.font = 1;
    });
    return {
        {"one run with spaces", {word("Hello", true), word("world")}, true, black12 + "Hello world</span>"},
        {"space after the last word stays in the run", {word("end", true)}, true, black12 + "end </span>"},
        {"font change",
         {word("a", true), with(word("b"), [](LayoutWord& w) { w.font = 1; })},
         true,
         black12 + "a </span>" + span(1, 6, "baseline", "000000") + "b</span>"},
        {"scaled size truncates",
         {with(word("x"),
               [](LayoutWord& w) {
                   w.font = 1;
                   // Half of 13 is 6.5, which is written as 6.
                   w.fontSize = 13;
               })},
         true,
         span(1, 6, "baseline", "000000") + "x</span>"},
        {"sizes compare exactly",
         {word("a"), with(word("b"), [](LayoutWord& w) { w.fontSize = 12.000001; })},
         true,
         black12 + "a</span>" + black12 + "b</span>"},
        {"exactly one point below is baseline",
         {word("a"), with(word("b"), [](LayoutWord& w) { w.baseline = 101; })},
         true,
         black12 + "ab</span>"},
        {"1.01 below is sub",
         {word("a"), with(word("b"), [](LayoutWord& w) { w.baseline = 101.01; })},
         true,
         black12 + "a</span>" + span(0, 12, "sub", "000000") + "b</span>"},
        {"1.01 above is super",
         {word("a"), with(word("b"), [](LayoutWord& w) { w.baseline = 98.99; })},
         true,
         black12 + "a</span>" + span(0, 12, "super", "000000") + "b</span>"},
        {"no baseline is baseline",
         {word("a"), with(word("b"), [](LayoutWord& w) { w.baseline = std::nan(""); })},
         true,
         black12 + "ab</span>"},
        {"colour components truncate",
         {with(word("r"),
               [](LayoutWord& w) {
                   // Components are scaled by 255 and cut: 127.5 gives 7f, 255 gives ff and
                   // 254.745 gives fe.
                   w.red = 0.5;
                   w.green = 1;
                   w.blue = 0.999;
               })},
         true,
         span(0, 12, "baseline", "7ffffe") + "r</span>"},
        {"each colour component splits runs",
         {word("a"), with(word("b"), [](LayoutWord& w) { w.blue = 1; }),
          with(word("c"), [](LayoutWord& w) { w.blue = 1; }),
          with(word("d"),
               [](LayoutWord& w) {
                   // Blue stays as in the words before, so green alone must split the run. 0.0625
                   // * 255 is 15.9375, written as 0f.
                   w.blue = 1;
                   w.green = 0.0625;
               })},
         true,
         black12 + "a</span>" + span(0, 12, "baseline", "0000ff") + "bc</span>" +
             span(0, 12, "baseline", "000fff") + "d</span>"},
        {"invisible words are emitted by default",
         {word("A"), invisibleInFont1, word("C")},
         true,
         black12 + "A</span>" + span(1, 6, "baseline", "000000") + "B</span>" + black12 + "C</span>"},
        {"skipped invisible word leaves the previous word",
         {word("A"), invisibleInFont1, word("C")},
         false,
         black12 + "AC</span>"},
        {"only invisible words give an empty line",
         {invisibleInFont1, with(word("x"), [](LayoutWord& w) { w.invisible = true; })},
         false,
         ""},
        {"no words", {}, true, ""},
        {"escapes markup characters but not quotes",
         {word("<a href=\"x\">&'\x01\x7f")},
         true,
         black12 + "&lt;a href=\"x\"&gt;&amp;'\x01\x7f</span>"},
        {"private-use remap before escape",
         {with(word(""),
               [](LayoutWord& w) {
                   // 0xF726 maps to an ampersand and must come out as "&amp;", which proves that
                   // the remap runs before the escaping. 0xF6FB has no mapping and keeps its
                   // three-byte form.
                   w.chars = {0xF761, 0xF6FB, 0xF726, 0x1F600};
               })},
         true,
         black12 + "A\xEF\x9B\xBB&amp;\xF0\x9F\x98\x80</span>"},
    };
}

class LineMarkup : public testing::TestWithParam<MarkupCase> {};

TEST_P(LineMarkup, BuildsRuns) {
    EXPECT_EQ(lineMarkup(GetParam().words, GetParam().emitInvisible), GetParam().markup);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineMarkup, testing::ValuesIn(markupCases()));

// The bytes are a std::string because the case for code point 0 expects one zero byte, which a C
// string could not tell from empty output.
struct CharCase {
    std::uint32_t u;
    std::string bytes;
};

std::ostream& operator<<(std::ostream& out, const CharCase& c) {
    return out << "U+" << std::hex << c.u;
}

class HtmlChar : public testing::TestWithParam<CharCase> {};

TEST_P(HtmlChar, IsWrittenAs) {
    // Starting from text that is already there shows that the function appends and does not
    // overwrite.
    std::string out = "prefix";
    appendHtmlChar(out, GetParam().u);
    EXPECT_EQ(out, "prefix" + GetParam().bytes);
}

using namespace std::string_literals;

// The plain code points sit at the edges where the encoding grows by a byte, such as 0x7FF and
// 0x800. Surrogates are encoded like other three-byte values, the scheme goes on to six bytes at
// 0x7FFFFFFF, and anything with the top bit set is expected to write nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlChar,
    testing::Values(
        CharCase{'A', "A"}, CharCase{0, "\0"s}, CharCase{'"', "\""}, CharCase{'\'', "'"},
        CharCase{'&', "&amp;"}, CharCase{'<', "&lt;"}, CharCase{'>', "&gt;"}, CharCase{0x80, "\xC2\x80"},
        CharCase{0xE9, "\xC3\xA9"}, CharCase{0x7FF, "\xDF\xBF"}, CharCase{0x800, "\xE0\xA0\x80"},
        CharCase{0xD800, "\xED\xA0\x80"}, CharCase{0xDFFF, "\xED\xBF\xBF"}, CharCase{0xFFFF, "\xEF\xBF\xBF"},
        CharCase{0x10000, "\xF0\x90\x80\x80"}, CharCase{0x1F600, "\xF0\x9F\x98\x80"},
        CharCase{0x10FFFF, "\xF4\x8F\xBF\xBF"}, CharCase{0x1FFFFF, "\xF7\xBF\xBF\xBF"},
        CharCase{0x200000, "\xF8\x88\x80\x80\x80"}, CharCase{0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF"},
        CharCase{0x4000000, "\xFC\x84\x80\x80\x80\x80"}, CharCase{0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
        CharCase{0x80000000u, ""},
        // The private-use remap: ends of every range, and neighbours that stay.
        CharCase{0xF6F8, "\xEF\x9B\xB8"}, CharCase{0xF6F9, "\xC5\x81"}, CharCase{0xF6FA, "\xC5\x92"},
        CharCase{0xF6FB, "\xEF\x9B\xBB"}, CharCase{0xF6FC, "\xEF\x9B\xBC"}, CharCase{0xF6FD, "\xC5\xA0"},
        CharCase{0xF6FE, "\xEF\x9B\xBE"}, CharCase{0xF6FF, "\xC5\xBD"}, CharCase{0xF721, "!"},
        CharCase{0xF724, "$"}, CharCase{0xF726, "&amp;"}, CharCase{0xF730, "0"}, CharCase{0xF739, "9"},
        CharCase{0xF73F, "?"}, CharCase{0xF761, "A"}, CharCase{0xF77A, "Z"}, CharCase{0xF7A1, "\xC2\xA1"},
        CharCase{0xF7A2, "\xC2\xA2"}, CharCase{0xF7BF, "\xC2\xBF"}, CharCase{0xF7E0, "\xC3\x80"},
        CharCase{0xF7F6, "\xC3\x96"}, CharCase{0xF7F7, "\xEF\x9F\xB7"}, CharCase{0xF7F8, "\xC3\x98"},
        CharCase{0xF7FE, "\xC3\x9E"}, CharCase{0xF7FF, "\xC5\xB8"}, CharCase{0xF800, "\xEF\xA0\x80"}));

// The listed cases pin the ends of the ranges and this count pins what lies between: 4 code points
// below 0xF700, 4 single punctuation marks, 10 digits, 26 letters, then 3, 23, 7 and 1 from 0xF7A1
// up make 78.
TEST(HtmlChar, RemapsExactly78PrivateUseCodePoints) {
    int remapped = 0;
    for (std::uint32_t u = 0xF6F9; u <= 0xF7FF; ++u) {
        std::string out;
        appendHtmlChar(out, u);
        // Each value in the loop lies between 0x800 and 0xFFFF, so its unmapped form has exactly
        // three bytes. 0xF6FB, for example, gives EF 9B BB.
        const std::string plain{static_cast<char>(0xE0 + (u >> 12)),
                                static_cast<char>(0x80 + ((u >> 6) & 0x3F)),
                                static_cast<char>(0x80 + (u & 0x3F))};
        if (out != plain) ++remapped;
    }
    EXPECT_EQ(remapped, 78);
}

} // namespace
