/*
 * Runs converterMain inside the test process and checks each run by its result, its text on
 * standard error and the files it leaves. The fixture gives each test a temporary folder holding a
 * three-page PDF; convert() builds the argument vector and captures the messages, and namesIn() is
 * compared with outputNames(). Other documents are built with PdfBuilder, encrypted through the
 * external qpdf program or damaged by hand. Across the tests 0 means success, 1 a document that
 * did not open, 2 a failed page or guide, 3 refused text extraction, and 99 bad arguments or a
 * page file that could not be created.
 */
#include "ConverterMain.h"

#include "ErrorChannel.h"
#include "PdfBuilder.h"
#include "PdfEngine.h"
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

struct EntryRun {
    // No test expects -1, so a result that was never filled in cannot pass for a real one.
    int result = -1;
    std::string err; // what reached standard error
};

// Calls the entry with "corvaset" followed by `args`, as the batch run does.
EntryRun convert(const std::vector<std::string>& args) {
    // The entry takes writable char pointers, so the arguments are copied here. The strings must
    // all be in place before their addresses are collected, because a growing vector would move
    // them and leave argv dangling.
    std::vector<std::string> storage{"corvaset"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage)
        argv.push_back(arg.data());
    // C's main convention ends argv with a null pointer that argc does not count, hence the "- 1"
    // in the call. Two arguments give three strings, four pointers and an argc of 3.
    argv.push_back(nullptr);
    // The capture must start before the call and end right after it. GoogleTest allows one capture
    // of standard error at a time, so no caller may wrap convert() in its own.
    testing::internal::CaptureStderr();
    EntryRun run;
    run.result = converterMain(static_cast<int>(argv.size()) - 1, argv.data());
    run.err = testing::internal::GetCapturedStderr();
    return run;
}

// A document of `pages` Letter pages, page n showing "Page n".
bool makePdf(const std::string& path, int pages) {
    PdfBuilder pdf;
    for (int page = 1; page <= pages; ++page) {
        // 612 by 792 points is 8.5 by 11 inches at 72 points to the inch; the image sizes expected
        // further down are computed from these numbers.
        pdf.beginPage(612, 792);
        pdf.text(72, 700, "Page " + std::to_string(page));
    }
    return pdf.save(path);
}

// Encrypts `in` into `out` with AES-256; `extract` grants or refuses text extraction.
bool encrypt(const std::string& in, const std::string& out, const std::string& user, const std::string& owner,
             bool extract) {
    // qpdf reads the user password, the owner password and the key length by position, then the
    // options up to "--", then input and output. An empty user password still has to be passed as
    // an element, or the others would shift.
    const ProgramRun run = runProgram(
        {"qpdf", "--encrypt", user, owner, "256", extract ? "--extract=y" : "--extract=n", "--", in, out});
    // GoogleTest's ASSERT macros only work in functions returning void. The failure is therefore
    // recorded here with qpdf's own message, and the returned bool lets the caller stop its test
    // with ASSERT_TRUE.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.exitCode == 0;
}

// The exact bytes expected in guide.html, with CRLF line ends: one link per page of the range,
// aimed at the frame "contents". A range with first > last gives the bare frame without links,
// which is what a run that converts no page must write.
std::string guideFor(int first, int last) {
    std::string guide = "<html>\r\n<body>\r\n";
    for (int page = first; page <= last; ++page) {
        const std::string n = std::to_string(page);
        guide += "<a href=\"page" + n + ".html\" target=\"contents\">page " + n + "</a><br>\r\n";
    }
    return guide + "</body>\r\n</html>\r\n";
}

// The names in `folder`, sorted; empty when the folder does not exist.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    // With an error code the iterator of a missing folder equals the end iterator instead of
    // throwing, so the loop body does not run.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; without sorting, comparisons with outputNames()
    // would depend on the file system.
    std::sort(names.begin(), names.end());
    return names;
}

// The page files of pages first..last, plus the guide when `guide` is set, sorted.
std::vector<std::string> outputNames(int first, int last, bool guide) {
    std::vector<std::string> names;
    for (int page = first; page <= last; ++page) {
        names.push_back("page" + std::to_string(page) + ".html");
        names.push_back("page" + std::to_string(page) + ".png");
    }
    if (guide) names.push_back("guide.html");
    // Same string order as namesIn(): for page 1 with a guide it gives guide.html, page1.html,
    // page1.png. The order is not numeric, so page10 would come before page2.
    std::sort(names.begin(), names.end());
    return names;
}

// Shared ground of the tests. GoogleTest builds a new fixture for each test, so the folder, the
// document and the counter are not carried from one test to the next.
class ConverterMainTest : public testing::Test {
  protected:
    void SetUp() override {
        // Checked first, so that nothing is written to a path built from an empty folder name. A
        // fatal failure in SetUp keeps the test body from running.
        ASSERT_FALSE(dir.path().empty());
        ASSERT_TRUE(makePdf(threePages, 3));
    }

    // A fresh, existing output folder (no trailing "/").
    std::string newFolder() {
        // The counter goes up before it is used, giving out1, out2 and so on. Loops call this once
        // per case, so files of an earlier case cannot show up in a later listing.
        const std::string folder = dir.file("out" + std::to_string(++folders));
        fs::create_directory(folder);
        return folder;
    }

    // Must stay declared before threePages, whose initializer calls dir.file(); members are
    // initialized in declaration order.
    TempDir dir;
    const std::string threePages = dir.file("three.pdf");
    int folders = 0;
};

// One argument vector with everything the run should leave behind. The expected pages are those of
// the three-page document.
struct VectorCase {
    const char* name;
    std::vector<std::string> args; // "PDF" and "OUT" stand for the document and the output folder
    int result;
    int first, last; // the pages expected on disk; first > last for none
    // Independent of the page range: a run that succeeds without converting a page still writes
    // the guide.
    bool guide;
};

// The rows pin how a range is fitted to the three pages. A first page below 1 starts at page 1,
// and a last page of 0, below 0 or beyond the end means page 3, so "-f 2 -l 0" gives pages 2 and
// 3. "-f 5" is no error: result 0 and a guide without links. Malformed or missing values and a
// missing folder give 99 and leave the folder empty. Elements after "--" count as positional, and
// those beyond the second are ignored.
const VectorCase vectorCases[] = {
    {"plain", {"PDF", "OUT"}, 0, 1, 3, true},
    {"range", {"PDF", "OUT", "-f", "2", "-l", "2"}, 0, 2, 2, true},
    {"first beyond the document", {"PDF", "OUT", "-f", "5"}, 0, 1, 0, true},
    {"first not a number", {"PDF", "OUT", "-f", "abc"}, 99, 1, 0, false},
    {"first with trailing text", {"PDF", "OUT", "-f", "2x"}, 99, 1, 0, false},
    {"first without value", {"PDF", "OUT", "-f"}, 99, 1, 0, false},
    {"password without value", {"PDF", "OUT", "-upw"}, 99, 1, 0, false},
    {"empty first reads as 0", {"PDF", "OUT", "-f", "", "-l", "2"}, 0, 1, 2, true},
    {"lone sign reads as 0", {"PDF", "OUT", "-f", "+", "-l", "1"}, 0, 1, 1, true},
    {"negative first", {"PDF", "OUT", "-f", "-3"}, 0, 1, 3, true},
    {"last zero", {"PDF", "OUT", "-f", "2", "-l", "0"}, 0, 2, 3, true},
    {"last negative", {"PDF", "OUT", "-l", "-1"}, 0, 1, 3, true},
    {"last beyond the document", {"PDF", "OUT", "-l", "4"}, 0, 1, 3, true},
    {"options before the paths", {"-f", "2", "PDF", "OUT"}, 0, 2, 3, true},
    {"options between the paths", {"PDF", "-l", "1", "OUT"}, 0, 1, 1, true},
    {"help anywhere", {"-h", "PDF", "-help", "OUT", "--help", "-?"}, 0, 1, 3, true},
    {"option-like elements after --", {"-l", "1", "PDF", "OUT", "--", "-f", "3"}, 0, 1, 1, true},
    {"-- before the paths", {"--", "PDF", "OUT", "-l", "1"}, 0, 1, 3, true},
    {"extra positional elements", {"PDF", "OUT", "extra", "-l", "2"}, 0, 1, 2, true},
    {"flags", {"PDF", "OUT", "-skipinvisible", "-q"}, 0, 1, 3, true},
    {"folder missing", {"PDF"}, 99, 1, 0, false},
    {"folder missing after parsing", {"PDF", "-f", "OUT"}, 99, 1, 0, false},
    {"nothing at all", {}, 99, 1, 0, false},
};

TEST_F(ConverterMainTest, ArgumentVectorsGiveTheirResultAndFiles) {
    for (const VectorCase& c : vectorCases) {
        SCOPED_TRACE(c.name);
        const std::string folder = newFolder();
        std::vector<std::string> args = c.args;
        // The placeholders are swapped in a copy, because the table is constant and the real paths
        // are known only at run time. Only whole elements match, so "extra" and the option values
        // pass through unchanged.
        for (std::string& arg : args) {
            if (arg == "PDF") arg = threePages;
            if (arg == "OUT") arg = folder;
        }
        const EntryRun run = convert(args);
        EXPECT_EQ(run.result, c.result);
        // Holds for the rows with result 99 too: a wrong argument vector is told by its result,
        // with nothing on standard error.
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(namesIn(folder), outputNames(c.first, c.last, c.guide));
        if (c.guide) {
            EXPECT_EQ(readFileBytes(folder + "/guide.html"), guideFor(c.first, c.last));
        }
    }
}

TEST_F(ConverterMainTest, PagesHoldTheirImageAndText) {
    const std::string folder = newFolder();
    // File names carry the page number in the document, not the position in the range: a run over
    // page 2 alone writes page2.html, not page1.html.
    ASSERT_EQ(convert({threePages, folder, "-f", "2", "-l", "2"}).result, 0);
    const std::string html = readFileBytes(folder + "/page2.html");
    EXPECT_NE(html.find("src=\"page2.png\""), std::string::npos);
    EXPECT_NE(html.find(">Page 2"), std::string::npos);
    const DecodedPng png = decodePng(readFileBytes(folder + "/page2.png"));
    // Fatal, so a file that does not decode is reported as such rather than through two
    // meaningless size mismatches.
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 1275); // 612 points at the default 150 dpi
    // 792 points * 150 / 72 = 1650 pixels.
    EXPECT_EQ(png.height, 1650);
}

TEST_F(ConverterMainTest, ResolutionAndInvisibleTextReachThePageWriter) {
    PdfBuilder pdf;
    pdf.beginPage(612, 792);
    pdf.text(72, 700, "Shown");
    // PDF text rendering mode 3 neither fills nor strokes the glyphs, so the word is in the page's
    // text but cannot be seen in its image.
    pdf.text(72, 600, "Hidden", {.renderMode = 3});
    const std::string path = dir.file("invisible.pdf");
    ASSERT_TRUE(pdf.save(path));

    struct Case {
        std::vector<std::string> options;
        // Expected PNG size, points * dpi / 72. At 36 dpi that is 612 / 2 = 306 and 792 / 2 = 396.
        // At 1 dpi the width is 8.5, which must come out as 9, and the height is exactly 11.
        int width, height;
        bool hidden;
    };
    // Resolutions below 1 are refused (BadInputTest).
    const Case cases[] = {
        {{}, 1275, 1650, true},
        {{"-r", "36"}, 306, 396, true},
        {{"-r", "1"}, 9, 11, true},
        {{"-skipinvisible", "-r", "72"}, 612, 792, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const std::string folder = newFolder();
        std::vector<std::string> args{path, folder};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(convert(args).result, 0);
        EXPECT_EQ(namesIn(folder), outputNames(1, 1, true));
        const std::string html = readFileBytes(folder + "/page1.html");
        // The size in the HTML stays in points at every resolution; only the pixel size of the PNG
        // follows -r.
        EXPECT_NE(html.find("width=\"612\" height=\"792\" src=\"page1.png\""), std::string::npos);
        EXPECT_NE(html.find("Shown"), std::string::npos);
        // Compares two truth values, so the same line demands the word when it should be kept and
        // its absence under -skipinvisible.
        EXPECT_EQ(html.find("Hidden") != std::string::npos, c.hidden);
        const DecodedPng png = decodePng(readFileBytes(folder + "/page1.png"));
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
    }
}

// Two separate hurdles are told apart by the result: 1 when no given password opens the document,
// 3 when it opens but text extraction is refused. The owner password lifts the restriction, so the
// locked file converts with it, even next to a wrong user password.
TEST_F(ConverterMainTest, EncryptedDocumentsNeedPasswordsAndCopyPermission) {
    const std::string locked = dir.file("locked.pdf");     // text extraction refused
    const std::string readable = dir.file("readable.pdf"); // text extraction granted
    const std::string openLocked = dir.file("open.pdf");   // no user password, extraction refused
    ASSERT_TRUE(encrypt(threePages, locked, "userpw", "ownerpw", false));
    ASSERT_TRUE(encrypt(threePages, readable, "userpw", "ownerpw", true));
    ASSERT_TRUE(encrypt(threePages, openLocked, "", "ownerpw", false));
    // Compared with the whole of standard error, so for result 3 this line must be the only
    // output.
    const std::string denied = "Permission Error: Copying of text from this document is not allowed.\n";

    struct Case {
        const char* name;
        std::string pdf;
        std::vector<std::string> options;
        int result;
    };
    const Case cases[] = {
        {"user password, no copy permission", locked, {"-upw", "userpw"}, 3},
        {"owner password", locked, {"-opw", "ownerpw"}, 0},
        {"right owner, wrong user password", locked, {"-opw", "ownerpw", "-upw", "nope"}, 0},
        {"wrong user password", locked, {"-upw", "nope"}, 1},
        {"wrong owner password", locked, {"-opw", "nope"}, 1},
        {"no password", locked, {}, 1},
        {"user password with copy permission", readable, {"-upw", "userpw"}, 0},
        {"empty user password, no copy permission", openLocked, {}, 3},
        {"empty user password given", openLocked, {"-upw", ""}, 3},
        {"empty user password, owner password", openLocked, {"-opw", "ownerpw"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = newFolder();
        std::vector<std::string> args{c.pdf, folder};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const EntryRun run = convert(args);
        EXPECT_EQ(run.result, c.result);
        if (c.result == 0) {
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(namesIn(folder), outputNames(1, 3, true));
        } else {
            if (c.result == 3) {
                EXPECT_EQ(run.err, denied);
            }
            if (c.result == 1) { // the engine says why
                EXPECT_NE(run.err, "");
            }
            // A refused document must be noticed before the first output file is created.
            EXPECT_EQ(namesIn(folder), std::vector<std::string>{});
        }
    }
}

// Encrypts `in` into `out` with qpdf's `keyBits` handler (256: AES-256; 128 with AES or RC4: the
// older handlers, which qpdf gives a non-ASCII password in PDFDocEncoding), text extraction granted.
bool encryptWith(const std::string& in, const std::string& out, const std::string& user,
                 const std::string& owner, const std::vector<std::string>& handler) {
    // qpdf declines to write RC4 files unless weak cryptography is allowed explicitly.
    std::vector<std::string> args{"qpdf", "--allow-weak-crypto", "--encrypt", user, owner};
    // The key length must come first in `handler`, since qpdf expects it right after the two
    // passwords; the options that belong to it follow.
    args.insert(args.end(), handler.begin(), handler.end());
    args.insert(args.end(), {"--", in, out});
    const ProgramRun run = runProgram(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.exitCode == 0;
}

// The standard handlers use at most 127 bytes of a password with AES-256 and 32 with the older
// schemes. The files here sit at and around these limits, to show that a password is neither cut
// too early nor compared beyond what counts.
TEST_F(ConverterMainTest, LongAndNonAsciiPasswordsOpenTheirDocuments) {
    const std::string forty = "0123456789abcdefghijABCDEFGHIJ-user-pw-!";   // 40 bytes
    const std::string owner40 = "ownerOWNERowner0123456789-+*/!?o-owner-!"; // 40 bytes
    std::string umlauts;                                                    // 20 "ä", 40 bytes of UTF-8
    for (int i = 0; i < 20; ++i)
        umlauts += "\xC3\xA4";
    const std::string longest(127, 'L');
    const std::string latin1Umlauts = "K\xE4se"; // "Käse" in Latin-1
    // The same word in UTF-8, as a terminal passes it: five bytes, since the umlaut takes two,
    // against four in Latin-1.
    const std::string typedUmlauts = "K\xC3\xA4se";
    const std::string aes256 = dir.file("aes256.pdf");
    const std::string aes256Umlauts = dir.file("aes256-umlauts.pdf");
    const std::string aes256Longest = dir.file("aes256-longest.pdf");
    const std::string aes128 = dir.file("aes128.pdf");
    const std::string rc4 = dir.file("rc4.pdf");
    const std::string rc4Thirty2 = dir.file("rc4-32.pdf");
    // The only file here with extraction refused. Its user password therefore leads to result 3,
    // which still proves that all 40 bytes were accepted; a wrong one would give 1.
    ASSERT_TRUE(encrypt(threePages, aes256, forty, owner40, false));
    ASSERT_TRUE(encryptWith(threePages, aes256Umlauts, umlauts, "owner", {"256"}));
    ASSERT_TRUE(encryptWith(threePages, aes256Longest, longest, "owner", {"256"}));
    ASSERT_TRUE(encryptWith(threePages, aes128, typedUmlauts, "owner", {"128", "--use-aes=y"}));
    ASSERT_TRUE(encryptWith(threePages, rc4, "user", typedUmlauts, {"128", "--use-aes=n"}));
    // Encrypted with the first 32 bytes only. The matching case passes all 40 and must still open
    // the file, as the last 8 do not count for this handler.
    ASSERT_TRUE(encryptWith(threePages, rc4Thirty2, forty.substr(0, 32), "owner", {"128", "--use-aes=n"}));

    struct Case {
        const char* name;
        std::string pdf;
        std::vector<std::string> options;
        int result;
    };
    const Case cases[] = {
        {"AES-256, a user password of 40 bytes (no copy permission)", aes256, {"-upw", forty}, 3},
        {"AES-256, an owner password of 40 bytes", aes256, {"-opw", owner40}, 0},
        {"AES-256, an owner password one byte short", aes256, {"-q", "-opw", owner40.substr(0, 39)}, 1},
        {"AES-256, 20 a-umlauts as typed", aes256Umlauts, {"-upw", umlauts}, 0},
        {"AES-256, 127 bytes", aes256Longest, {"-upw", longest}, 0},
        {"AES-256, bytes beyond the 127th are not used", aes256Longest, {"-upw", longest + "beyond"}, 0},
        {"AES-256, 126 bytes are not enough", aes256Longest, {"-q", "-upw", longest.substr(0, 126)}, 1},
        {"AES-128, a non-ASCII user password as typed", aes128, {"-upw", typedUmlauts}, 0},
        {"AES-128, the same in Latin-1 bytes", aes128, {"-upw", latin1Umlauts}, 0},
        {"RC4, a non-ASCII owner password as typed", rc4, {"-opw", typedUmlauts}, 0},
        {"RC4, a wrong non-ASCII password", rc4, {"-opw", "K\xC3\xB6se"}, 1},
        {"RC4, only the first 32 bytes count", rc4Thirty2, {"-upw", forty}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = newFolder();
        std::vector<std::string> args{c.pdf, folder};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const EntryRun run = convert(args);
        EXPECT_EQ(run.result, c.result);
        if (c.result == 0) {
            EXPECT_EQ(run.err, ""); // a refused first form leaves no message behind
            EXPECT_EQ(namesIn(folder), outputNames(1, 3, true));
        }
    }
    // A password refused in both forms is reported once, as the engine words it.
    const EntryRun wrong = convert({rc4, newFolder(), "-opw", "K\xC3\xB6se"});
    // Fatal and placed first: if the text were missing, find and rfind would both return npos and
    // the next comparison would hold for the wrong reason.
    ASSERT_NE(wrong.err.find("Incorrect password"), std::string::npos) << wrong.err;
    // The first and the last occurrence share one offset only when the message appears exactly
    // once.
    EXPECT_EQ(wrong.err.find("Incorrect password"), wrong.err.rfind("Incorrect password")) << wrong.err;
}

// Output files are made in the order page HTML, page PNG, next page, and the guide last. A blocked
// page file ends the run with 99, a blocked guide with 2, and whatever was written before stays on
// disk.
TEST_F(ConverterMainTest, OutputFilesThatCannotBeCreated) {
    struct Case {
        const char* blocker; // a folder of this name sits where a file should go
        int result;
        const char* message;
        // The blocking folder is listed as well. In the first row page2.html is that folder; in
        // the second it is a real file, opened before the PNG failed. Nothing of page 3 appears in
        // either.
        std::vector<std::string> names; // what the output folder holds afterwards
    };
    const Case cases[] = {
        {"page2.html",
         99,
         "I/O Error: Couldn't open HTML file '{}/page2.html'\n",
         {"page1.html", "page1.png", "page2.html"}},
        {"page2.png",
         99,
         "I/O Error: Couldn't open PNG file '{}/page2.png'\n",
         {"page1.html", "page1.png", "page2.html", "page2.png"}},
        {"guide.html", 2, "I/O Error: Couldn't open HTML file '{}/guide.html'\n", outputNames(1, 3, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocker);
        const std::string folder = newFolder();
        // A folder cannot be opened as a file for writing, whatever rights the user running the
        // tests has.
        ASSERT_TRUE(fs::create_directory(folder + "/" + c.blocker));
        const EntryRun run = convert({threePages, folder});
        EXPECT_EQ(run.result, c.result);
        std::string message = c.message;
        // Each message must contain "{}": if it were not found, replace() would throw for a
        // position past the end.
        message.replace(message.find("{}"), 2, folder);
        EXPECT_EQ(run.err, message);
        EXPECT_EQ(namesIn(folder), c.names);
        EXPECT_GT(fs::file_size(folder + "/page1.html"), 0u);
        EXPECT_GT(fs::file_size(folder + "/page1.png"), 0u);
        if (std::string(c.blocker) == "page2.png") {
            EXPECT_EQ(fs::file_size(folder + "/page2.html"), 0u); // the HTML file stays, empty
        }
    }

    const std::string missing = dir.file("no-such-folder");
    const EntryRun run = convert({threePages, missing});
    EXPECT_EQ(run.result, 99);
    EXPECT_EQ(run.err, "I/O Error: Couldn't open HTML file '" + missing + "/page1.html'\n");
    // The converter does not create the output folder; a missing one fails at the first page file
    // and stays missing.
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(ConverterMainTest, APageThatFailsStopsTheConversionWithoutGuide) {
    // Three pages whose page tree lists the tree itself in the place of the second page: that page
    // cannot be loaded. The replacement keeps the file's length, so its cross-references still hold.
    PdfBuilder pdf;
    for (int page = 1; page <= 3; ++page) {
        pdf.beginPage(612, 792);
        pdf.text(72, 700, "Page " + std::to_string(page));
    }
    // Taken as bytes instead of saved, because the page tree is altered before the file is
    // written.
    std::string bytes = pdf.build();
    const std::string kids = "/Kids [4 0 R 6 0 R 8 0 R ]";
    // The text depends on how PdfBuilder numbers its objects and sets its spaces. If that changes,
    // the test stops here instead of replacing at an invalid position.
    ASSERT_NE(bytes.find(kids), std::string::npos);
    // Both strings have 26 characters, so every later object keeps its byte offset.
    bytes.replace(bytes.find(kids), kids.size(), "/Kids [4 0 R 2 0 R 2 0 R ]");
    const std::string broken = dir.file("broken.pdf");
    {
        // Binary mode keeps newlines as they are; a translated one would shift the offsets just
        // preserved. The enclosing block ends with the file closed, so the converter reads it
        // complete.
        std::FILE* file = std::fopen(broken.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }

    const std::string folder = newFolder();
    const EntryRun run = convert({broken, folder, "-r", "36"});
    EXPECT_EQ(run.result, 2);
    const std::string failed = "I/O Error: Error converting page 2\n";
    // Keeps the unsigned subtraction in the next check from wrapping when the output is shorter
    // than the expected line.
    ASSERT_GE(run.err.size(), failed.size()) << run.err;
    // Only the end is compared, since messages of the engine may come before the converter's own
    // line.
    EXPECT_EQ(run.err.substr(run.err.size() - failed.size()), failed) << run.err;
    // Both files of page 2 exist although the page failed, so they are created before it is
    // converted. Page 3 and the guide are missing because the run stopped there.
    EXPECT_EQ(namesIn(folder), outputNames(1, 2, false));
    EXPECT_NE(fs::file_size(folder + "/page1.html"), 0u);
    EXPECT_EQ(fs::file_size(folder + "/page2.html"), 0u);
}

TEST_F(ConverterMainTest, DocumentsThatCannotBeOpened) {
    const std::string damaged = dir.file("damaged.pdf");
    {
        std::FILE* file = std::fopen(damaged.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        // The header and end marker of a PDF with no objects or cross-reference table between
        // them.
        std::fputs("%PDF-1.4\nthis is not a PDF body\n%%EOF\n", file);
        std::fclose(file);
    }
    const std::string missing = dir.file("missing.pdf");
    for (const std::string& pdf : {damaged, missing}) {
        SCOPED_TRACE(pdf);
        const std::string folder = newFolder();
        const EntryRun loud = convert({pdf, folder});
        EXPECT_EQ(loud.result, 1);
        EXPECT_NE(loud.err, "");
        // The same failure with -q: the result stays 1 and only the message goes away. Both runs
        // can share the folder because neither writes to it.
        const EntryRun quiet = convert({pdf, folder, "-q"});
        EXPECT_EQ(quiet.result, 1);
        EXPECT_EQ(quiet.err, "");
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{});
    }
}

TEST_F(ConverterMainTest, QuietSilencesTheEntryAndTheEngine) {
    const std::string locked = dir.file("locked.pdf");
    ASSERT_TRUE(encrypt(threePages, locked, "userpw", "ownerpw", false));
    std::string folder = newFolder();
    // A folder in the place of the first page file makes the two vectors with the unprotected
    // document fail as well.
    ASSERT_TRUE(fs::create_directory(folder + "/page1.html"));

    // Each vector fails at a different point: refused extraction, a wrong password, an output file
    // that cannot be created, and the last with a missing configuration file on top. -q stands
    // first in one and later in the others, so its position must not matter.
    const std::vector<std::vector<std::string>> vectors = {
        {locked, folder, "-upw", "userpw", "-q"},
        {"-q", locked, folder, "-upw", "bad"},
        {threePages, folder, "-q"},
        {threePages, folder, "-q", "-cfg", dir.file("no-such.cfg")},
    };
    for (const std::vector<std::string>& args : vectors) {
        const EntryRun run = convert(args);
        EXPECT_NE(run.result, 0);
        EXPECT_EQ(run.err, "");
    }
    EXPECT_FALSE(errorQuiet()); // the channel is loud again after a quiet call
}

TEST_F(ConverterMainTest, ConfigurationFileIsHandedToTheEngine) {
    const std::string missing = dir.file("no-such.cfg");
    const std::string folder = newFolder();
    const EntryRun run = convert({threePages, folder, "-cfg", missing, "-l", "1"});
    EXPECT_EQ(run.result, 0);
    // A missing configuration file is only reported and the conversion goes on. The path in the
    // message shows that the value of -cfg arrived unchanged.
    EXPECT_EQ(run.err, "Config Error: Couldn't open config file '" + missing + "'\n");
}

TEST_F(ConverterMainTest, EveryCallStartsFromTheDefaults) {
    const std::string onePage = dir.file("one.pdf");
    ASSERT_TRUE(makePdf(onePage, 1));
    const std::string first = newFolder();
    // Sets quiet mode, range, resolution and invisible text away from what the next call needs, so
    // that a setting left over in the process would show.
    ASSERT_EQ(convert({onePage, first, "-q", "-f", "1", "-l", "1", "-r", "36", "-skipinvisible"}).result, 0);

    const std::string second = newFolder();
    const EntryRun run = convert({threePages, second});
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(namesIn(second), outputNames(1, 3, true));
    // 1275 pixels is the width at 150 dpi; a leftover "-r 36" would give 306.
    EXPECT_EQ(decodePng(readFileBytes(second + "/page3.png")).width, 1275);

    // Quiet does not carry over either.
    EXPECT_NE(convert({dir.file("missing.pdf"), newFolder()}).err, "");
}

TEST_F(ConverterMainTest, EveryWrittenPageOfTheRangeIsReported) {
    // The lambda below has no captures, so it can only reach a variable with static storage. Such
    // a variable outlives the test, hence the clear() for repeated runs in one process.
    static std::vector<int> pages; // the handler is a plain function
    pages.clear();
    setPageDoneHandler([](int page) { pages.push_back(page); });
    const EntryRun run = convert({threePages, newFolder(), "-f", "2", "-q"});
    // Removed before the checks, so that later tests do not run with this handler.
    setPageDoneHandler(nullptr);
    EXPECT_EQ(run.result, 0);
    // Pages are reported in ascending order under their document numbers, and -q does not hold the
    // reports back.
    EXPECT_EQ(pages, (std::vector<int>{2, 3}));
}

} // namespace
