#include "ConverterMain.h"
#include "FaultyStorage.h"
#include "FontStyle.h"
#include "IndexPage.h"
#include "NavigationPages.h"
#include "PageMarkup.h"
#include "PdfBuilder.h"
#include "PngReader.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// Hostile input to the conversion core. Whatever the engine hands the page writer (odd font names,
// numbers that are not numbers, pages of tens of thousands of words), the page HTML stays well
// formed. Whatever the PDF file or the output folder is like (empty, not a PDF, cut short, a page
// tree that loops, a page two hundred inches wide, no room, no permission), the converter entry
// returns its result code with a message on standard error, without crashing, hanging or growing
// without bound.

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct FontNameCase {
    const char* label;
    std::optional<std::string> name;
    int flags;
    const char* declaration;
};

void PrintTo(const FontNameCase& c, std::ostream* os) {
    *os << c.label;
}

class OddFontName : public testing::TestWithParam<FontNameCase> {};

TEST_P(OddFontName, IsClassifiedByItsBytes) {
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
        FontNameCase{"SevenBytesTagOnly", std::string("ABCDEF+"), 2, kSerif}, // no tag stripped, no family
        FontNameCase{"SevenCapitals", std::string("ABCDEFG"), 0, kSans},
        FontNameCase{"TagThenSuffixOnly", std::string("ABCDEF+Bold"), 0,
                     kSans}, // "Bold" is no suffix of "Bold"
        FontNameCase{"OnlyPlus", std::string("+"), 0, kSans},
        FontNameCase{"NulInside", std::string("Times\0Bold", 10), 0, kSansBold},
        FontNameCase{"NulAsTag", std::string("\0\0\0\0\0\0+Times", 12), 0, kSans},
        FontNameCase{"OnlyNuls", std::string(7, '\0'), 0, kSans},
        FontNameCase{"InvalidUtf8", std::string("\xff\xfe\xc3(Courier"), 0, kSans},
        FontNameCase{"InvalidUtf8BeforeSuffix", std::string("\xc3(-Bold"), 0, kSansBold},
        FontNameCase{"TrailingInvalidByte", std::string("Courier-Oblique\xff"), 0, kSans},
        FontNameCase{"FamilyThenInvalidByte", std::string("Courier\x80-Oblique"), 2,
                     "font-family:serif; font-weight:normal; font-style:italic;"},
        FontNameCase{"LoneSeparatorBeforeSuffix", std::string("-Bold"), 0, kSansBold},
        FontNameCase{"HighBitCapitals", std::string("\xc1\xc2\xc3\xc4\xc5\xc6+Courier-Oblique"), 0,
                     "font-family:sans-serif; font-weight:normal; font-style:italic;"}, // no tag, no family
        FontNameCase{"TaggedCourier", std::string("QWERTY+courier-oblique"), 0, kMonoItalic},
        FontNameCase{"Megabyte", std::string(1 << 20, 'A'), 0, kSans},
        FontNameCase{"AllFlags", std::string("\x01"), -1,
                     "font-family:monospace; font-weight:bold; font-style:italic;"}),
    [](const testing::TestParamInfo<FontNameCase>& c) { return std::string(c.param.label); });

// A sink that keeps every call apart.
int recordCall(void* stream, const char* bytes, std::size_t length) {
    static_cast<std::vector<std::string>*>(stream)->emplace_back(bytes, length);
    return static_cast<int>(length);
}

std::string joined(const std::vector<std::string>& calls) {
    std::string all;
    for (const std::string& call : calls)
        all += call;
    return all;
}

std::size_t count(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

LayoutWord oneCharWord(std::uint32_t c) {
    LayoutWord word;
    word.chars = {c};
    word.fontSize = 12;
    word.baseline = 100;
    return word;
}

PageLayout singleLinePage(std::vector<LayoutWord> words, double lineBaseline = 100) {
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
std::string onlyDiv(const PageLayout& layout) {
    std::vector<std::string> calls;
    writePageMarkup(layout, 612, 792, "page1.png", true, recordCall, &calls);
    const std::string all = joined(calls);
    const std::size_t begin = all.find("<div");
    const std::size_t end = all.find("</div>\n");
    if (begin == std::string::npos || end == std::string::npos) return {};
    return all.substr(begin, end + 6 - begin);
}

// An "m" width that is no number, or one whose scale would overflow, keeps the font's sizes: scale 1,
// and a 12 pt word in that font is a 12 px run.
TEST(OddFontWidth, WidthsThatGiveNoFiniteScaleKeepTheSize) {
    for (const double width : {kNaN, kInf, -kInf, -std::numeric_limits<double>::max()}) {
        SCOPED_TRACE(width);
        FontInfo font;
        font.mWidth = width;
        double scale = -1;
        classifyFont(font, scale);
        EXPECT_EQ(scale, 1.0);

        PageLayout layout = singleLinePage({oneCharWord('x')});
        layout.fonts[0].mWidth = width;
        EXPECT_EQ(
            onlyDiv(layout),
            "<div class=\"txt\" style=\"position:absolute; left:10px; top:20px;\">"
            "<span id=\"f0\" style=\"font-size:12px;vertical-align:baseline;color:#000000;\">x</span></div>");
    }
}

struct BaselineCase {
    const char* label;
    double word;
    double line;
    const char* alignment;
};

void PrintTo(const BaselineCase& c, std::ostream* os) {
    *os << c.label;
}

class OddBaseline : public testing::TestWithParam<BaselineCase> {};

TEST_P(OddBaseline, GivesAnAlignmentAndNoCrash) {
    LayoutWord word = oneCharWord('x');
    word.baseline = GetParam().word;
    const std::string markup = onlyDiv(singleLinePage({word}, GetParam().line));
    EXPECT_NE(markup.find(std::string("vertical-align:") + GetParam().alignment + ";"), std::string::npos)
        << markup;
}

INSTANTIATE_TEST_SUITE_P(Baselines, OddBaseline,
                         testing::Values(BaselineCase{"WordNaN", kNaN, 100, "baseline"},
                                         BaselineCase{"LineNaN", 100, kNaN, "baseline"},
                                         BaselineCase{"BothNaN", kNaN, kNaN, "baseline"},
                                         BaselineCase{"BothInfinite", kInf, kInf, "baseline"},
                                         BaselineCase{"WordInfinite", kInf, 100, "sub"},
                                         BaselineCase{"WordMinusInfinite", -kInf, 100, "super"},
                                         BaselineCase{"LineInfinite", 100, kInf, "super"}),
                         [](const testing::TestParamInfo<BaselineCase>& c) {
                             return std::string(c.param.label);
                         });

// Two NaN-baseline words in the same style stay in one run: NaN compares unequal to itself, but the
// alignment it gives does not.
TEST(OddNumbers, NaNBaselinesDoNotSplitRuns) {
    LayoutWord a = oneCharWord('a');
    LayoutWord b = oneCharWord('b');
    a.baseline = kNaN;
    b.baseline = kNaN;
    EXPECT_EQ(
        onlyDiv(singleLinePage({a, b}, kNaN)),
        "<div class=\"txt\" style=\"position:absolute; left:10px; top:20px;\">"
        "<span id=\"f0\" style=\"font-size:12px;vertical-align:baseline;color:#000000;\">ab</span></div>");
}

// Sizes, colours and positions that are not numbers or not finite become bounded integers.
TEST(OddNumbers, SizesColoursAndEdgesThatAreNotNumbers) {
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
    EXPECT_NE(all.find("font-size:0px;vertical-align:baseline;color:#007fffffff-80000000;\">n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("font-size:2147483647px;"), std::string::npos) << all;
    EXPECT_EQ(count(all, "<span"), count(all, "</span>"));
}

// Words that name no entry of the font list still get a run (scale 1), never a read out of bounds.
TEST(OddNumbers, WordsWithFontsOutsideTheList) {
    LayoutWord below = oneCharWord('a');
    below.font = -1;
    LayoutWord beyond = oneCharWord('b');
    beyond.font = 1000000;
    EXPECT_EQ(onlyDiv(singleLinePage({below, beyond})),
              "<div class=\"txt\" style=\"position:absolute; left:10px; top:20px;\">"
              "<span id=\"f-1\" style=\"font-size:12px;vertical-align:baseline;color:#000000;\">a</span>"
              "<span id=\"f1000000\" "
              "style=\"font-size:12px;vertical-align:baseline;color:#000000;\">b</span></div>");
}

// Characters beyond 31 bits have no encoding and are left out; escapes still apply to the rest.
TEST(OddNumbers, CharactersBeyondThirtyOneBits) {
    LayoutWord word = oneCharWord('<');
    word.chars = {'<', 0x80000000u, 0xFFFFFFFFu, 0, '&'};
    const std::string markup = onlyDiv(singleLinePage({word}));
    EXPECT_NE(markup.find(std::string(">&lt;\0&amp;</span>", 18)), std::string::npos) << markup;
}

constexpr std::size_t kManyWords = 50000;

// One line of fifty thousand one-letter words in one style: one run, every letter in order.
TEST(ManyWords, OneLineOfFiftyThousandWords) {
    std::vector<LayoutWord> words;
    std::string letters;
    for (std::size_t i = 0; i < kManyWords; ++i) {
        const auto c = static_cast<std::uint32_t>('a' + i % 26);
        words.push_back(oneCharWord(c));
        words.back().spaceAfter = i % 2 == 0;
        letters += static_cast<char>(c);
        if (i % 2 == 0) letters += ' ';
    }
    EXPECT_EQ(onlyDiv(singleLinePage(std::move(words))),
              "<div class=\"txt\" style=\"position:absolute; left:10px; top:20px;\">"
              "<span id=\"f0\" style=\"font-size:12px;vertical-align:baseline;color:#000000;\">" +
                  letters + "</span></div>");
}

// Fifty thousand words, each in a colour of its own: one run each, all closed.
TEST(ManyWords, FiftyThousandRunsInOneLine) {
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
TEST(ManyWords, FiftyThousandLinesAndFonts) {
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
    EXPECT_EQ(
        calls[5 + kManyWords + 4],
        "<div class=\"txt\" style=\"position:absolute; left:0px; top:0px;\">"
        "<span id=\"f0\" style=\"font-size:0px;vertical-align:baseline;color:#000000;\">.</span></div>\n");
    EXPECT_EQ(calls.back(), "</html>\n");
}

// ---------------------------------------------------------------- hostile PDFs and output folders

// What one conversion in a child process did. The child keeps the test process safe from a crash
// and lets the test see the conversion's peak memory.
struct Isolated {
    int result = -1;        // converterMain's result; -1 when the child did not exit normally
    int signal = 0;         // the signal that ended the child, if one did
    long peakKilobytes = 0; // the child's peak resident memory
    std::string err;        // what reached standard error
};

// Runs converterMain("corvaset", args...) in a child process. A child still running after
// `watchdogSeconds` is ended (SIGALRM), so a hang fails the test instead of blocking the suite.
// With `fileSizeLimit`, no file can grow beyond that many bytes in the child (the write fails).
Isolated convertIsolated(const std::vector<std::string>& args, const std::string& errFile,
                         unsigned watchdogSeconds = 300, rlim_t fileSizeLimit = RLIM_INFINITY) {
    Isolated run;
    const pid_t child = ::fork();
    if (child < 0) return run;
    if (child == 0) {
        const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) ::dup2(fd, STDERR_FILENO);
        ::alarm(watchdogSeconds);
        if (fileSizeLimit != RLIM_INFINITY) {
            ::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit { fileSizeLimit, fileSizeLimit };
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<std::string> storage{"corvaset"};
        storage.insert(storage.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : storage)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int result = converterMain(static_cast<int>(storage.size()), argv.data());
        std::fflush(stderr);
        ::_exit(result);
    }
    int status = 0;
    struct rusage usage {};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.result = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.peakKilobytes = usage.ru_maxrss;
    std::ifstream in(errFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    run.err = text.str();
    return run;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A PDF file of hand-written objects 1..n (the text between "obj" and "endobj"), with a correct
// cross-reference table and object 1 as the catalog.
std::string pdfOfObjects(const std::vector<std::string>& objects) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

constexpr const char* kFontObject = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
constexpr const char* kContent = "<< /Length 36 >>\nstream\nBT /F1 12 Tf 72 700 Td (Loop) Tj ET\nendstream";

class HostilePdf : public testing::Test {
  protected:
    TempDir dir;
    std::string pdf = dir.file("input.pdf");
    std::string out = dir.file("out");
    std::string errFile = dir.file("stderr.txt");

    void SetUp() override { std::filesystem::create_directory(out); }

    Isolated convert(const std::vector<std::string>& options = {}) {
        std::vector<std::string> args{pdf, out};
        args.insert(args.end(), options.begin(), options.end());
        return convertIsolated(args, errFile);
    }
};

struct UnopenableCase {
    const char* label;
    std::string content;
};

void PrintTo(const UnopenableCase& c, std::ostream* os) {
    *os << c.label;
}

class UnopenablePdf : public HostilePdf, public testing::WithParamInterface<UnopenableCase> {};

// Files that are no PDF at all: result 1, the engine's reason on standard error, nothing written.
TEST_P(UnopenablePdf, ReturnsOneWithAMessageAndWritesNothing) {
    writeFile(pdf, GetParam().content);
    const Isolated run = convert();
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.result, 1) << run.err;
    EXPECT_NE(run.err.find("Error"), std::string::npos) << run.err;
    EXPECT_TRUE(namesIn(out).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnopenablePdf,
    testing::Values(UnopenableCase{"ZeroBytes", ""},
                    UnopenableCase{"TextFile", "Dear reader,\nthis is a letter, not a PDF.\n\n-- \nAnn\n"},
                    UnopenableCase{"BinaryNoise", std::string(4096, '\xA5')},
                    UnopenableCase{"HeaderOnly", "%PDF-1.7\n"},
                    UnopenableCase{"HeaderAndEnd", "%PDF-1.4\n%%EOF\n"}),
    [](const testing::TestParamInfo<UnopenableCase>& c) { return std::string(c.param.label); });

// A three-page document cut at every tenth of its length and just before its end: the engine
// either recovers what is there (result 0 with the guide, or 2 for a page it cannot render) or
// cannot open it (result 1 with a message). Never a crash.
TEST_F(HostilePdf, TruncatedDocumentsOpenOrFailCleanly) {
    PdfBuilder builder;
    for (int page = 1; page <= 3; ++page) {
        builder.beginPage(200, 200);
        builder.text(20, 100, "Page " + std::to_string(page), {.font = "Times-Roman", .size = 14});
        builder.fillRect(20, 20, 60, 40, 0.1, 0.5, 0.9);
    }
    const std::string whole = builder.build();
    std::vector<std::size_t> cuts;
    for (int tenth = 1; tenth <= 9; ++tenth)
        cuts.push_back(whole.size() * static_cast<std::size_t>(tenth) / 10);
    cuts.push_back(whole.size() - 6);  // "%%EOF" and the line end are gone
    cuts.push_back(whole.size() - 30); // the startxref offset is cut

    for (const std::size_t cut : cuts) {
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        writeFile(pdf, whole.substr(0, cut));
        const Isolated run = convert({"-r", "36"});
        EXPECT_EQ(run.signal, 0) << "cut at " << cut;
        EXPECT_TRUE(run.result == 0 || run.result == 1 || run.result == 2)
            << "cut at " << cut << ": " << run.result;
        if (run.result == 0) {
            EXPECT_TRUE(std::filesystem::exists(out + "/guide.html")) << "cut at " << cut;
        } else {
            EXPECT_FALSE(run.err.empty()) << "cut at " << cut;
        }
        if (run.result == 1) {
            EXPECT_TRUE(namesIn(out).empty()) << "cut at " << cut;
        }
    }
}

struct LoopCase {
    const char* label;
    std::vector<std::string> objects; // object 1 is the catalog
    int result;                       // 2: a page of the loop cannot be loaded; 1: no page reached
    std::vector<std::string> files;   // what the output folder holds afterwards
};

void PrintTo(const LoopCase& c, std::ostream* os) {
    *os << c.label;
}

class LoopingPageTree : public HostilePdf, public testing::WithParamInterface<LoopCase> {};

// A page tree whose nodes refer back to themselves or each other, so a walk of it never ends, or
// that promises pages it does not have: the conversion ends with the pages that can be reached and
// a failure with its reason for the rest; a tree in which no page can be reached cannot be opened.
TEST_P(LoopingPageTree, EndsWithoutHangingOrCrashing) {
    writeFile(pdf, pdfOfObjects(GetParam().objects));
    const Isolated run = convert({"-r", "36"});
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.result, GetParam().result) << run.err;
    EXPECT_EQ(namesIn(out), GetParam().files);
    if (run.result != 0) {
        EXPECT_FALSE(run.err.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, LoopingPageTree,
    testing::Values(
        LoopCase{"KidsIsItself",
                 {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"},
                 1,
                 {}},
        LoopCase{"TwoNodesReferEachOther",
                 {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 2 >>",
                  "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 2 >>"},
                 1,
                 {}},
        LoopCase{
            "PageBesideALoop",
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R >> >> "
             "/Contents 5 0 R >>",
             kFontObject, kContent},
            2,
            {"page1.html", "page1.png", "page2.html", "page2.png"}},
        LoopCase{"ParentChainLoops",
                 {"<< /Type /Catalog /Pages 2 0 R >>",
                  "<< /Type /Pages /Parent 3 0 R /Kids [4 0 R] /Count 1 >>",
                  "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 6 0 R >>",
                  kFontObject, kContent},
                 0,
                 {"guide.html", "page1.html", "page1.png"}},
        LoopCase{
            "CountLies",
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 2000000000 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R >> >> "
             "/Contents 5 0 R >>",
             kFontObject, kContent},
            1,
            {}},
        LoopCase{"NoKids", {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 0 >>"}, 1, {}},
        LoopCase{"PagesIsNoDictionary", {"<< /Type /Catalog /Pages 2 0 R >>", "[2 0 R]"}, 1, {}}),
    [](const testing::TestParamInfo<LoopCase>& c) { return std::string(c.param.label); });

// A page of 14400 x 14400 points (the largest a PDF page may be) at 600 dpi would need 120000 x
// 120000 pixels, 43 GB of raster. The image is made at the highest resolution that fits the pixel
// budget instead; the HTML still places the text in page points; memory stays bounded.
TEST_F(HostilePdf, HugeCropBoxAtSixHundredDpiStaysWithinMemory) {
    PdfBuilder builder;
    builder.beginPage(14400, 14400);
    builder.setCropBox(0, 0, 14400, 14400);
    builder.text(7200, 7200, "Middle", {.font = "Helvetica", .size = 144});
    builder.fillRect(0, 0, 1440, 1440, 0, 0, 0);
    ASSERT_TRUE(builder.save(pdf));

    const Isolated run = convert({"-r", "600"});
    EXPECT_EQ(run.signal, 0);
    ASSERT_EQ(run.result, 0) << run.err;
    EXPECT_LT(run.peakKilobytes, 2L * 1024 * 1024) << "peak memory in kB";
    const std::string html = readFile(out + "/page1.html");
    EXPECT_NE(html.find("width=\"14400\" height=\"14400\""), std::string::npos);
    EXPECT_NE(html.find("Middle"), std::string::npos);
    const DecodedPng image = decodePng(readFileBytes(out + "/page1.png"));
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, image.height);
    EXPECT_LE(static_cast<long long>(image.width) * image.height, 64'000'000LL);
    EXPECT_GT(image.width, 1000);
}

// Tens of thousands of tiny words on one page through the real engine: every one of them reaches
// the page HTML.
TEST_F(HostilePdf, TensOfThousandsOfTinyWords) {
    constexpr int kColumns = 120;
    constexpr int kRows = 250;
    PdfBuilder builder;
    builder.beginPage(612, 792);
    std::string content = "BT /F0 2 Tf\n";
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            content += "1 0 0 1 " + std::to_string(6 + column * 5) + " " + std::to_string(780 - row * 3) +
                       " Tm (x) Tj\n";
        }
    }
    content += "ET\n";
    builder.text(0, 0, " ", {.font = "Helvetica", .size = 1}); // brings the font in as /F0
    builder.raw(content);
    ASSERT_TRUE(builder.save(pdf));

    const Isolated run = convert({"-r", "72"});
    EXPECT_EQ(run.signal, 0);
    ASSERT_EQ(run.result, 0) << run.err;
    const std::string html = readFile(out + "/page1.html");
    std::string text;
    bool inTag = false;
    for (const char c : html.substr(html.find("<div"))) {
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag)
            text += c;
    }
    EXPECT_EQ(std::count(text.begin(), text.end(), 'x'), kColumns * kRows);
}

PdfBuilder threePages() {
    PdfBuilder builder;
    for (int page = 1; page <= 3; ++page) {
        builder.beginPage(612, 792);
        builder.text(72, 700, "Page " + std::to_string(page));
    }
    return builder;
}

// Resolutions far beyond what a page image can hold. Their pixel sizes do not fit in an int; they
// go through the same pixel budget as a large page does: the page is drawn, its image as large as
// the budget allows and in the page's proportions, and the converter says so for every page.
class HugeResolution : public HostilePdf, public testing::WithParamInterface<const char*> {};

TEST_P(HugeResolution, IsDrawnWithinThePixelBudgetAndSaysSo) {
    PdfBuilder builder;
    builder.beginPage(612, 792);
    builder.fillRect(0, 0, 306, 792, 0, 0, 0); // the left half black
    builder.text(400, 400, "Right", {.font = "Helvetica", .size = 24});
    ASSERT_TRUE(builder.save(pdf));

    const Isolated run = convert({"-r", GetParam()});
    EXPECT_EQ(run.signal, 0);
    ASSERT_EQ(run.result, 0) << run.err;
    const DecodedPng image = decodePng(readFileBytes(out + "/page1.png"));
    ASSERT_TRUE(image.ok);
    const long long pixels = static_cast<long long>(image.width) * image.height;
    EXPECT_LE(pixels, 64'000'000LL);
    EXPECT_GT(pixels, 63'000'000LL);
    EXPECT_NEAR(static_cast<double>(image.width) / image.height, 612.0 / 792.0, 0.001);
    EXPECT_EQ(image.at(image.width / 4, image.height / 2).red, 0);
    EXPECT_EQ(image.at(image.width * 7 / 8, image.height / 8).red, 255);
    EXPECT_NE(readFile(out + "/page1.html").find("Right"), std::string::npos);
    const std::string note = "Warning: Page 1 is drawn at ";
    EXPECT_EQ(run.err.rfind(note, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(std::string(" DPI instead of ") + GetParam() +
                           ": a larger image would exceed 64 million pixels\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(count(run.err, "\n"), 1u) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Resolutions, HugeResolution, testing::Values("260000000", "2147483647"));

// Quiet means quiet: the page is drawn within the budget without a word.
TEST_F(HostilePdf, HugeResolutionUnderQuietSaysNothing) {
    ASSERT_TRUE(threePages().save(pdf));
    const Isolated run = convert({"-r", "2147483647", "-q", "-l", "1"});
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.err, "");
    const DecodedPng image = decodePng(readFileBytes(out + "/page1.png"));
    EXPECT_GT(static_cast<long long>(image.width) * image.height, 63'000'000LL);
}

// A resolution of 0 or below has no picture to draw: result 99 before anything is opened or
// written, with a message that names the option (unless quiet).
TEST_F(HostilePdf, ResolutionsBelowOneAreRefused) {
    ASSERT_TRUE(threePages().save(pdf));
    for (const std::string value : {"0", "", "-150", "-2147483648", "-99999999999"}) {
        SCOPED_TRACE(value);
        const Isolated run = convert({"-r", value});
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.result, 99);
        EXPECT_EQ(run.err, "Command Line Error: The resolution (-r) must be 1 DPI or more\n");
        EXPECT_TRUE(namesIn(out).empty());
        const Isolated quiet = convert({"-r", value, "-q"});
        EXPECT_EQ(quiet.result, 99);
        EXPECT_EQ(quiet.err, "");
    }
}

// A large page at a resolution the desktop program offers: drawn within the budget, with one line
// that says at what resolution.
TEST_F(HostilePdf, APageDrawnBelowTheAskedResolutionIsNamed) {
    PdfBuilder builder;
    builder.beginPage(612, 792);
    builder.beginPage(2384, 3370); // A0
    builder.beginPage(612, 792);
    ASSERT_TRUE(builder.save(pdf));
    const Isolated run = convert({"-r", "600"});
    ASSERT_EQ(run.result, 0) << run.err;
    const double fitted = 600 * std::sqrt(64e6 / (2384.0 * 600 / 72 * 3370.0 * 600 / 72));
    ASSERT_EQ(count(run.err, "\n"), 1u) << run.err;
    EXPECT_EQ(run.err.rfind("Warning: Page 2 is drawn at ", 0), 0u) << run.err;
    const double reported = std::atof(run.err.c_str() + std::strlen("Warning: Page 2 is drawn at "));
    EXPECT_NEAR(reported, fitted, 0.5) << run.err;
    EXPECT_NE(run.err.find(" DPI instead of 600: a larger image would exceed 64 million pixels\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(decodePng(readFileBytes(out + "/page1.png")).width, 5100);
    EXPECT_EQ(decodePng(readFileBytes(out + "/page3.png")).width, 5100);
}

// An output folder in which no file can be created: result 99 and the file named on standard error.
TEST_F(HostilePdf, UnwritableOutputFolder) {
    ASSERT_TRUE(threePages().save(pdf));
    UnwritableFolder locked(out);
    if (!locked.usable()) GTEST_SKIP() << "no unwritable folder can be made here";
    const Isolated run = convert();
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.result, 99);
    EXPECT_NE(run.err.find("I/O Error: Couldn't open HTML file '" + out + "/page1.html'"), std::string::npos)
        << run.err;
}

TEST_F(HostilePdf, MissingOutputFolder) {
    ASSERT_TRUE(threePages().save(pdf));
    const Isolated run = convertIsolated({pdf, dir.file("no such folder")}, errFile);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.result, 99);
    EXPECT_NE(run.err.find("Couldn't open HTML file"), std::string::npos) << run.err;
}

// An output folder on a disk that fills up during the conversion: the page whose files could not be
// written whole is reported as failed (result 2) and no guide claims it; never result 0 with cut
// files.
TEST_F(HostilePdf, FullDiskFailsThePageItCannotWrite) {
    PdfBuilder builder;
    for (int page = 1; page <= 3; ++page) {
        builder.beginPage(612, 792);
        builder.text(72, 700, "Page " + std::to_string(page));
        // Specks that PNG cannot squeeze away: a page image of about 16 kB.
        for (int i = 0; i < 400; ++i)
            builder.fillRect((i * 37) % 600, (i * 53) % 780, 3, 3, (i % 7) / 7.0, (i % 5) / 5.0,
                             (i % 3) / 3.0);
    }
    ASSERT_TRUE(builder.save(pdf));

    TinyFileSystem disk(out, 32 * 1024); // room for the first page, not for the second
    Isolated run;
    if (disk.mounted()) {
        run = convert({"-r", "150"});
    } else {
        // Without a mount: a file-size limit in the child makes the page image's write fail.
        run = convertIsolated({pdf, out, "-r", "150"}, errFile, 300, 8 * 1024);
    }
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.result, 2) << run.err;
    EXPECT_NE(run.err.find("I/O Error: Couldn't write PNG file '" + out + "/page"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("I/O Error: Error converting page"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out + "/guide.html"));
}

// ---------------------------------------------------------------- special files where a file is read

// Reading a FIFO blocks until some other process writes into it, and a device such as /dev/zero
// never ends. Where the converter reads a file (the PDF, the engine configuration) it reads regular
// files only, so such names fail at once with a message instead of hanging or filling the memory.
// A regression here would hang: the watchdog ends the child, and the test fails on its signal.
constexpr unsigned kSpecialFileWatchdog = 20;

class SpecialFile : public HostilePdf {
  protected:
    std::string fifo = dir.file("fifo");

    void SetUp() override {
        HostilePdf::SetUp();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    }

    Isolated convertWith(const std::string& input, const std::vector<std::string>& options = {}) {
        std::vector<std::string> args{input, out};
        args.insert(args.end(), options.begin(), options.end());
        return convertIsolated(args, errFile, kSpecialFileWatchdog);
    }
};

// The PDF named by a FIFO, a device, a link to a device or a folder: result 1, as for a file that
// cannot be opened, and a message that says why; nothing is written.
TEST_F(SpecialFile, APdfThatIsNoRegularFileCannotBeOpened) {
    const std::string zeroLink = dir.file("zero.pdf");
    ASSERT_EQ(::symlink("/dev/zero", zeroLink.c_str()), 0);
    const std::string folder = dir.file("folder.pdf");
    std::filesystem::create_directory(folder);
    for (const std::string& input : {fifo, std::string("/dev/zero"), zeroLink, folder}) {
        SCOPED_TRACE(input);
        const Isolated run = convertWith(input);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.err, "I/O Error: Couldn't open file '" + input + "': Not a regular file.\n");
        EXPECT_TRUE(namesIn(out).empty());
    }
}

// A missing PDF still gets the reason the system gives.
TEST_F(SpecialFile, AMissingPdfKeepsItsMessage) {
    const Isolated run = convertWith(dir.file("missing.pdf"));
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.err, "I/O Error: Couldn't open file '" + dir.file("missing.pdf") +
                           "': No such file or directory.\n");
}

// A configuration file that is no regular file, or larger than a configuration file can be (more
// than a megabyte), is not read: the converter says so and goes on with the default lookup.
TEST_F(SpecialFile, AConfigurationFileThatIsNoRegularFileIsNotRead) {
    ASSERT_TRUE(threePages().save(pdf));
    const std::string large = dir.file("large.cfg");
    writeFile(large, std::string((1 << 20) - 1, '#') + "\nantialias no\n");
    struct Case {
        std::string file;
        std::string reason;
    };
    const Case cases[] = {{fifo, "Not a regular file"},
                          {"/dev/zero", "Not a regular file"},
                          {dir.path(), "Not a regular file"},
                          {large, "Larger than 1 MB"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Isolated run = convertWith(pdf, {"-cfg", c.file, "-l", "1", "-r", "36"});
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.err, "Config Error: Couldn't open config file '" + c.file + "': " + c.reason + "\n");
        EXPECT_TRUE(std::filesystem::exists(out + "/guide.html"));
    }
}

// "~/.xpdfrc" as a FIFO or a device would stall every conversion; it is passed over with a message.
TEST_F(SpecialFile, ADefaultConfigurationFileThatIsNoRegularFileIsPassedOver) {
    ASSERT_TRUE(threePages().save(pdf));
    const std::string home = dir.file("home");
    std::filesystem::create_directory(home);
    const char* savedHome = std::getenv("HOME");
    const std::string previousHome = savedHome != nullptr ? savedHome : "";
    for (const bool device : {false, true}) {
        SCOPED_TRACE(device ? "device" : "FIFO");
        std::filesystem::remove(home + "/.xpdfrc");
        if (device)
            ASSERT_EQ(::symlink("/dev/zero", (home + "/.xpdfrc").c_str()), 0);
        else
            ASSERT_EQ(::mkfifo((home + "/.xpdfrc").c_str(), 0600), 0);
        ::setenv("HOME", home.c_str(), 1);
        const Isolated run = convertWith(pdf, {"-l", "1", "-r", "36"});
        if (savedHome != nullptr)
            ::setenv("HOME", previousHome.c_str(), 1);
        else
            ::unsetenv("HOME");
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.err,
                  "Config Error: Couldn't open config file '" + home + "/.xpdfrc': Not a regular file\n");
    }
}

// The conversion worker reads its argument vector from standard input to its end. An input that
// never ends (a device, a program that keeps writing) is cut off after a megabyte: the worker exits
// with 99 at once and its memory stays small.
TEST(WorkerInput, AnEndlessInputIsRefusedAfterAMegabyte) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int zero = ::open("/dev/zero", O_RDONLY);
        if (zero < 0 || ::dup2(zero, STDIN_FILENO) < 0) ::_exit(120);
        ::alarm(kSpecialFileWatchdog); // stays set across exec
        ::execl(CORVASET_WORKER, CORVASET_WORKER, static_cast<char*>(nullptr));
        ::_exit(121);
    }
    int status = 0;
    struct rusage usage {};
    ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 99);
    EXPECT_LT(usage.ru_maxrss, 256L * 1024) << "peak memory in kB";
}

// The guide and the index page on a disk that is already full: created, but not written whole,
// so they report failure instead of leaving an empty file that looks done.
TEST(FullDisk, GuideAndIndexReportFailure) {
    TempDir dir;
    const std::string folder = dir.file("disk");
    std::filesystem::create_directory(folder);
    TinyFileSystem disk(folder, 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    ASSERT_TRUE(disk.fill());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writeGuide(folder, 1, 3));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "I/O Error: Couldn't write HTML file '" + folder + "/guide.html'\n");
    EXPECT_FALSE(writeIndexFile(folder, "/docs/report.pdf", 1));
}

} // namespace
