// Links, outline and title of faithful pages: read from real PDFs through the engine, and written into
// the pages and the guide.
#include "Navigation.h"
#include "ConverterMain.h"
#include "NavigationPages.h"
#include "PdfEngine.h"

#include "PdfBuilder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The lines of `text` that start with `prefix`, each ending in "\n".
std::string linesStarting(const std::string& text, const std::string& prefix) {
    std::istringstream lines(text);
    std::string line, found;
    while (std::getline(lines, line))
        if (line.rfind(prefix, 0) == 0) found += line + "\n";
    return found;
}

std::string linkAnnotation(const std::string& rect, const std::string& rest) {
    return "<< /Type /Annot /Subtype /Link /Rect [" + rect + "] /Border [0 0 0] " + rest + " >>";
}

std::string uriLink(const std::string& rect, const std::string& uri) {
    return linkAnnotation(rect, "/A << /S /URI /URI (" + uri + ") >>");
}

// Three pages of 300 x 200 points. Page 1 holds the word "Next" under a link to a place on page 2, a
// link to a named destination on page 2, addresses of the schemes kept, and one link of every kind
// that is dropped; page 2 is the target; page 3 is turned a quarter turn and holds one link. The
// outline: "Intro <b>&" (to the top of page 1) with one kid in UTF-16 (to the named destination), then
// a PDFDocEncoding title leading to page 3. The document's title holds markup.
std::string linkedPdf() {
    PdfBuilder pdf;
    const int outlines = pdf.object("<< /Type /Outlines /First {object 1} /Last {object 3} /Count 3 >>");
    pdf.object(
        "<< /Title (Intro <b>&) /Parent {object 0} /Next {object 3} /First {object 2} /Last {object 2} "
        "/Count 1 /Dest [{page 1} /XYZ 0 200 null] >>");
    pdf.object("<< /Title <FEFF00DC006200650072002003C0> /Parent {object 1} /Dest (chapter) >>");
    pdf.object("<< /Title (\x80 Bullet) /Parent {object 0} /Prev {object 1} /Dest [{page 3} /Fit] >>");
    const int notAPage = pdf.object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.catalogEntries("/Outlines {object " + std::to_string(outlines) +
                       "} /Names << /Dests << /Names [(chapter) [{page 2} /FitH 120]] >> >>");
    pdf.info("/Title (Report <draft> & co)");

    pdf.beginPage(300, 200);
    pdf.text(20, 150, "Next");
    pdf.annotation(linkAnnotation("18 145 50 162", "/Dest [{page 2} /XYZ 0 150 null]"));
    pdf.annotation(linkAnnotation("60 145 90 162", "/A << /S /GoTo /D (chapter) >>"));
    pdf.annotation(uriLink("100 145 120 162", "https://example.org/a?b=1&c=2"));
    pdf.annotation(uriLink("130 145 150 162", "mailto:someone@example.org"));
    pdf.annotation(uriLink("160 145 180 162", "HTTP://EXAMPLE.ORG/\"q\""));
    pdf.annotation(uriLink("280 180 400 400", "http://example.org/corner")); // clipped to the page
    // Dropped: other schemes, other actions, destinations outside the range or nowhere, no action.
    for (const char* uri : {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,<b>x</b>",
                            "u:comp.text.tex", " javascript:alert(2)", "java\tscript:alert(3)"})
        pdf.annotation(uriLink("10 10 20 20", uri));
    pdf.annotation(linkAnnotation("10 10 20 20", "/A << /S /Launch /F (evil.sh) >>"));
    pdf.annotation(linkAnnotation("10 10 20 20", "/A << /S /GoToR /F (other.pdf) /D [0 /Fit] >>"));
    pdf.annotation(linkAnnotation("10 10 20 20", "/A << /S /JavaScript /JS (app.alert(1)) >>"));
    pdf.annotation(linkAnnotation("10 10 20 20", "/A << /S /ResetForm >>"));
    pdf.annotation(linkAnnotation("10 10 20 20", "/Dest [{page 3} /Fit]"));
    pdf.annotation(linkAnnotation("10 10 20 20", "/Dest [{object " + std::to_string(notAPage) + "} /Fit]"));
    pdf.annotation(linkAnnotation("10 10 20 20", "/Dest (nosuch)"));
    pdf.annotation(linkAnnotation("10 10 20 20", "/Dest [99 /Fit]")); // a page number past the end
    pdf.annotation(linkAnnotation("10 10 20 20", "/Dest [-1 /Fit]")); // page 0
    pdf.annotation(linkAnnotation("10 10 20 20", ""));
    pdf.annotation(uriLink("400 400 500 500", "https://example.org/outside")); // wholly outside: left out

    pdf.beginPage(300, 200);
    pdf.text(20, 150, "Target");

    pdf.beginPage(300, 200);
    pdf.setRotation(90);
    pdf.annotation(linkAnnotation("10 20 50 40", "/Dest [{page 1} /Fit]"));
    return pdf.build();
}

class NavigationTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        std::ofstream(pdfPath, std::ios::binary) << linkedPdf();
    }

    // Converts pages first..last of the linked document into "out" with -faithful.
    int convertFaithful(int first, int last) {
        std::filesystem::create_directory(out);
        std::vector<std::string> storage{
            "corvaset",          pdfPath, out, "-faithful", "-q", "-f", std::to_string(first), "-l",
            std::to_string(last)};
        std::vector<char*> argv;
        for (std::string& arg : storage)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        return converterMain(static_cast<int>(storage.size()), argv.data());
    }

    TempDir dir;
    const std::string pdfPath = dir.file("linked.pdf");
    const std::string out = dir.file("out");
};

// The engine's reading: rectangles in the page's points from its top-left corner as shown (turned
// pages included), targets resolved, and every dropped link with its reason.
TEST_F(NavigationTest, LinksAreReadWithTheirPlacesTargetsAndReasons) {
    const EngineConfig config(std::string(), true);
    PdfDocument document(pdfPath);
    ASSERT_TRUE(document.ok());

    const std::vector<PageLink> links = readPageLinks(document, 1);
    ASSERT_EQ(links.size(), 22u); // the one wholly outside the page is left out
    const auto rect = [](const PageLink& link) {
        std::ostringstream text;
        text << link.xMin << "," << link.yMin << "," << link.xMax << "," << link.yMax;
        return text.str();
    };
    EXPECT_EQ(rect(links[0]), "18,38,50,55");
    EXPECT_EQ(links[0].target.kind, LinkTarget::Kind::Page);
    EXPECT_EQ(links[0].target.page, 2);
    EXPECT_EQ(links[0].target.top.value_or(-1), 50);
    EXPECT_EQ(links[1].target.page, 2); // the named destination
    EXPECT_EQ(links[1].target.top.value_or(-1), 80);
    EXPECT_EQ(links[2].target.kind, LinkTarget::Kind::Address);
    EXPECT_EQ(links[2].target.address, "https://example.org/a?b=1&c=2");
    EXPECT_EQ(rect(links[5]), "280,0,300,20");

    std::vector<LinkDrop> drops;
    for (std::size_t i = 6; i < links.size(); ++i)
        drops.push_back(links[i].drop);
    const std::vector<LinkDrop> expected = {
        LinkDrop::Scheme,         LinkDrop::Scheme,         LinkDrop::Scheme,
        LinkDrop::Scheme,         LinkDrop::Scheme,         LinkDrop::Scheme,
        LinkDrop::OtherAction,    LinkDrop::OtherAction,    LinkDrop::OtherAction,
        LinkDrop::OtherAction,    LinkDrop::None,           LinkDrop::BadDestination,
        LinkDrop::BadDestination, LinkDrop::BadDestination, LinkDrop::BadDestination,
        LinkDrop::NoAction};
    EXPECT_EQ(drops, expected);
    for (std::size_t i = 6; i < links.size(); ++i) {
        if (links[i].drop != LinkDrop::None) {
            EXPECT_EQ(links[i].target.kind, LinkTarget::Kind::None) << i;
        }
    }

    // Page 3 is turned a quarter turn clockwise: its user space's y runs to the right.
    const std::vector<PageLink> turned = readPageLinks(document, 3);
    ASSERT_EQ(turned.size(), 1u);
    EXPECT_EQ(rect(turned[0]), "20,10,40,50");
    EXPECT_EQ(readPageLinks(document, 0).size(), 0u);
    EXPECT_EQ(readPageLinks(document, 4).size(), 0u);

    // Converting pages 1 and 2: the link to page 3 goes too.
    const DocumentNavigation navigation = readNavigation(document, 1, 2);
    EXPECT_EQ(navigation.counts.made, 6u);
    EXPECT_EQ(navigation.counts.dropped.at(LinkDrop::Scheme), 6u);
    EXPECT_EQ(navigation.counts.dropped.at(LinkDrop::OtherAction), 4u);
    EXPECT_EQ(navigation.counts.dropped.at(LinkDrop::OutsideRange), 1u);
    EXPECT_EQ(navigation.counts.dropped.at(LinkDrop::BadDestination), 4u);
    EXPECT_EQ(navigation.counts.dropped.at(LinkDrop::NoAction), 1u);
    EXPECT_EQ(navigation.title, "Report <draft> & co");
    ASSERT_EQ(navigation.outline.entries.size(), 3u);
    EXPECT_EQ(navigation.outline.entries[1].title, "\xC3\x9C"
                                                   "ber \xCF\x80");
    EXPECT_EQ(navigation.outline.entries[2].title, "\xE2\x80\xA2 Bullet");

    // A document with more links than are kept: the first ones stay, the rest are counted.
    const DocumentNavigation capped = readNavigation(document, 1, 2, 4);
    EXPECT_EQ(capped.counts.made, 4u);
    EXPECT_EQ(capped.counts.dropped.at(LinkDrop::TooMany), 2u);
    EXPECT_EQ(capped.linksOf(1).size(), 4u);
}

// Through the converter: page 1's links as anchors over their rectangles, page 2's places by
// fragment, the guide's outline, and the document's title on the pages.
TEST_F(NavigationTest, FaithfulPagesCarryLinksPlacesTitleAndTheGuideTheOutline) {
    ASSERT_EQ(convertFaithful(1, 2), kConverterOk);
    const std::string page1 = readFile(out + "/page1.html");
    EXPECT_EQ(
        linesStarting(page1, "<a "),
        "<a class=\"k\" href=\"page2.html#y50\" style=\"left:18px;top:38px;width:32px;height:17px\" "
        "aria-label=\"Next\"></a>\n"
        "<a class=\"k\" href=\"page2.html#y80\" style=\"left:60px;top:38px;width:30px;height:17px\" "
        "aria-label=\"Page 2\"></a>\n"
        "<a class=\"k\" href=\"https://example.org/a?b=1&amp;c=2\" target=\"_blank\" "
        "rel=\"noopener noreferrer\" style=\"left:100px;top:38px;width:20px;height:17px\" "
        "aria-label=\"https://example.org/a?b=1&amp;c=2\"></a>\n"
        "<a class=\"k\" href=\"mailto:someone@example.org\" target=\"_blank\" rel=\"noopener noreferrer\" "
        "style=\"left:130px;top:38px;width:20px;height:17px\" "
        "aria-label=\"mailto:someone@example.org\"></a>\n"
        "<a class=\"k\" href=\"HTTP://EXAMPLE.ORG/&quot;q&quot;\" target=\"_blank\" rel=\"noopener "
        "noreferrer\" style=\"left:160px;top:38px;width:20px;height:17px\" "
        "aria-label=\"HTTP://EXAMPLE.ORG/&quot;q&quot;\"></a>\n"
        "<a class=\"k\" href=\"http://example.org/corner\" target=\"_blank\" rel=\"noopener noreferrer\" "
        "style=\"left:280px;top:0px;width:20px;height:20px\" "
        "aria-label=\"http://example.org/corner\"></a>\n");
    EXPECT_EQ(linesStarting(page1, "<span class=\"p\""),
              "<span class=\"p\" id=\"y0\" style=\"top:0px\"></span>\n");
    EXPECT_NE(page1.find("<title>Report &lt;draft&gt; &amp; co \xE2\x80\x93 Page 1</title>\n"),
              std::string::npos);
    // Nothing of the dropped links reaches the page.
    for (const char* dropped :
         {"javascript", "file:", "data:", "comp.text.tex", "evil", "other.pdf", "page3"})
        EXPECT_EQ(page1.find(dropped), std::string::npos) << dropped;

    const std::string page2 = readFile(out + "/page2.html");
    EXPECT_EQ(linesStarting(page2, "<span class=\"p\""),
              "<span class=\"p\" id=\"y50\" style=\"top:50px\"></span>\n"
              "<span class=\"p\" id=\"y80\" style=\"top:80px\"></span>\n");
    EXPECT_EQ(linesStarting(page2, "<a "), "");

    EXPECT_EQ(readFile(out + "/guide.html"),
              "<html>\r\n"
              "<head>\r\n"
              "<meta charset=\"UTF-8\">\r\n"
              "<title>Report &lt;draft&gt; &amp; co</title>\r\n"
              "<style>\r\n"
              "nav { font-size:0.9em; }\r\n"
              "nav ul { margin:0 0 0.6em; padding-left:1em; }\r\n"
              "nav li { margin:0.2em 0; }\r\n"
              "</style>\r\n"
              "</head>\r\n"
              "<body>\r\n"
              "<nav aria-label=\"Outline\">\r\n"
              "<ul>\r\n"
              "<li><a href=\"page1.html#y0\" target=\"contents\">Intro &lt;b&gt;&amp;</a>\r\n"
              "<ul>\r\n"
              "<li><a href=\"page2.html#y80\" target=\"contents\">\xC3\x9C"
              "ber \xCF\x80</a></li>\r\n"
              "</ul></li>\r\n"
              "<li>\xE2\x80\xA2 Bullet</li>\r\n"
              "</ul>\r\n"
              "</nav>\r\n"
              "<a href=\"page1.html\" target=\"contents\">page 1</a><br>\r\n"
              "<a href=\"page2.html\" target=\"contents\">page 2</a><br>\r\n"
              "</body>\r\n"
              "</html>\r\n");
}

// Classic pages stay as they are: no links, no places, the guide without an outline.
TEST_F(NavigationTest, ClassicPagesHaveNoLinks) {
    std::filesystem::create_directory(out);
    std::vector<std::string> storage{"corvaset", pdfPath, out, "-q"};
    std::vector<char*> argv;
    for (std::string& arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    ASSERT_EQ(converterMain(static_cast<int>(storage.size()), argv.data()), kConverterOk);
    EXPECT_EQ(readFile(out + "/page1.html").find("<a "), std::string::npos);
    EXPECT_EQ(readFile(out + "/guide.html").find("<nav"), std::string::npos);
}

// An outline of `count` entries at the top level, or, with `nested`, each the only kid of the one
// before; with `loop` the last leads back to the first.
std::string outlinePdf(int count, bool nested, bool loop) {
    PdfBuilder pdf;
    pdf.beginPage(300, 200);
    const auto ref = [](int object) { return "{object " + std::to_string(object) + "}"; };
    pdf.object("<< /Type /Outlines /First {object 1} /Last " + ref(nested ? 1 : count) + " >>");
    for (int i = 1; i <= count; ++i) {
        std::string item = "<< /Title (Entry " + std::to_string(i) + ") /Dest [{page 1} /Fit]";
        item += " /Parent " + ref(nested ? i - 1 : 0);
        const int next = i < count ? i + 1 : (loop ? 1 : 0);
        if (next != 0) item += (nested ? " /First " : " /Next ") + ref(next) + (nested ? " /Count 1" : "");
        pdf.object(item + " >>");
    }
    pdf.catalogEntries("/Outlines {object 0}");
    return pdf.build();
}

// Loops end where they come back, and outlines too long or too deep are cut, with a note; quickly.
TEST_F(NavigationTest, HostileOutlinesEndQuicklyAndAreCutWithANote) {
    struct Case {
        const char* name;
        int count;
        bool nested, loop;
        std::size_t entries;
        bool cut;
    };
    const Case cases[] = {
        {"siblings looping", 3, false, true, 3, false},
        {"kids looping", 3, true, true, 3, false},
        {"100,000 siblings", 100'000, false, false, kMaxOutlineEntries, true},
        {"40 levels", 40, true, false, kMaxOutlineDepth + 1, true},
    };
    const EngineConfig config(std::string(), true);
    for (const Case& c : cases) {
        std::ofstream(pdfPath, std::ios::binary | std::ios::trunc) << outlinePdf(c.count, c.nested, c.loop);
        PdfDocument document(pdfPath);
        ASSERT_TRUE(document.ok()) << c.name;
        const auto start = std::chrono::steady_clock::now();
        const DocumentNavigation navigation = readNavigation(document, 1, 1);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(navigation.outline.entries.size(), c.entries) << c.name;
        EXPECT_EQ(navigation.outline.cut, c.cut) << c.name;
        EXPECT_LT(seconds, 30) << c.name; // a hang, not a timing goal
        const std::string markup = outlineMarkup(navigation);
        EXPECT_EQ(markup.find("<p>The outline is cut here") != std::string::npos, c.cut) << c.name;
        // Every list opened is closed.
        std::size_t opened = 0, closed = 0;
        for (std::size_t at = markup.find("<ul>"); at != std::string::npos; at = markup.find("<ul>", at + 1))
            ++opened;
        for (std::size_t at = markup.find("</ul>"); at != std::string::npos;
             at = markup.find("</ul>", at + 1))
            ++closed;
        EXPECT_EQ(opened, closed) << c.name;
    }
}

// The title: the document information's (UTF-16 with its mark), else XMP's dc:title (its references
// read), else none.
TEST_F(NavigationTest, TitleComesFromTheInformationElseFromXmp) {
    const std::string xmp =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description><dc:title><rdf:Alt>"
        "<rdf:li xml:lang=\"x-default\">Annual &amp; &#x3C0; report</rdf:li></rdf:Alt>"
        "</dc:title></rdf:Description></rdf:RDF></x:xmpmeta>";
    struct Case {
        std::string info;
        bool withXmp;
        std::string title;
    };
    const Case cases[] = {
        {"/Title <FEFF00DC0062006500720020006D0069007200>", true,
         "\xC3\x9C"
         "ber mir"},
        {"/Title (  )", true, "Annual & \xCF\x80 report"},
        {"/Author (Someone)", true, "Annual & \xCF\x80 report"},
        {"", false, ""},
        {"/Title (Line\nbreak)", false, "Line break"},
    };
    const EngineConfig config(std::string(), true);
    for (const Case& c : cases) {
        PdfBuilder pdf;
        pdf.beginPage(300, 200);
        if (!c.info.empty()) pdf.info(c.info);
        if (c.withXmp) {
            const int metadata =
                pdf.object("<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) +
                           " >>\nstream\n" + xmp + "\nendstream");
            pdf.catalogEntries("/Metadata {object " + std::to_string(metadata) + "}");
        }
        ASSERT_TRUE(pdf.save(pdfPath));
        PdfDocument document(pdfPath);
        ASSERT_TRUE(document.ok()) << c.info;
        EXPECT_EQ(readDocumentTitle(document), c.title) << c.info;
    }
}

} // namespace
