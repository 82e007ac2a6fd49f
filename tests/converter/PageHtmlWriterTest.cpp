#include "PageHtmlWriter.h"

#include "PdfBuilder.h"
#include "PngReader.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PageOutput {
    int result = -1;
    std::string html;
    std::string png;
};

class PageHtmlWriterTest : public ::testing::Test {
  protected:
    // Writes page `page` of the PDF with a fresh writer at `dpi`.
    PageOutput convert(const PdfBuilder& pdf, int page, double dpi = 150, bool emitInvisible = true) {
        const std::string path = dir.file("doc.pdf");
        EXPECT_TRUE(pdf.save(path));
        PdfDocument doc(path);
        EXPECT_TRUE(doc.ok());
        PageHtmlWriter writer(dpi);
        writer.setEmitInvisibleText(emitInvisible);
        writer.beginDocument(doc);
        PageOutput out;
        out.result = writer.writePage(page, "page1.png", appendToString, &out.html, appendToString, &out.png);
        return out;
    }

    // Dark pixels (any component below 128) of the image inside a rectangle given in points.
    static int darkPixels(const DecodedPng& png, double dpi, double left, double top, double right,
                          double bottom) {
        const double scale = dpi / 72.0;
        int count = 0;
        for (int y = static_cast<int>(top * scale); y < static_cast<int>(bottom * scale) && y < png.height;
             ++y)
            for (int x = static_cast<int>(left * scale); x < static_cast<int>(right * scale) && x < png.width;
                 ++x) {
                const DecodedPng::Rgb p = png.at(x, y);
                if (p.red < 128 || p.green < 128 || p.blue < 128) ++count;
            }
        return count;
    }

    TempDir dir;
    EngineConfig config{std::string(), true};
};

} // namespace

TEST_F(PageHtmlWriterTest, LetterPageGivesAPlainRgbPngAtTheResolution) {
    PdfBuilder pdf;
    pdf.beginPage(612, 792);
    pdf.text(72, 700, "Hello world");
    const PageOutput out = convert(pdf, 1);
    ASSERT_EQ(out.result, 0);

    const DecodedPng png = decodePng(out.png);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 1275);
    EXPECT_EQ(png.height, 1650);
    EXPECT_EQ(png.bitDepth, 8);
    EXPECT_EQ(png.colorType, 2);
    EXPECT_EQ(png.interlace, 0);
    ASSERT_GE(png.chunks.size(), 3u);
    EXPECT_EQ(png.chunks.front(), "IHDR");
    EXPECT_EQ(png.chunks.back(), "IEND");
    for (std::size_t i = 1; i + 1 < png.chunks.size(); ++i)
        EXPECT_EQ(png.chunks[i], "IDAT");
}

TEST_F(PageHtmlWriterTest, ImageLeavesOutUprightTextAndDrawsTurnedText) {
    PdfBuilder pdf;
    pdf.beginPage(612, 792);
    pdf.text(72, 700, "Upright", {.size = 36}); // top band, y 60..110 from the top
    pdf.text(300, 400, "Turned",
             {.size = 36, .a = 0, .b = 1, .c = -1, .d = 0}); // runs upward from (300, 392)
    pdf.text(500, 100, "Mirrored", {.size = 36, .a = -1});   // runs leftward from x 500
    pdf.fillRect(72, 200, 100, 50, 0, 0, 0);
    const PageOutput out = convert(pdf, 1, 72);
    ASSERT_EQ(out.result, 0);
    const DecodedPng png = decodePng(out.png);
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, 612);

    EXPECT_EQ(darkPixels(png, 72, 60, 50, 612, 120), 0);        // where the upright text was: plain white
    EXPECT_GT(darkPixels(png, 72, 260, 200, 310, 400), 100);    // the turned word
    EXPECT_GT(darkPixels(png, 72, 300, 660, 510, 700), 100);    // the mirrored word
    EXPECT_EQ(darkPixels(png, 72, 80, 550, 160, 585), 80 * 35); // the rectangle, fully black
}

// A page shown turned by a quarter turn either way is as wide as its box is tall, in the image and in
// the image element; half a turn keeps the sizes. Upright text of the page turns with it, so it is
// drawn in the image and left out of the HTML.
TEST_F(PageHtmlWriterTest, RotatedPageTurnsTheImageAndItsHtmlBox) {
    struct Case {
        int rotation;
        int pngWidth, pngHeight;
        const char* imageSize;
    };
    const Case cases[] = {
        {90, 1650, 1275, " width=\"792\" height=\"612\" src=\"page1.png\">\n"},
        {180, 1275, 1650, " width=\"612\" height=\"792\" src=\"page1.png\">\n"},
        {270, 1650, 1275, " width=\"792\" height=\"612\" src=\"page1.png\">\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("/Rotate " + std::to_string(c.rotation));
        PdfBuilder pdf;
        pdf.beginPage(612, 792);
        pdf.setRotation(c.rotation);
        pdf.text(72, 700, "Sideways");
        const PageOutput out = convert(pdf, 1);
        ASSERT_EQ(out.result, 0);
        const DecodedPng png = decodePng(out.png);
        EXPECT_EQ(png.width, c.pngWidth);
        EXPECT_EQ(png.height, c.pngHeight);
        EXPECT_GT(darkPixels(png, 150, 0, 0, 792, 792), 0); // the text turned with the page is drawn
        EXPECT_NE(out.html.find(c.imageSize), std::string::npos) << out.html;
        EXPECT_EQ(out.html.find("Sideways"), std::string::npos);
    }
}

TEST_F(PageHtmlWriterTest, HtmlSizesTheImageToTheCropBoxAndPlacesLines) {
    PdfBuilder pdf;
    pdf.beginPage(700, 900);
    pdf.setCropBox(100, 50, 695.3, 891.9);
    pdf.text(172, 800, "Hello world");
    pdf.text(172, 700, "Hidden", {.renderMode = 3});
    const PageOutput out = convert(pdf, 1);
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(decodePng(out.png).width, 1240);

    EXPECT_EQ(out.html.rfind("<html>\n<head>\n", 0), 0u) << out.html;
    EXPECT_NE(
        out.html.find("<img id=\"background\" style=\"position:absolute; left:0px; top:0px;\" width=\"595\" "
                      "height=\"841\" src=\"page1.png\">\n"),
        std::string::npos)
        << out.html;
    // Left edge 172 - 100 points; top edge 891.9 - 800 less the font's ascent (0.718 x 12).
    EXPECT_NE(
        out.html.find("<div class=\"txt\" style=\"position:absolute; left:72px; top:83px;\"><span id=\"f0\""),
        std::string::npos)
        << out.html;
    EXPECT_NE(out.html.find(">Hello world</span></div>\n"), std::string::npos) << out.html;
    EXPECT_NE(out.html.find(">Hidden</span></div>\n"), std::string::npos) << out.html;
    ASSERT_GE(out.html.size(), 16u);
    EXPECT_EQ(out.html.substr(out.html.size() - 16), "</body>\n</html>\n");

    const PageOutput skipped = convert(pdf, 1, 150, false);
    EXPECT_EQ(skipped.html.find("Hidden"), std::string::npos);
    EXPECT_NE(skipped.html.find(">Hello world</span></div>\n"), std::string::npos);
}

TEST_F(PageHtmlWriterTest, RunsFollowTheFontColourAndBaselineOfEveryGlyph) {
    PdfBuilder pdf;
    pdf.beginPage(300, 200);
    pdf.defineFont("Deep", {.descent = -600});
    pdf.textRuns(20, 180, {{"Hel", {}}, {"lo", {.font = "Helvetica-Bold"}}, {" world", {}}});
    pdf.textRuns(20, 150, {{"black", {}}, {"blue", {.blue = 1}}});
    pdf.textRuns(20, 120, {{"Note", {}}, {"1", {.rise = 4}}, {" end", {}}});
    pdf.textRuns(20, 60, {{"Big ", {.font = "Deep", .size = 20}}, {"small", {.font = "Deep", .size = 10}}});
    const PageOutput out = convert(pdf, 1, 72);
    ASSERT_EQ(out.result, 0);
    // Helvetica's glyphs reach 0.718 em above the baseline, the defined font's 0.75 em; the defined
    // font's glyphs are all equally wide, so the engine takes it for a monospaced font.
    EXPECT_EQ(out.html,
              "<html>\n"
              "<head>\n"
              "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
              "<style type=\"text/css\">\n"
              ".txt { white-space:nowrap; }\n"
              "#f0 { font-family:sans-serif; font-weight:normal; font-style:normal; }\n"
              "#f1 { font-family:sans-serif; font-weight:bold; font-style:normal; }\n"
              "#f2 { font-family:monospace; font-weight:normal; font-style:normal; }\n"
              "</style>\n"
              "</head>\n"
              "<body onload=\"start()\">\n"
              "<img id=\"background\" style=\"position:absolute; left:0px; top:0px;\" width=\"300\" "
              "height=\"200\" src=\"page1.png\">\n"
              "<div class=\"txt\" style=\"position:absolute; left:20px; top:11px;\">"
              "<span id=\"f0\" style=\"font-size:12px;vertical-align:baseline;color:#000000;\">Hel</span>"
              "<span id=\"f1\" style=\"font-size:12px;vertical-align:baseline;color:#000000;\">lo </span>"
              "<span id=\"f0\" style=\"font-size:12px;vertical-align:baseline;color:#000000;\">world</span>"
              "</div>\n"
              "<div class=\"txt\" style=\"position:absolute; left:20px; top:41px;\">"
              "<span id=\"f0\" style=\"font-size:12px;vertical-align:baseline;color:#000000;\">black</span>"
              "<span id=\"f0\" style=\"font-size:12px;vertical-align:baseline;color:#0000ff;\">blue</span>"
              "</div>\n"
              "<div class=\"txt\" style=\"position:absolute; left:20px; top:67px;\">"
              "<span id=\"f0\" style=\"font-size:12px;vertical-align:baseline;color:#000000;\">Note</span>"
              "<span id=\"f0\" style=\"font-size:12px;vertical-align:super;color:#000000;\">1 </span>"
              "<span id=\"f0\" style=\"font-size:12px;vertical-align:baseline;color:#000000;\">end</span>"
              "</div>\n"
              "<div class=\"txt\" style=\"position:absolute; left:20px; top:125px;\">"
              "<span id=\"f2\" style=\"font-size:16px;vertical-align:baseline;color:#000000;\">Big </span>"
              "<span id=\"f2\" style=\"font-size:8px;vertical-align:baseline;color:#000000;\">small</span>"
              "</div>\n"
              "</body>\n"
              "</html>\n");
}

TEST_F(PageHtmlWriterTest, RightToLeftLinesReadFromTheRight) {
    // Hebrew drawn from left to right as it shows: "gimel dalet" left of "alef bet". The font's
    // glyphs are half an em wide: a monospaced font narrower than its reference (12 x 0.5 / 0.6).
    PdfBuilder pdf;
    pdf.beginPage(300, 200);
    pdf.defineFont("Hebrew",
                   {.unicode = {{'a', U"\u05D0"}, {'b', U"\u05D1"}, {'g', U"\u05D2"}, {'d', U"\u05D3"}}});
    pdf.text(20, 150, "dg ba", {.font = "Hebrew"});
    const PageOutput out = convert(pdf, 1, 72);
    ASSERT_EQ(out.result, 0);
    EXPECT_NE(out.html.find("<div class=\"txt\" style=\"position:absolute; left:20px; top:41px;\">"
                            "<span id=\"f0\" style=\"font-size:10px;vertical-align:baseline;color:#000000;\">"
                            "\xE2\x80\xAB\xD7\x90\xD7\x91 \xD7\x92\xD7\x93\xE2\x80\xAC</span></div>\n"),
              std::string::npos)
        << out.html;
}

TEST_F(PageHtmlWriterTest, PageThatCannotBeRenderedFailsBeforeAnyHtml) {
    PdfBuilder pdf;
    pdf.beginPage();
    const PageOutput out = convert(pdf, 2);
    EXPECT_EQ(out.result, 10);
    EXPECT_EQ(out.html, "");
    EXPECT_EQ(out.png, "");
}

// An accent drawn from another font than its letter, as TeX draws math accents: before the letter
// (x hat) or after it (u tilde), it is the letter's combining mark in the letter's run; beside a
// letter it stays a word of its own font.
TEST_F(PageHtmlWriterTest, AnAccentFromAnotherFontStaysOnItsLetter) {
    PdfBuilder pdf;
    pdf.beginPage(300, 200);
    const TextStyle roman{.font = "Times-Roman"};
    const TextStyle italic{.font = "Times-Italic"};
    // The circumflex, 3.996 points wide, from 21.2; the x, 5.328 wide, from 20.496 under it.
    pdf.textRuns(21.2, 180,
                 {{"\x88", roman}, {"x", italic, -4.7}, {" + ", roman}, {"u", italic}, {"\x98", roman, -5}});
    pdf.textRuns(20, 150, {{"b", italic}, {"\x88", roman}});
    const PageOutput out = convert(pdf, 1, 72);
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(
        out.html,
        "<html>\n"
        "<head>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
        "<style type=\"text/css\">\n"
        ".txt { white-space:nowrap; }\n"
        "#f0 { font-family:serif; font-weight:normal; font-style:normal; }\n"
        "#f1 { font-family:serif; font-weight:normal; font-style:italic; }\n"
        "</style>\n"
        "</head>\n"
        "<body onload=\"start()\">\n"
        "<img id=\"background\" style=\"position:absolute; left:0px; top:0px;\" width=\"300\" "
        "height=\"200\" src=\"page1.png\">\n"
        "<div class=\"txt\" style=\"position:absolute; left:20px; top:11px;\">"
        "<span id=\"f1\" style=\"font-size:12px;vertical-align:baseline;color:#000000;\">x\xCC\x82 </span>"
        "<span id=\"f0\" style=\"font-size:11px;vertical-align:baseline;color:#000000;\">+ </span>"
        "<span id=\"f1\" style=\"font-size:12px;vertical-align:baseline;color:#000000;\">u\xCC\x83</span>"
        "</div>\n"
        "<div class=\"txt\" style=\"position:absolute; left:20px; top:41px;\">"
        "<span id=\"f1\" style=\"font-size:12px;vertical-align:baseline;color:#000000;\">b</span>"
        "<span id=\"f0\" style=\"font-size:11px;vertical-align:baseline;color:#000000;\">\xCB\x86</span>"
        "</div>\n"
        "</body>\n"
        "</html>\n");
}

// Lowered and raised pieces keep their own alignment without moving the rest of their line: the TeX
// logo as TeX sets it (a small A raised to the top of the T, the E lowered by half an ex), a chemical
// formula's lowered figure and an exponent. The main text stays on the baseline.
TEST_F(PageHtmlWriterTest, LinesKeepTheBaselineTheirTextStandsOn) {
    PdfBuilder pdf;
    pdf.beginPage(300, 200);
    const TextStyle ten{.font = "Times-Roman", .size = 10};
    const TextStyle twelve{.font = "Times-Roman", .size = 12};
    pdf.textRuns(20, 180,
                 {{"The ", ten},
                  {"L", ten},
                  {"A", {.font = "Times-Roman", .size = 7, .rise = 2}, -3.6},
                  {"T", ten, -1.5},
                  {"E", {.font = "Times-Roman", .size = 10, .rise = -2.25}, -1.667},
                  {"X", ten, -1.25},
                  {" logo", ten}});
    pdf.textRuns(
        20, 150,
        {{"Water is H", twelve}, {"2", {.font = "Times-Roman", .size = 8, .rise = -3}}, {"O", twelve}});
    pdf.textRuns(20, 120, {{"Area x", twelve}, {"2", {.font = "Times-Roman", .size = 8, .rise = 5}}});
    const PageOutput out = convert(pdf, 1, 72);
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(
        out.html,
        "<html>\n"
        "<head>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
        "<style type=\"text/css\">\n"
        ".txt { white-space:nowrap; }\n"
        "#f0 { font-family:serif; font-weight:normal; font-style:normal; }\n"
        "</style>\n"
        "</head>\n"
        "<body onload=\"start()\">\n"
        "<img id=\"background\" style=\"position:absolute; left:0px; top:0px;\" width=\"300\" "
        "height=\"200\" src=\"page1.png\">\n"
        "<div class=\"txt\" style=\"position:absolute; left:20px; top:13px;\">"
        "<span id=\"f0\" style=\"font-size:9px;vertical-align:baseline;color:#000000;\">The L</span>"
        "<span id=\"f0\" style=\"font-size:6px;vertical-align:super;color:#000000;\">A</span>"
        "<span id=\"f0\" style=\"font-size:9px;vertical-align:baseline;color:#000000;\">T</span>"
        "<span id=\"f0\" style=\"font-size:9px;vertical-align:sub;color:#000000;\">E</span>"
        "<span id=\"f0\" style=\"font-size:9px;vertical-align:baseline;color:#000000;\">X logo</span>"
        "</div>\n"
        "<div class=\"txt\" style=\"position:absolute; left:20px; top:41px;\">"
        "<span id=\"f0\" style=\"font-size:11px;vertical-align:baseline;color:#000000;\">Water is H</span>"
        "<span id=\"f0\" style=\"font-size:7px;vertical-align:sub;color:#000000;\">2</span>"
        "<span id=\"f0\" style=\"font-size:11px;vertical-align:baseline;color:#000000;\">O</span>"
        "</div>\n"
        "<div class=\"txt\" style=\"position:absolute; left:20px; top:69px;\">"
        "<span id=\"f0\" style=\"font-size:11px;vertical-align:baseline;color:#000000;\">Area x</span>"
        "<span id=\"f0\" style=\"font-size:7px;vertical-align:super;color:#000000;\">2</span>"
        "</div>\n"
        "</body>\n"
        "</html>\n");
}
