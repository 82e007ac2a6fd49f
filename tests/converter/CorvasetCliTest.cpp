/*
 * Runs the command-line converter as a separate program and checks what a caller can observe: the
 * exit code, the exact text on both output streams, and the files left in the target folder. The
 * fixture gives each test its own temporary folder holding a three-page PDF. Tests pass arguments
 * through one helper that starts the program, then compare index.html byte for byte with a page
 * rebuilt from title, first page and guide width. Several tests check that a refused command line
 * leaves no folder behind, so they only name the folder and never create it.
 */
#include "PdfBuilder.h"
#include "PngReader.h"
#include "RunProgram.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Compared through rfind(usageStart, 0), which can match at position 0 only: the output must begin
// with this line, while the option list after it may change freely.
const std::string usageStart = "Usage: corvaset-cli PDF FOLDER [options]\n";

// Takes a copy of the arguments because the program itself has to go in front; the case tables
// keep their own lists unchanged.
ProgramRun cli(std::vector<std::string> args) {
    args.insert(args.begin(), CORVASET_CLI);
    return runProgram(args);
}

// The title goes in exactly as given, so a caller expecting escaped output must pass it escaped.
// Lines end in CRLF, and firstPage 2 yields src="page2.html". The default width suits the classic
// format; the faithful tests pass "220".
std::string indexFor(const std::string& title, int firstPage, const std::string& guideWidth = "100") {
    return "<html>\r\n"
           "<head>\r\n"
           "<title>" +
           title +
           "</title>\r\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n"
           "<meta name=\"generator\" content=\"Lumarch\">\r\n"
           "<meta name=\"author\" content=\"" LUMARCH_MAKER_NAME "\">\r\n"
           "</head>\r\n"
           "<frameset cols=\"" +
           guideWidth +
           ",*\">\r\n"
           "<frame name=\"links\" src=\"guide.html\">\r\n"
           "<frame name=\"contents\" src=\"page" +
           std::to_string(firstPage) +
           ".html\">\r\n"
           "</frameset><noframes></noframes>\r\n"
           "</html>\r\n";
}

// With the error code, opening a missing folder gives an empty list instead of an exception, so
// the comparison in the test fails with a readable difference.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified. Sorting makes it comparable, so expected lists must be in
    // byte order too: "page1.html" before "page1.png".
    std::sort(names.begin(), names.end());
    return names;
}

class CorvasetCliTest : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running without a usable folder.
        ASSERT_FALSE(dir.path().empty());
        PdfBuilder pdf;
        for (int page = 1; page <= 3; ++page) {
            pdf.beginPage(612, 792);
            // The words and their position matter later: the faithful test looks for "Page", the
            // number and dark pixels at this spot.
            pdf.text(72, 700, "Page " + std::to_string(page));
        }
        ASSERT_TRUE(pdf.save(report));
    }

    // Must stay declared before report, whose initializer calls dir.file(); members are
    // initialized in declaration order.
    TempDir dir;
    const std::string report = dir.file("report.pdf");
};

TEST_F(CorvasetCliTest, UnusableCommandLinesPrintTheUsageUnlessQuiet) {
    const std::string folder = dir.file("out");
    struct Case {
        std::vector<std::string> args;
        bool usage;
    };
    // Help switches other than a leading --help share exit code 99 with real mistakes, and -q
    // silences the usage wherever it stands.
    const Case cases[] = {
        {{}, true},
        {{report}, true},
        {{report, folder, "-f", "abc"}, true},
        {{report, folder, "-f"}, true},
        {{"-q"}, false},
        {{"-q", report}, false},
        {{report, folder, "-f", "abc", "-q"}, false},
        {{report, folder, "-f", "-q"}, false}, // "-q" is no number, so it stays an option
        {{"-h"}, true},
        {{"-help"}, true},
        {{"-?"}, true},
        {{report, "--help"}, true}, // not first: the converter's help switch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ProgramRun run = cli(c.args);
        EXPECT_EQ(run.exitCode, 99);
        if (c.usage)
            EXPECT_EQ(run.err.rfind(usageStart, 0), 0u) << run.err;
        else
            EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "");
        // The cases share one folder, so if one creates it, the later ones fail here as well; look
        // at the first failure.
        EXPECT_FALSE(fs::exists(folder));
    }
}

// The GNU forms, as the first argument: the usage or the version on standard output, and success.
TEST_F(CorvasetCliTest, HelpAndVersionPrintOnStandardOutputAndSucceed) {
    const ProgramRun help = cli({"--help", report, dir.file("out")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind(usageStart, 0), 0u) << help.out;
    // The newline and indent tie the match to the start of an option's line, not to a mention
    // within a sentence.
    EXPECT_NE(help.out.find("\n  -r N "), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    const ProgramRun version = cli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "corvaset-cli (" LUMARCH_PRODUCT_NAME ") " LUMARCH_PRODUCT_VERSION "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_FALSE(fs::exists(dir.file("out")));
}

// A resolution below 1 DPI is refused like an unusable command line: nothing is created, and the
// message says what is wrong with it.
TEST_F(CorvasetCliTest, AResolutionBelowOneCreatesNothing) {
    const std::string folder = dir.file("out");
    // Zero is the nearest whole number below the limit. "-72" starts with a dash but is still read
    // as the value of -r, unlike "-q" after -f.
    for (const char* value : {"0", "-72"}) {
        SCOPED_TRACE(value);
        const ProgramRun run = cli({report, folder, "-r", value});
        EXPECT_EQ(run.exitCode, 99);
        EXPECT_EQ(run.err, "Command Line Error: The resolution (-r) must be 1 DPI or more\n");
        EXPECT_FALSE(fs::exists(folder));
        const ProgramRun quiet = cli({report, folder, "-r", value, "-q"});
        EXPECT_EQ(quiet.exitCode, 99);
        EXPECT_EQ(quiet.err, "");
        EXPECT_FALSE(fs::exists(folder));
    }
}

TEST_F(CorvasetCliTest, ConvertsIntoAMissingNestedFolderAndWritesABrowsableIndex) {
    // Neither "a" nor "a/b" exists yet, so the program has to create every level.
    const std::string folder = dir.file("a/b/report");
    const ProgramRun run = cli({report, folder});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(namesIn(folder),
              (std::vector<std::string>{"guide.html", "index.html", "page1.html", "page1.png", "page2.html",
                                        "page2.png", "page3.html", "page3.png"}));
    // The link target "contents" must equal the frame name in index.html, or the pages would not
    // open beside the guide.
    EXPECT_EQ(readFileBytes(folder + "/guide.html"),
              "<html>\r\n"
              "<body>\r\n"
              "<a href=\"page1.html\" target=\"contents\">page 1</a><br>\r\n"
              "<a href=\"page2.html\" target=\"contents\">page 2</a><br>\r\n"
              "<a href=\"page3.html\" target=\"contents\">page 3</a><br>\r\n"
              "</body>\r\n"
              "</html>\r\n");
    EXPECT_EQ(readFileBytes(folder + "/index.html"), indexFor("report", 1));
    EXPECT_TRUE(decodePng(readFileBytes(folder + "/page1.png")).ok);
}

// -faithful writes the same files, its pages in the faithful format: the text in the image too, and
// each word over it where the PDF draws it.
TEST_F(CorvasetCliTest, FaithfulWritesTheSameFilesInTheFaithfulFormat) {
    const std::string folder = dir.file("faithful");
    const ProgramRun run = cli({report, folder, "-f", "2", "-faithful"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"guide.html", "index.html", "page2.html",
                                                         "page2.png", "page3.html", "page3.png"}));
    for (const int page : {2, 3}) {
        const std::string number = std::to_string(page);
        const std::string html = readFileBytes(folder + "/page" + number + ".html");
        EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u) << html;
        EXPECT_NE(html.find("<title>Page " + number + "</title>"), std::string::npos);
        EXPECT_NE(html.find("<img src=\"page" + number + ".png\""), std::string::npos);
        // Helvetica's advances at 12 points: the space is 0.278 × 12 = 3.336, written 3.34, and a
        // digit is 0.556 × 12 = 6.672, written 6.67.
        EXPECT_NE(
            html.find(
                ">Page </span><span class=\"f0\" style=\"font-size:12px;margin-left:3.34px;width:6.67px\">" +
                number + "</span>"),
            std::string::npos)
            << html;
        // Helvetica's "Page" from x 72, 12 points tall above the baseline at y 92: dark at 150 dpi.
        const DecodedPng png = decodePng(readFileBytes(folder + "/page" + number + ".png"));
        ASSERT_TRUE(png.ok);
        int dark = 0;
        // At 150 dpi x 72 becomes pixel 150 and the baseline 92 becomes row 191.7; 12 points
        // higher is row 166.7. The window holds that band with a little room around it.
        for (int y = 160; y < 195; ++y)
            for (int x = 150; x < 250; ++x)
                dark += png.at(x, y).red < 128 ? 1 : 0;
        EXPECT_GT(dark, 200);
    }
    // The report sets no title of its own, so even with -faithful the file's name is used.
    EXPECT_EQ(readFileBytes(folder + "/index.html"), indexFor("report", 2, "220")); // room for the outline
}

// With -faithful the entry page takes the PDF's own title, escaped; without, the file's name.
TEST_F(CorvasetCliTest, FaithfulEntryPageCarriesThePdfsTitle) {
    PdfBuilder pdf;
    pdf.beginPage(300, 200);
    pdf.text(20, 150, "Page 1");
    pdf.info("/Title (Q&A <2026>)");
    const std::string titled = dir.file("titled.pdf");
    ASSERT_TRUE(pdf.save(titled));
    EXPECT_EQ(cli({titled, dir.file("faithful"), "-faithful"}).exitCode, 0);
    // indexFor does not escape, hence the entities in the expected title.
    EXPECT_EQ(readFileBytes(dir.file("faithful/index.html")), indexFor("Q&amp;A &lt;2026&gt;", 1, "220"));
    EXPECT_EQ(cli({titled, dir.file("classic")}).exitCode, 0);
    EXPECT_EQ(readFileBytes(dir.file("classic/index.html")), indexFor("titled", 1));
}

TEST_F(CorvasetCliTest, IndexTitleAndFirstPage) {
    // The extra dot shows that only the last extension is dropped, and the ampersand that the
    // classic index writes the name unescaped.
    const std::string dotted = dir.file("my.report & notes.pdf");
    fs::copy_file(report, dotted);
    struct Case {
        std::vector<std::string> args; // "OUT" stands for a fresh folder
        int exitCode;
        std::string title;
        int firstPage;
    };
    // Zero and an empty value both fall back to page 1. A missing PDF gives exit code 1 but still
    // leaves an index named after it; -q keeps its error stream empty for the shared check.
    const Case cases[] = {
        {{report, "OUT", "-f", "2"}, 0, "report", 2},
        {{"-f", "3", "-l", "3", report, "OUT"}, 0, "report", 3},
        {{report, "OUT", "-f", "5"}, 0, "report", 5}, // names a page that was never written, like a batch run
        {{report, "OUT", "-f", "0"}, 0, "report", 1},
        {{report, "OUT", "-f", ""}, 0, "report", 1},
        {{dotted, "OUT", "-l", "1"}, 0, "my.report & notes", 1},
        {{dir.file("missing.pdf"), "OUT", "-q"}, 1, "missing", 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new folder per case, so an index left by an earlier case cannot satisfy this one.
        const std::string folder = dir.file("out" + std::to_string(++n));
        std::vector<std::string> args = c.args;
        std::replace(args.begin(), args.end(), std::string("OUT"), folder);
        const ProgramRun run = cli(args);
        SCOPED_TRACE(folder);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(readFileBytes(folder + "/index.html"), indexFor(c.title, c.firstPage));
    }
}

TEST_F(CorvasetCliTest, ExitCodeIsTheConverterResult) {
    const std::string damaged = dir.file("damaged.pdf");
    {
        std::FILE* file = std::fopen(damaged.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        // A valid header with nothing usable behind it, so the failure comes from reading the
        // document rather than from a missing file.
        std::fputs("%PDF-1.4\nnot a body\n", file);
        std::fclose(file);
    }
    const std::string locked = dir.file("locked.pdf");
    // Needs the qpdf tool. The user password "u" opens the file but extraction stays forbidden;
    // the owner password "o" would lift that limit.
    ASSERT_EQ(
        runProgram({"qpdf", "--encrypt", "u", "o", "256", "--extract=n", "--", report, locked}).exitCode, 0);

    const ProgramRun loud = cli({damaged, dir.file("d1")});
    EXPECT_EQ(loud.exitCode, 1);
    EXPECT_NE(loud.err, "");
    const ProgramRun quiet = cli({damaged, dir.file("d2"), "-q"});
    EXPECT_EQ(quiet.exitCode, 1);
    EXPECT_EQ(quiet.err, "");

    const ProgramRun denied = cli({locked, dir.file("d3"), "-upw", "u"});
    EXPECT_EQ(denied.exitCode, 3);
    EXPECT_EQ(denied.err, "Permission Error: Copying of text from this document is not allowed.\n");
    // The index is written even when the conversion is denied, but no guide or page is.
    EXPECT_EQ(namesIn(dir.file("d3")), std::vector<std::string>{"index.html"});
}

TEST_F(CorvasetCliTest, AnIndexThatCannotBeCreatedFailsTheRun) {
    const std::string folder = dir.file("out");
    // A directory occupying the file's name makes opening it for writing fail whatever the user's
    // permissions.
    ASSERT_TRUE(fs::create_directories(folder + "/index.html"));
    const ProgramRun run = cli({report, folder, "-l", "1"});
    EXPECT_EQ(run.exitCode, 99);
    EXPECT_EQ(run.err, "I/O Error: Couldn't open HTML file '" + folder + "/index.html'\n");
    EXPECT_EQ(cli({report, folder, "-l", "1", "-q"}).err, "");
}

} // namespace
