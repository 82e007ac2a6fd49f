// Faithful pages: the whole page in the image, and the text over it, transparent, word by word where
// the PDF draws it.
#include "FaithfulMarkup.h"
#include "PageHtmlWriter.h"

#include "PdfBuilder.h"
#include "PngReader.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string faithfulMarkup(const PageLayout& layout, bool emitInvisible = true) {
    std::string html;
    writeFaithfulPageMarkup(layout, 300.5, 200, 4, "page4.png", emitInvisible, nullptr, appendToString,
                            &html);
    return html;
}

// The lines of the page's text: everything between the image and the end of the page box.
std::string textLines(const std::string& html) {
    const std::string afterImage = "px\">\n";
    const std::size_t image = html.find("<img ");
    const std::size_t from = html.find(afterImage, image);
    const std::size_t to = html.find("</div>\n<script>");
    if (image == std::string::npos || from == std::string::npos || to == std::string::npos) return "(none)";
    return html.substr(from + afterImage.size(), to - from - afterImage.size());
}

LayoutWord word(const std::string& text, double xMin, double baseline, double width, bool spaceAfter,
                double size = 10) {
    LayoutWord w;
    w.chars.assign(text.begin(), text.end());
    w.fontSize = size;
    w.baseline = baseline;
    w.xMin = xMin;
    w.xMax = xMin + width;
    w.yMin = baseline - size * 0.75;
    w.yMax = baseline + size * 0.25;
    w.spaceAfter = spaceAfter;
    return w;
}

PageLayout layoutOf(std::vector<LayoutLine> lines) {
    PageLayout layout;
    layout.fonts.push_back(FontInfo{.name = std::string("Times-Bold")});
    layout.fonts.push_back(FontInfo{.name = std::string("Courier")});
    LayoutParagraph paragraph;
    paragraph.lines = std::move(lines);
    layout.columns.push_back(LayoutColumn{{paragraph}});
    return layout;
}

LayoutLine lineOf(std::vector<LayoutWord> words, double baseline, int rotation = 0) {
    LayoutLine line;
    line.rotation = rotation;
    line.baseline = baseline;
    line.words = std::move(words);
    return line;
}

} // namespace

TEST(FaithfulMarkup, WholePageIsValidHtmlWithTheImageAtTheCropBoxAndOneBlockPerLine) {
    const PageLayout layout =
        layoutOf({lineOf({word("A&B", 20, 50, 30.25, true), word("<c>", 55, 50, 12, false)}, 50)});
    EXPECT_EQ(
        faithfulMarkup(layout),
        "<!DOCTYPE html>\n"
        "<html>\n"
        "<head>\n"
        "<meta charset=\"UTF-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width\">\n"
        "<title>Page 4</title>\n"
        "<style>\n"
        "body { margin:0; }\n"
        "#page { position:relative; overflow:hidden; }\n"
        "#page img { position:absolute; left:0; top:0; }\n"
        ".l { position:absolute; height:0; line-height:0; white-space:pre; color:transparent; }\n"
        ".l>i { display:inline-block; width:0; }\n"
        ".l>span { display:inline-block; line-height:normal; transform-origin:0 0; font-kerning:none; }\n"
        ".k { position:absolute; }\n"
        ".p { position:absolute; left:0; }\n"
        ".f0 { font-family:serif; font-weight:bold; font-style:normal; }\n"
        ".f1 { font-family:monospace; font-weight:normal; font-style:normal; }\n"
        "</style>\n"
        "</head>\n"
        "<body>\n"
        "<div id=\"page\" style=\"width:300.5px;height:200px\">\n"
        "<img src=\"page4.png\" alt=\"\" style=\"width:300.5px;height:200px\">\n"
        "<div class=\"l\" style=\"left:20px;top:29px\"><i style=\"height:21px\"></i>"
        "<span class=\"f0\" style=\"font-size:10px;width:30.25px\">A&amp;B </span>"
        "<span class=\"f0\" style=\"font-size:10px;margin-left:4.75px;width:12px\">&lt;c&gt;</span></div>\n"
        "</div>\n"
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
        "</script>\n"
        "</body>\n"
        "</html>\n");
}

// Words a web font shows are drawn in it, in their colour (black by the font's rule), with the family
// of the page font it stands for should it not load: its words standing equally far apart after a
// space, each as wide as its glyphs' advances, make one run spaced by its word spacing; another
// distance, colour or web font starts another run, and a word with kerning of its own (its glyphs'
// advances not its width) keeps its own box; words the image shows stay apart, transparent.
TEST(FaithfulMarkup, WebFontWordsAreDrawnInRunsOfEqualSpacing) {
    std::vector<LayoutWord> words = {word("One", 20, 50, 15, true),    word("two", 40, 50, 12, true),
                                     word("three", 57, 50, 20, true),  word("Four", 84, 50, 16, true),
                                     word("red", 110, 50, 10, true),   word("v1", 125, 50, 8, true),
                                     word("plain", 140, 50, 20, false)};
    for (std::size_t i = 0; i < 6; ++i) {
        words[i].webFont = i == 5 ? 1 : 0;
        words[i].webWidth = words[i].xMax - words[i].xMin;
    }
    words[4].red = 1;
    words[5].font = 1; // Courier: the fallback of its web font is monospace
    std::vector<LayoutWord> kerned = {word("x", 20, 80, 10, true), word("AV", 35, 80, 15, true),
                                      word("y", 55, 80, 10, false)};
    for (LayoutWord& w : kerned) {
        w.webFont = 0;
        w.webWidth = w.xMax - w.xMin;
    }
    kerned[1].webWidth = 16;
    PageLayout layout = layoutOf({lineOf(words, 50), lineOf(kerned, 80)});
    layout.webFonts = {"font12.woff", "font3v1.woff"};
    const std::string html = faithfulMarkup(layout);
    EXPECT_NE(
        html.find(
            ".f1 { font-family:monospace; font-weight:normal; font-style:normal; }\n"
            "@font-face { font-family:\"w0\"; src:url(\"font12.woff\") format(\"woff\"); }\n"
            ".w0 { font-family:\"w0\", serif; font-weight:normal; font-style:normal; color:#000; }\n"
            "@font-face { font-family:\"w1\"; src:url(\"font3v1.woff\") format(\"woff\"); }\n"
            ".w1 { font-family:\"w1\", monospace; font-weight:normal; font-style:normal; color:#000; }\n"
            "</style>\n"),
        std::string::npos)
        << html;
    EXPECT_EQ(
        textLines(html),
        "<div class=\"l\" style=\"left:20px;top:29px\"><i style=\"height:21px\"></i>"
        "<span class=\"f0 w0\" style=\"font-size:10px;width:57px;word-spacing:5px\">One two three </span>"
        "<span class=\"f0 w0\" style=\"font-size:10px;margin-left:7px;width:16px\">Four </span>"
        "<span class=\"f0 w0\" style=\"font-size:10px;margin-left:10px;width:10px;color:#ff0000\">red </span>"
        "<span class=\"f1 w1\" style=\"font-size:10px;margin-left:5px;width:8px\">v1 </span>"
        "<span class=\"f0\" style=\"font-size:10px;margin-left:7px;width:20px\">plain</span></div>\n"
        "<div class=\"l\" style=\"left:20px;top:59px\"><i style=\"height:21px\"></i>"
        "<span class=\"f0 w0\" style=\"font-size:10px;width:10px\">x </span>"
        "<span class=\"f0 w0\" style=\"font-size:10px;margin-left:5px;width:15px\">AV </span>"
        "<span class=\"f0 w0\" style=\"font-size:10px;margin-left:5px;width:10px\">y</span></div>\n");
}

// Words keep their own place, size and baseline: a raised and a lowered word, one that overlaps the
// word before, a second font; the strut rises above the tallest word and its raise.
TEST(FaithfulMarkup, WordsKeepTheirStartSizeAndDistanceFromTheBaseline) {
    LayoutWord exponent = word("2", 31.5, 46.125, 3.3333, false, 7);
    LayoutWord lowered = word("i", 36, 52.5, 2, true, 7);
    LayoutWord overlapping = word("x", 37, 50, 5, false);
    overlapping.font = 1;
    const PageLayout layout =
        layoutOf({lineOf({word("E", 20.004, 50, 11.5, false), exponent, lowered, overlapping}, 50)});
    EXPECT_EQ(textLines(faithfulMarkup(layout)),
              "<div class=\"l\" style=\"left:20px;top:25px\"><i style=\"height:25px\"></i>"
              "<span class=\"f0\" style=\"font-size:10px;width:11.5px\">E</span>"
              "<span class=\"f0\" style=\"font-size:7px;width:3.33px;vertical-align:3.88px\">2</span>"
              "<span class=\"f0\" "
              "style=\"font-size:7px;margin-left:1.17px;width:2px;vertical-align:-2.5px\">i </span>"
              "<span class=\"f1\" style=\"font-size:10px;margin-left:-1px;width:5px\">x</span></div>\n");
}

// Turned lines start where their baseline starts and turn about that point; invisible words go when
// asked; a line of right-to-left letters is one box over the line in reading order.
TEST(FaithfulMarkup, TurnedRightToLeftAndInvisibleLines) {
    LayoutWord down = word("Down", 0, 0, 0, false);
    down.xMin = 100;
    down.xMax = 110;
    down.yMin = 40;
    down.yMax = 70;
    down.baseline = 102.5;
    LayoutWord up = down;
    up.chars = {'U', 'p'};
    up.baseline = 107.5;
    LayoutWord hidden = word("hidden", 20, 150, 30, false);
    hidden.invisible = true;
    LayoutWord alefBet = word("", 60, 180, 10, false);
    alefBet.chars = {0x202B, 0x5D0, 0x5D1};
    alefBet.spaceAfter = true;
    LayoutWord gimel = word("", 40, 180, 5, false);
    gimel.chars = {0x5D2, 0x202C};
    const PageLayout layout = layoutOf({lineOf({down}, 102.5, 1), lineOf({up}, 107.5, 3),
                                        lineOf({hidden}, 150), lineOf({alefBet, gimel}, 180)});
    EXPECT_EQ(
        textLines(faithfulMarkup(layout, false)),
        "<div class=\"l\" style=\"left:102.5px;top:19px;transform-origin:0 21px;transform:rotate(90deg)\">"
        "<i style=\"height:21px\"></i><span class=\"f0\" "
        "style=\"font-size:10px;width:30px\">Down</span></div>\n"
        "<div class=\"l\" style=\"left:107.5px;top:49px;transform-origin:0 21px;transform:rotate(270deg)\">"
        "<i style=\"height:21px\"></i><span class=\"f0\" "
        "style=\"font-size:10px;width:30px\">Up</span></div>\n"
        "<div class=\"l\" style=\"left:40px;top:159px\"><i style=\"height:21px\"></i>"
        "<span class=\"f0\" style=\"font-size:10px;width:30px\">\u202B\u05D0\u05D1 "
        "\u05D2\u202C</span></div>\n");
    EXPECT_NE(faithfulMarkup(layout, true).find(">hidden</span>"), std::string::npos);
}

namespace {

class FaithfulPageWriter : public ::testing::Test {
  protected:
    std::string convert(const PdfBuilder& pdf, bool faithful, std::string& png) {
        const std::string path = dir.file("doc.pdf");
        EXPECT_TRUE(pdf.save(path));
        PdfDocument doc(path);
        EXPECT_TRUE(doc.ok());
        PageHtmlWriter writer(72);
        writer.setFaithful(faithful);
        writer.beginDocument(doc);
        std::string html;
        EXPECT_EQ(writer.writePage(1, "page1.png", appendToString, &html, appendToString, &png), 0);
        return html;
    }

    static int darkPixels(const DecodedPng& png, int left, int top, int right, int bottom) {
        int count = 0;
        for (int y = top; y < bottom && y < png.height; ++y)
            for (int x = left; x < right && x < png.width; ++x)
                if (png.at(x, y).red < 128) ++count;
        return count;
    }

    TempDir dir;
    EngineConfig config{std::string(), true};
};

} // namespace

// Through the engine: the image keeps the upright text that a classic page leaves to the browser,
// and each word stands at the engine's left edge and baseline, as wide as the font's advances.
TEST_F(FaithfulPageWriter, ImageKeepsTheTextAndWordsStandWhereThePdfDrawsThem) {
    PdfBuilder pdf;
    pdf.beginPage(612, 792);
    pdf.text(72, 700, "Hello world"); // Helvetica 12: "Hello" 27.336 wide, a space 3.336, "world" 28.668
    std::string classicPng, faithfulPng;
    convert(pdf, false, classicPng);
    const std::string html = convert(pdf, true, faithfulPng);
    const DecodedPng classic = decodePng(classicPng), faithful = decodePng(faithfulPng);
    ASSERT_TRUE(classic.ok && faithful.ok);
    EXPECT_EQ(darkPixels(classic, 60, 70, 200, 100), 0);
    EXPECT_GT(darkPixels(faithful, 72, 80, 132, 93), 100);
    EXPECT_EQ(textLines(html), "<div class=\"l\" style=\"left:72px;top:67px\"><i style=\"height:25px\"></i>"
                               "<span class=\"f0\" style=\"font-size:12px;width:27.34px\">Hello </span>"
                               "<span class=\"f0\" style=\"font-size:12px;margin-left:3.34px;width:28.67px\">"
                               "world</span></div>\n");
}

// Glyphs of TeX's math extension and symbol fonts whose names the engine does not know come out as
// the characters their names say, in both formats, sized variants and delimiter pieces included; a
// name the engine knows, and a code without a name of ours, stay as the engine reads them.
TEST_F(FaithfulPageWriter, TexMathGlyphsAreTheCharactersTheirNamesSay) {
    PdfBuilder pdf;
    pdf.beginPage(300, 200);
    pdf.defineFont("CMEX10", {.glyphNames = {{'X', "summationdisplay"},
                                             {'Y', "productdisplay"},
                                             {'R', "integraltext"},
                                             {'h', "angbracketleftBig"},
                                             {'0', "parenlefttp"},
                                             {'A', "A"},
                                             {'Z', "nosuchglyph"}}});
    pdf.defineFont("CMSY10", {.glyphNames = {{'7', "mapsto"}, {'0', "prime"}}});
    pdf.text(20, 150, "XYRh0AZ", {.font = "CMEX10"});
    pdf.text(20, 100, "70", {.font = "CMSY10"});
    for (const bool faithful : {false, true}) {
        SCOPED_TRACE(faithful ? "faithful" : "classic");
        std::string png;
        const std::string html = convert(pdf, faithful, png);
        EXPECT_NE(html.find("\u2211\u220F\u222B\u27E8(AZ<"), std::string::npos) << html;
        EXPECT_NE(html.find("\u21A6\u2032<"), std::string::npos) << html;
    }
}
