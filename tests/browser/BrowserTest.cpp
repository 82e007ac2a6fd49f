// The converted output as a person sees it: a PDF made here is converted by the command-line
// converter, served from a loopback HTTP server and opened in headless Chromium. A harness page
// (harness.html) loads index.html, follows the guide's links and reports what the browser laid out;
// screenshots of the pages are compared with the engine's own rendering of the PDF (pdftoppm).

#include "ChildProcess.h"
#include "EmbeddedFont.h"
#include "HeadlessChromium.h"
#include "LoopbackServer.h"

#include "PdfBuilder.h"
#include "PdfEngine.h"
#include "PngReader.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Skips the test for `reason` (no browser here), except in CI, where the test command has installed
// the browser, so that its absence there is a fault. Returns from the test's SetUp either way.
#define SKIP_OR_FAIL_WITHOUT(reason)                                                                         \
    do {                                                                                                     \
        if (!(reason).empty()) {                                                                             \
            const char* ci = std::getenv("CI");                                                              \
            if (ci != nullptr && *ci != '\0') FAIL() << (reason);                                            \
            GTEST_SKIP() << (reason);                                                                        \
        }                                                                                                    \
    } while (false)

namespace {

// ---- The document ----------------------------------------------------------------------------------

// One line the test draws, as the reader should see it.
struct SourceLine {
    double x, y;      // baseline origin in PDF user space
    std::string text; // what the line reads (UTF-8); drawn in `style` unless `runs` draw it in pieces
    TextStyle style;
    std::vector<TextRun> runs = {};
};

struct SourcePage {
    double width = 612, height = 792;
    bool crop = false;
    double cropBox[4] = {0, 0, 0, 0};
    int rotation = 0;
    std::vector<SourceLine> lines;  // horizontal on screen, top to bottom: the page's reading order
    std::vector<SourceLine> turned; // turned on screen: shown by the background image only
};

// A quarter turn counter-clockwise of the glyphs; upright again on a page shown turned clockwise.
constexpr TextStyle turnLeft(TextStyle style) {
    style.a = 0;
    style.b = 1;
    style.c = -1;
    style.d = 0;
    return style;
}

// A quarter turn clockwise of the glyphs; upright again on a page shown turned counter-clockwise.
constexpr TextStyle turnRight(TextStyle style) {
    style.a = 0;
    style.b = -1;
    style.c = 1;
    style.d = 0;
    return style;
}

// Lines as a mathematics paper has them, in 12-point Times: a plain line to compare with, the TeX
// logo as TeX sets it (a small A raised to the top of the T, the E lowered by half an ex), a lowered
// figure, an exponent, accents from the roman font over italic letters (the circumflex drawn before
// its letter, the tilde after it; both 3.996 points wide) and a footnote mark.
std::vector<SourceLine> mathLines() {
    const TextStyle roman{.font = "Times-Roman", .size = 12};
    const TextStyle italic{.font = "Times-Italic", .size = 12};
    const TextStyle small{.font = "Times-Roman", .size = 8};
    auto raised = [](TextStyle style, double rise) {
        style.rise = rise;
        return style;
    };
    return {
        {72, 720, "A plain line of Times to compare with", roman},
        {72,
         690,
         "The LATEX logo as TeX sets it",
         roman,
         {{"The ", roman},
          {"L", roman},
          {"A", raised({.font = "Times-Roman", .size = 8.5}, 2.65), -4.32},
          {"T", roman, -1.8},
          {"E", raised(roman, -2.7), -2},
          {"X", roman, -1.5},
          {" logo as TeX sets it", roman}}},
        {72,
         660,
         "Water is H2O, as the formula says",
         roman,
         {{"Water is H", roman}, {"2", raised(small, -3)}, {"O, as the formula says", roman}}},
        {72,
         630,
         "The area is x2 square units",
         roman,
         {{"The area is ", roman}, {"x", italic}, {"2", raised(small, 5)}, {" square units", roman}}},
        {72,
         600,
         "Hats: x\xCC\x82 + u\xCC\x83 sit on their letters",
         roman,
         {{"Hats: ", roman},
          {"\x88", roman, 0.666},
          {"x", italic, -4.662},
          {" + ", roman},
          {"u", italic},
          {"\x98", roman, -5},
          {" sit on their letters", roman, 1.004}}},
        {72,
         570,
         "A footnote mark1 after a word",
         roman,
         {{"A footnote mark", roman}, {"1", raised(small, 5)}, {" after a word", roman}}},
    };
}

// Five pages in six fonts and several colours, with "<", ">" and "&" in the text, a crop box that
// is not at the origin, a light graphic, text turned in the margin, two pages shown turned by 90
// and by 270 degrees whose text is upright on screen, and a page of lines as a mathematics paper
// has them.
std::vector<SourcePage> documentPages() {
    std::vector<SourcePage> pages(5);

    SourcePage& first = pages[0];
    first.lines = {
        {72, 720, "Quarterly report", {.font = "Helvetica-Bold", .size = 20}},
        {72, 690, "Revenue & costs rose; a<b and c>d held.", {.font = "Times-Roman", .size = 12}},
        {72, 668, "if (x < y && y > z) return;", {.font = "Courier", .size = 10, .blue = 0.8}},
        {72, 646, "Warning: R&D <draft> only", {.font = "Helvetica-Oblique", .size = 12, .red = 0.9}},
        {72, 400, "Green totals follow here", {.font = "Times-Bold", .size = 14, .green = 0.5}},
        {72, 120, "Footnote in small type", {.font = "Helvetica", .size = 8}},
    };
    first.turned = {{40, 300, "Sideways margin note", turnLeft({.font = "Helvetica", .size = 11})}};

    SourcePage& second = pages[1];
    second.width = 595.3;
    second.height = 841.9;
    second.crop = true;
    second.cropBox[0] = 20;
    second.cropBox[1] = 30;
    second.cropBox[2] = 575.5;
    second.cropBox[3] = 811.7;
    second.lines = {
        {80, 760, "Second page in italics", {.font = "Times-Italic", .size = 16}},
        {80, 730, "Monospaced & bold <tag>", {.font = "Courier-Bold", .size = 11, .red = 0.5, .blue = 0.5}},
        {80, 500, "Plain body text on the cropped page", {.font = "Helvetica", .size = 12}},
        {80, 60, "small print near the bottom edge", {.font = "Helvetica", .size = 9, .red = 0.3}},
    };

    SourcePage& third = pages[2];
    third.rotation = 90;
    // Shown turned clockwise: user (x, y) appears at (y, x) from the top-left corner.
    third.lines = {
        {60, 72, "Turned page heading", turnLeft({.font = "Helvetica-Bold", .size = 18})},
        {100, 72, "Landscape body & more", turnLeft({.font = "Times-Roman", .size = 12})},
        {130, 72, "Third line <on> the landscape page", turnLeft({.font = "Times-Roman", .size = 12})},
    };

    SourcePage& fourth = pages[3];
    fourth.rotation = 270;
    // Shown turned counter-clockwise: user (x, y) appears at (792 - y, 612 - x) from the top-left corner.
    fourth.lines = {
        {552, 720, "Turned the other way", turnRight({.font = "Helvetica-Bold", .size = 18})},
        {512, 720, "Body text & a <note>", turnRight({.font = "Times-Roman", .size = 12})},
        {482, 720, "Last line of the fourth page", turnRight({.font = "Courier", .size = 11})},
    };

    pages[4].lines = mathLines();
    return pages;
}

// The standard fonts the document uses, each as a font Debian ships embedded in one of the ways PDFs
// embed fonts, under the standard font's name with "E-" before it.
struct EmbeddedStandIn {
    const char* font;
    EmbeddedKind kind;
    const char* file;
};
const EmbeddedStandIn kStandIns[] = {
    {"Times-Roman", EmbeddedKind::Type1, "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1"},
    {"Times-Italic", EmbeddedKind::Type1C, "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf"},
    {"Times-Bold", EmbeddedKind::OpenType, "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Bold.otf"},
    {"Helvetica", EmbeddedKind::TrueType, "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"},
    {"Helvetica-Bold", EmbeddedKind::Type1, "/usr/share/fonts/type1/urw-base35/NimbusSans-Bold.t1"},
    {"Helvetica-Oblique", EmbeddedKind::Type1C, "/usr/share/fonts/opentype/urw-base35/NimbusSans-Italic.otf"},
    {"Courier", EmbeddedKind::TrueType, "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf"},
    {"Courier-Bold", EmbeddedKind::OpenType, "/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Bold.otf"},
};

// The document; with `embedded`, its text in the embedded stand-ins of its fonts (every glyph 600
// thousandths of an em wide).
PdfBuilder buildDocument(const std::vector<SourcePage>& pages, bool embedded = false) {
    PdfBuilder pdf;
    auto styled = [embedded](TextStyle style) {
        if (embedded) style.font = "E-" + std::string(style.font);
        return style;
    };
    if (embedded)
        for (const EmbeddedStandIn& standIn : kStandIns)
            defineEmbeddedFont(pdf, "E-" + std::string(standIn.font), standIn.kind, standIn.file);
    for (const SourcePage& page : pages) {
        pdf.beginPage(page.width, page.height);
        if (page.crop) pdf.setCropBox(page.cropBox[0], page.cropBox[1], page.cropBox[2], page.cropBox[3]);
        if (page.rotation != 0) pdf.setRotation(page.rotation);
        if (&page == &pages.front()) pdf.fillRect(300, 100, 200, 100, 0.9, 0.9, 0.9);
        for (const std::vector<SourceLine>* lines : {&page.lines, &page.turned})
            for (const SourceLine& line : *lines) {
                if (line.runs.empty()) {
                    pdf.text(line.x, line.y, line.text, styled(line.style));
                } else {
                    std::vector<TextRun> runs = line.runs;
                    for (TextRun& run : runs)
                        run.style = styled(run.style);
                    pdf.textRuns(line.x, line.y, runs);
                }
            }
    }
    return pdf;
}

std::vector<std::string> splitWords(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// ---- What the converter used: the engine's layout ---------------------------------------------------

std::string utf8(const std::vector<std::uint32_t>& chars) {
    std::string out;
    for (std::uint32_t u : chars) {
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (u >> 18));
            out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

struct EngineLine {
    double xMin, yMin, xMax, yMax;
    std::vector<std::string> words; // as the line reads: the engine's words with a space after them
};

struct EnginePage {
    double cropWidth = 0, cropHeight = 0;
    int rotation = 0;
    std::vector<EngineLine> lines;        // horizontal lines in the order the page writer emits them
    std::vector<std::string> turnedWords; // words of lines of rotation 1 to 3
};

std::vector<EnginePage> readEngineLayout(const std::string& pdfPath) {
    EngineConfig config(std::string(), true);
    PdfDocument document(pdfPath);
    std::vector<EnginePage> pages;
    if (!document.ok()) return pages;
    for (int p = 1; p <= document.pageCount(); ++p) {
        EnginePage page;
        page.cropWidth = document.cropWidth(p);
        page.cropHeight = document.cropHeight(p);
        page.rotation = document.rotation(p);
        const PageLayout layout = readTextLayout(document, p);
        for (const LayoutColumn& column : layout.columns)
            for (const LayoutParagraph& paragraph : column.paragraphs)
                for (const LayoutLine& line : paragraph.lines) {
                    // Pieces of a word in different styles (a raised or lowered letter, a letter in
                    // another font) read as one word.
                    std::vector<std::string> words;
                    bool joined = false;
                    for (const LayoutWord& word : line.words) {
                        if (joined)
                            words.back() += utf8(word.chars);
                        else
                            words.push_back(utf8(word.chars));
                        joined = !word.spaceAfter;
                    }
                    if (line.rotation == 0) {
                        page.lines.push_back({line.xMin, line.yMin, line.xMax, line.yMax, words});
                    } else {
                        page.turnedWords.insert(page.turnedWords.end(), words.begin(), words.end());
                    }
                }
        pages.push_back(page);
    }
    return pages;
}

// ---- What the browser showed: the harness report -----------------------------------------------------

std::string percentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct SpanBox {
    double left = 0, top = 0, width = 0, height = 0;
    std::string align; // its vertical-align
    std::string text;
};

struct DivBox {
    double left = 0, top = 0, width = 0, height = 0;
    std::string text;
    std::vector<SpanBox> spans;
};

struct PageView {
    int linkIndex = -1;
    std::string path;
    int imageCount = 0;
    bool imageLoaded = false;
    int naturalWidth = 0, naturalHeight = 0;
    double imageLeft = 0, imageTop = 0, imageWidth = 0, imageHeight = 0;
    std::string imagePath;
    std::vector<DivBox> divs;
    std::string text;
};

struct GuideLink {
    std::string text, href, target, path;
};

struct HarnessReport {
    bool complete = false; // the "end" line was seen
    std::string error;
    std::string frameset;
    std::vector<std::pair<std::string, std::string>> frames; // name, path shown
    std::vector<GuideLink> links;
    std::vector<PageView> visits;

    const PageView* visitOf(const std::string& path) const {
        for (const PageView& view : visits)
            if (view.path == path) return &view;
        return nullptr;
    }
};

HarnessReport parseHarnessReport(const std::string& dom) {
    HarnessReport report;
    const std::string open = "<pre id=\"result\">";
    const std::size_t start = dom.find(open);
    const std::size_t end = dom.find("</pre>", start);
    if (start == std::string::npos || end == std::string::npos) return report;
    std::istringstream lines(dom.substr(start + open.size(), end - start - open.size()));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        std::vector<std::string> f;
        for (std::string field; in >> field;)
            f.push_back(field);
        auto num = [&](std::size_t i) { return i < f.size() ? std::strtod(f[i].c_str(), nullptr) : 0.0; };
        auto text = [&](std::size_t i) { return i < f.size() ? percentDecode(f[i]) : std::string(); };
        if (kind == "end") {
            report.complete = true;
        } else if (kind == "error") {
            report.error = text(0);
        } else if (kind == "frameset") {
            report.frameset = text(0);
        } else if (kind == "frame") {
            report.frames.emplace_back(text(0), text(1));
        } else if (kind == "link") {
            report.links.push_back({text(0), text(1), text(2), text(3)});
        } else if (kind == "visit") {
            PageView view;
            view.linkIndex = static_cast<int>(num(0));
            view.path = text(1);
            report.visits.push_back(view);
        } else if (kind == "img" && !report.visits.empty()) {
            PageView& view = report.visits.back();
            view.imageCount = static_cast<int>(num(0));
            view.imageLoaded = num(1) != 0;
            view.naturalWidth = static_cast<int>(num(2));
            view.naturalHeight = static_cast<int>(num(3));
            view.imageLeft = num(4);
            view.imageTop = num(5);
            view.imageWidth = num(6);
            view.imageHeight = num(7);
            view.imagePath = text(8);
        } else if (kind == "div" && !report.visits.empty()) {
            report.visits.back().divs.push_back({num(0), num(1), num(2), num(3), text(4), {}});
        } else if (kind == "span" && !report.visits.empty() && !report.visits.back().divs.empty()) {
            report.visits.back().divs.back().spans.push_back(
                {num(0), num(1), num(2), num(3), text(4), text(5)});
        } else if (kind == "text" && !report.visits.empty()) {
            report.visits.back().text = text(0);
        }
    }
    return report;
}

// ---- Pixels -------------------------------------------------------------------------------------------

bool dark(const DecodedPng& png, int x, int y) {
    const DecodedPng::Rgb p = png.at(x, y);
    return p.red < 128 || p.green < 128 || p.blue < 128;
}

// A mask of width x height with counts over rectangles in constant time.
class Mask {
  public:
    Mask(int width, int height)
        : width_(width), height_(height), bits_(static_cast<std::size_t>(width * height)) {}
    int width() const { return width_; }
    int height() const { return height_; }
    void set(int x, int y) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_)
            bits_[static_cast<std::size_t>(y * width_ + x)] = 1;
    }
    bool get(int x, int y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_ &&
               bits_[static_cast<std::size_t>(y * width_ + x)];
    }
    long long total() const { return std::count(bits_.begin(), bits_.end(), 1); }
    // Prepares count().
    void index() {
        sums_.assign(static_cast<std::size_t>((width_ + 1) * (height_ + 1)), 0);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                sums_[at(x + 1, y + 1)] =
                    get(x, y) + sums_[at(x, y + 1)] + sums_[at(x + 1, y)] - sums_[at(x, y)];
    }
    // Set points with left <= x < right and top <= y < bottom (clipped to the mask).
    long long count(int left, int top, int right, int bottom) const {
        left = std::clamp(left, 0, width_);
        right = std::clamp(right, 0, width_);
        top = std::clamp(top, 0, height_);
        bottom = std::clamp(bottom, 0, height_);
        if (left >= right || top >= bottom) return 0;
        return sums_[at(right, bottom)] - sums_[at(left, bottom)] - sums_[at(right, top)] +
               sums_[at(left, top)];
    }

  private:
    std::size_t at(int x, int y) const { return static_cast<std::size_t>(y * (width_ + 1) + x); }
    int width_, height_;
    std::vector<unsigned char> bits_;
    std::vector<long long> sums_;
};

// ---- The run --------------------------------------------------------------------------------------------

constexpr char kDocumentName[] = "report";
constexpr int kPageCount = 5;
constexpr int kResolution = 150;

class BrowserTest : public ::testing::Test {
  protected:
    struct Shared {
        TempDir site; // served root: harness.html and the converted folder
        std::vector<SourcePage> source;
        std::vector<EnginePage> engine;
        ChildResult conversion;
        ChildResult harnessRun;
        HarnessReport report;
        std::unique_ptr<LoopbackServer> server;
        std::string skipReason;
    };

    static void SetUpTestSuite() {
        shared_ = new Shared;
        Shared& s = *shared_;
        if (!HeadlessChromium().available()) {
            s.skipReason =
                "chromium is not installed (Debian package 'chromium'; ./lumarch.sh test installs it)";
            return;
        }
        s.source = documentPages();
        const std::string pdfPath = s.site.file(std::string(kDocumentName) + ".pdf");
        if (!buildDocument(s.source).save(pdfPath)) return;
        s.engine = readEngineLayout(pdfPath);

        s.conversion = runChild({LUMARCH_CONVERTER_CLI, pdfPath, s.site.file(kDocumentName)}, 300);
        std::error_code ignored;
        std::filesystem::copy_file(LUMARCH_BROWSER_HARNESS, s.site.file("harness.html"),
                                   std::filesystem::copy_options::overwrite_existing, ignored);

        s.server = std::make_unique<LoopbackServer>(s.site.path());
        if (!s.server->ok()) return;
        s.harnessRun = HeadlessChromium().dumpDom(
            s.server->url(std::string("harness.html?doc=") + kDocumentName), 30000);
        s.report = parseHarnessReport(s.harnessRun.out);
    }

    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }

    void SetUp() override {
        SKIP_OR_FAIL_WITHOUT(shared_->skipReason);
        const Shared& s = *shared_;
        ASSERT_EQ(s.conversion.exitCode, 0) << "converter: " << s.conversion.err;
        ASSERT_EQ(s.engine.size(), static_cast<std::size_t>(kPageCount));
        ASSERT_TRUE(s.server && s.server->ok()) << "no loopback server";
        ASSERT_FALSE(s.harnessRun.timedOut) << "chromium did not finish: " << browserMessages(s.harnessRun);
        ASSERT_TRUE(s.report.error.empty()) << "harness: " << s.report.error;
        ASSERT_TRUE(s.report.complete) << "no harness report in the page; chromium said:\n"
                                       << browserMessages(s.harnessRun);
    }

    // With LUMARCH_BROWSER_ARTIFACTS naming a folder, copies the served site (PDF, converted folder,
    // harness) and the files in `folder` (screenshots, renderings) there for a person to look at.
    static void keepArtifacts(const std::string& folder) {
        const char* target = std::getenv("LUMARCH_BROWSER_ARTIFACTS");
        if (target == nullptr || *target == '\0') return;
        std::error_code ignored;
        const auto options =
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
        std::filesystem::create_directories(target, ignored);
        std::filesystem::copy(shared_->site.path(), target, options, ignored);
        std::filesystem::copy(folder, target, options, ignored);
    }

    // The text of a page as the engine draws it and as the browser shows it, at `scale` pixels a
    // point (72 dpi times `scale`): the dark pixels of the engine's rendering (pdftoppm) that are not
    // dark in the page's background image, and the dark pixels of the browser's screenshot of the
    // page HTML at device scale `scale`. Both indexed.
    struct PageInk {
        Mask pdfText{0, 0};
        Mask screenInk{0, 0};
    };

    // Renders page `p`, takes its screenshot (both into `work`) and fills `ink`.
    static void takePageInk(int p, const TempDir& work, PageInk& ink, int scale = 1) {
        const HeadlessChromium chromium;
        const std::string pdfPath = shared_->site.file(std::string(kDocumentName) + ".pdf");
        const std::string name = std::to_string(p) + (scale == 1 ? "" : "x" + std::to_string(scale));
        const std::string prefix = work.file("engine" + name);
        const ChildResult render =
            runChild({"pdftoppm", "-r", std::to_string(72 * scale), "-png", "-cropbox", "-singlefile", "-f",
                      std::to_string(p), "-l", std::to_string(p), pdfPath, prefix},
                     120);
        ASSERT_EQ(render.exitCode, 0) << "pdftoppm: " << render.err;
        const DecodedPng reference = decodePng(readFileBytes(prefix + ".png"));
        ASSERT_TRUE(reference.ok);
        ASSERT_EQ(reference.width % scale, 0);
        ASSERT_EQ(reference.height % scale, 0);

        const std::string shotPath = work.file("shot" + name + ".png");
        const ChildResult shot =
            chromium.screenshot(shared_->server->url(pagePath(p).substr(1)), reference.width / scale,
                                reference.height / scale, shotPath, scale);
        ASSERT_FALSE(shot.timedOut) << "chromium did not finish: " << browserMessages(shot);
        keepArtifacts(work.path());
        const DecodedPng screen = decodePng(readFileBytes(shotPath));
        ASSERT_TRUE(screen.ok) << "no screenshot; chromium said:\n" << browserMessages(shot);
        ASSERT_EQ(screen.width, reference.width);
        ASSERT_EQ(screen.height, reference.height);

        const DecodedPng background = decodePng(readFileBytes(
            shared_->site.file(std::string(kDocumentName) + "/page" + std::to_string(p) + ".png")));
        ASSERT_TRUE(background.ok);

        const int width = reference.width, height = reference.height;
        // Dark in the background image, widened by 2 px against resampling edges.
        Mask backgroundInk(width, height);
        const double sx = static_cast<double>(background.width) / width;
        const double sy = static_cast<double>(background.height) / height;
        for (int y = 0; y < background.height; ++y)
            for (int x = 0; x < background.width; ++x)
                if (dark(background, x, y)) {
                    const int cx = static_cast<int>(x / sx), cy = static_cast<int>(y / sy);
                    for (int dy = -2; dy <= 2; ++dy)
                        for (int dx = -2; dx <= 2; ++dx)
                            backgroundInk.set(cx + dx, cy + dy);
                }
        Mask& pdfText = ink.pdfText;
        pdfText = Mask(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (dark(reference, x, y) && !backgroundInk.get(x, y)) pdfText.set(x, y);
        pdfText.index();
        ASSERT_GT(pdfText.total(), 1000) << "the page's text should give a fair number of pixels";

        Mask& screenInk = ink.screenInk;
        screenInk = Mask(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (dark(screen, x, y)) screenInk.set(x, y);
        screenInk.index();
    }

    static std::string pagePath(int page) {
        return "/" + std::string(kDocumentName) + "/page" + std::to_string(page) + ".html";
    }

    static Shared* shared_;
};

BrowserTest::Shared* BrowserTest::shared_ = nullptr;

TEST_F(BrowserTest, IndexShowsTheGuideBesideTheFirstPage) {
    const HarnessReport& r = shared_->report;
    EXPECT_EQ(r.frameset, "100,*");
    ASSERT_EQ(r.frames.size(), 2u);
    EXPECT_EQ(r.frames[0].first, "links");
    EXPECT_EQ(r.frames[0].second, "/" + std::string(kDocumentName) + "/guide.html");
    EXPECT_EQ(r.frames[1].first, "contents");
    EXPECT_EQ(r.frames[1].second, pagePath(1));
}

TEST_F(BrowserTest, GuideLinksEveryPageIntoTheRightFrame) {
    const HarnessReport& r = shared_->report;
    ASSERT_EQ(r.links.size(), static_cast<std::size_t>(kPageCount));
    for (int p = 1; p <= kPageCount; ++p) {
        const GuideLink& link = r.links[static_cast<std::size_t>(p - 1)];
        EXPECT_EQ(link.text, "page " + std::to_string(p));
        EXPECT_EQ(link.target, "contents");
        EXPECT_EQ(link.path, pagePath(p));
    }
    // The harness follows the link for page 2 first, while the right frame still shows page 1.
    ASSERT_FALSE(r.visits.empty());
    EXPECT_EQ(r.visits.front().linkIndex, 1);
    EXPECT_EQ(r.visits.front().path, pagePath(2));
    for (int p = 1; p <= kPageCount; ++p)
        EXPECT_NE(r.visitOf(pagePath(p)), nullptr) << "following the link never showed " << pagePath(p);
}

TEST_F(BrowserTest, BackgroundImageLoadsAtTheCropBoxSize) {
    for (int p = 1; p <= kPageCount; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        const PageView* view = shared_->report.visitOf(pagePath(p));
        ASSERT_NE(view, nullptr);
        const EnginePage& engine = shared_->engine[static_cast<std::size_t>(p - 1)];
        EXPECT_EQ(view->imageCount, 1);
        EXPECT_TRUE(view->imageLoaded);
        EXPECT_EQ(view->imagePath, "/" + std::string(kDocumentName) + "/page" + std::to_string(p) + ".png");
        EXPECT_EQ(view->imageLeft, 0);
        EXPECT_EQ(view->imageTop, 0);
        // Shown at the crop box size as the page is seen: a turned page is as wide as its box is tall.
        const bool turned = engine.rotation == 90 || engine.rotation == 270;
        EXPECT_EQ(view->imageWidth, std::trunc(turned ? engine.cropHeight : engine.cropWidth));
        EXPECT_EQ(view->imageHeight, std::trunc(turned ? engine.cropWidth : engine.cropHeight));
        // The raster behind it is the page at the converter's resolution, turned with the page.
        int w = static_cast<int>(std::lround(engine.cropWidth * kResolution / 72.0));
        int h = static_cast<int>(std::lround(engine.cropHeight * kResolution / 72.0));
        if (engine.rotation == 90 || engine.rotation == 270) std::swap(w, h);
        EXPECT_EQ(view->naturalWidth, w);
        EXPECT_EQ(view->naturalHeight, h);
    }
}

TEST_F(BrowserTest, EveryLineSitsWhereTheEnginePlacedIt) {
    for (int p = 1; p <= kPageCount; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        const PageView* view = shared_->report.visitOf(pagePath(p));
        ASSERT_NE(view, nullptr);
        const EnginePage& engine = shared_->engine[static_cast<std::size_t>(p - 1)];
        ASSERT_FALSE(engine.lines.empty());
        ASSERT_EQ(view->divs.size(), engine.lines.size()) << "one div per horizontal line";
        for (std::size_t i = 0; i < engine.lines.size(); ++i) {
            const EngineLine& line = engine.lines[i];
            const DivBox& div = view->divs[i];
            std::string words;
            for (const std::string& word : line.words)
                words += (words.empty() ? "" : " ") + word;
            SCOPED_TRACE("line " + std::to_string(i) + " \"" + words + "\"");
            // The page writer places a line at its left and top edges truncated to whole pixels; the
            // browser must show the div there, less than one pixel off.
            const double left = std::trunc(line.xMin), top = std::trunc(line.yMin);
            EXPECT_LT(std::abs(div.left - left), 1.0)
                << "div left " << div.left << ", line left " << line.xMin;
            EXPECT_LT(std::abs(div.top - top), 1.0) << "div top " << div.top << ", line top " << line.yMin;
            EXPECT_EQ(splitWords(div.text), line.words);
        }
    }
}

TEST_F(BrowserTest, PageTextHoldsEveryHorizontalWordInReadingOrder) {
    for (int p = 1; p <= kPageCount; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        const PageView* view = shared_->report.visitOf(pagePath(p));
        ASSERT_NE(view, nullptr);
        // The words the test drew, line by line from the top, and the words of the engine's lines.
        std::vector<std::string> drawn;
        for (const SourceLine& line : shared_->source[static_cast<std::size_t>(p - 1)].lines)
            for (const std::string& word : splitWords(line.text))
                drawn.push_back(word);
        std::vector<std::string> engineWords;
        for (const EngineLine& line : shared_->engine[static_cast<std::size_t>(p - 1)].lines)
            engineWords.insert(engineWords.end(), line.words.begin(), line.words.end());
        EXPECT_EQ(engineWords, drawn);

        std::size_t from = 0;
        for (const std::string& word : drawn) {
            const std::size_t at = view->text.find(word, from);
            ASSERT_TRUE(at != std::string::npos) << "\"" << word << "\" missing or out of order in:\n"
                                                 << view->text;
            from = at + word.size();
        }
        const std::vector<std::string> shown = splitWords(view->text);
        for (const std::string& word : shared_->engine[static_cast<std::size_t>(p - 1)].turnedWords)
            EXPECT_EQ(std::find(shown.begin(), shown.end(), word), shown.end())
                << "turned text \"" << word << "\" in the HTML";
    }
}

// The screenshot of a page at 1:1 against the engine's rendering of the PDF at 72 dpi (1 px = 1 pt).
// The PDF's text pixels are the dark pixels of the engine's rendering that are not dark in the
// background image (which holds everything but the upright text). A rendered text box is the
// bounding box of the screenshot's dark pixels inside a line's div; its line height is the div's
// height. Measured: the fraction of the PDF's text pixels within one line height of a rendered text
// box, and the other way round, the fraction of the rendered text pixels within one line height of a
// PDF text pixel.
//
// Thresholds. The browser draws the same lines at the same places, but in its own fonts: generic
// families whose faces here (DejaVu) run wider than the PDF's Times, Helvetica and Courier. Every
// PDF text pixel still lies under or right next to its line's box (1.0 on these pages), so 0.97
// leaves room only for anti-aliasing strays. The browser's lines overshoot the PDF's line ends by up
// to a fifth of their length, which puts 7 to 8 percent of its text pixels beyond one line height of
// the PDF text on these pages; 0.85 keeps that margin and still fails when a line or the page's text
// as a whole lands away from the PDF's text or is drawn far too large.
TEST_F(BrowserTest, ScreenshotPutsTheTextLayerOverThePdfText) {
    constexpr double kPdfTextCovered = 0.97;
    constexpr double kRenderedTextOverPdf = 0.85;
    TempDir work;
    for (int p = 1; p <= kPageCount; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        const PageView* view = shared_->report.visitOf(pagePath(p));
        ASSERT_NE(view, nullptr);
        PageInk page;
        ASSERT_NO_FATAL_FAILURE(takePageInk(p, work, page));
        const Mask& pdfText = page.pdfText;
        const Mask& screenInk = page.screenInk;
        const int width = pdfText.width(), height = pdfText.height();

        struct Box {
            int left, top, right, bottom, lineHeight;
        };
        std::vector<Box> boxes;
        long long renderedPixels = 0, renderedNearPdf = 0;
        for (const DivBox& div : view->divs) {
            const int l = static_cast<int>(std::floor(div.left)), t = static_cast<int>(std::floor(div.top));
            const int r = static_cast<int>(std::ceil(div.left + div.width));
            const int b = static_cast<int>(std::ceil(div.top + div.height));
            const int lineHeight = std::max(1, static_cast<int>(std::lround(div.height)));
            Box ink{width, height, -1, -1, lineHeight};
            for (int y = std::max(t, 0); y < std::min(b, height); ++y)
                for (int x = std::max(l, 0); x < std::min(r, width); ++x)
                    if (screenInk.get(x, y)) {
                        ink.left = std::min(ink.left, x);
                        ink.top = std::min(ink.top, y);
                        ink.right = std::max(ink.right, x + 1);
                        ink.bottom = std::max(ink.bottom, y + 1);
                        ++renderedPixels;
                        if (pdfText.count(x - lineHeight, y - lineHeight, x + lineHeight + 1,
                                          y + lineHeight + 1) > 0)
                            ++renderedNearPdf;
                    }
            if (splitWords(div.text).empty()) continue;
            EXPECT_GE(ink.right, 0) << "the line \"" << div.text << "\" shows no ink in the screenshot";
            if (ink.right >= 0) boxes.push_back(ink);
        }

        long long covered = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (!pdfText.get(x, y)) continue;
                for (const Box& box : boxes)
                    if (x >= box.left - box.lineHeight && x < box.right + box.lineHeight &&
                        y >= box.top - box.lineHeight && y < box.bottom + box.lineHeight) {
                        ++covered;
                        break;
                    }
            }
        const double pdfCovered = static_cast<double>(covered) / static_cast<double>(pdfText.total());
        const double renderedOver =
            renderedPixels == 0 ? 0.0
                                : static_cast<double>(renderedNearPdf) / static_cast<double>(renderedPixels);
        std::cout << "[ page " << p << " ] PDF text pixels " << pdfText.total()
                  << ", within one line height of "
                  << "a rendered text box " << pdfCovered << "; rendered text pixels " << renderedPixels
                  << ", within one line height of PDF text " << renderedOver << "\n";
        EXPECT_GE(pdfCovered, kPdfTextCovered);
        EXPECT_GE(renderedOver, kRenderedTextOverPdf);
    }
}

// The row at which a line's ink ends going down at its baseline: of the rows from `top` to `bottom`,
// the one below which the ink between `left` and `right` thins out the most (glyphs stand on the
// baseline; only descenders and lowered pieces reach below it).
int baselineRow(const Mask& ink, int left, int top, int right, int bottom) {
    int best = top;
    long long bestDrop = -1;
    for (int y = top; y < bottom; ++y) {
        const long long drop = ink.count(left, y, right, y + 1) - ink.count(left, y + 1, right, y + 2);
        if (drop > bestDrop) {
            bestDrop = drop;
            best = y;
        }
    }
    return best;
}

// The raised and lowered pieces of the mathematics page's lines in the browser, against the PDF
// (the screenshot at 3 px a point): each stands above or below the main text of its line as its
// rise in the PDF puts it, and a lowered piece hangs at most 2 points further below the text than in
// the PDF. (Here the browser lowers a "sub" piece by 3.7 px, and a piece left on the baseline of a
// line whose text is marked "super" hangs 5.7 px below that text. It raises every "super" piece by
// 5.7 px whatever the PDF's rise, so a raised piece is held only to standing above its text.)
TEST_F(BrowserTest, MathPiecesStandAboveOrBelowTheirTextAsInThePdf) {
    constexpr int kMathPage = 5;
    constexpr int kScale = 3;
    constexpr double kLoweredTolerance = 2;
    const PageView* view = shared_->report.visitOf(pagePath(kMathPage));
    ASSERT_NE(view, nullptr);
    const std::vector<SourceLine> source = mathLines();
    ASSERT_EQ(view->divs.size(), source.size());
    TempDir work;
    PageInk ink;
    ASSERT_NO_FATAL_FAILURE(takePageInk(kMathPage, work, ink, kScale));
    // The baseline of the text in a span, in points from the top of the page.
    auto baselineOf = [&ink](const SpanBox& box) {
        return baselineRow(ink.screenInk, static_cast<int>(std::floor(box.left * kScale)),
                           static_cast<int>(std::floor(box.top * kScale)),
                           static_cast<int>(std::ceil((box.left + box.width) * kScale)),
                           static_cast<int>(std::ceil((box.top + box.height) * kScale))) /
               static_cast<double>(kScale);
    };

    for (std::size_t i = 0; i < source.size(); ++i) {
        SCOPED_TRACE("\"" + source[i].text + "\"");
        const DivBox& div = view->divs[i];
        // The line begins with its text; each raised or lowered run is a span of its own.
        ASSERT_FALSE(div.spans.empty());
        const double textBaseline = baselineOf(div.spans.front());
        auto next = div.spans.begin();
        for (const TextRun& run : source[i].runs) {
            if (run.style.rise == 0) continue;
            const std::string& piece = run.bytes;
            next = std::find_if(next, div.spans.end(), [&](const SpanBox& span) {
                return span.text.substr(0, span.text.find_last_not_of(' ') + 1) == piece;
            });
            ASSERT_NE(next, div.spans.end()) << "no span of \"" << piece << "\"";
            const double below = baselineOf(*next++) - textBaseline;
            const double pdfBelow = -run.style.rise;
            std::cout << "[ math line " << i << " ] \"" << piece << "\" stands " << below
                      << " pt below the line's text in the browser, " << pdfBelow << " pt in the PDF\n";
            if (pdfBelow > 0) {
                EXPECT_GT(below, 0) << "\"" << piece << "\" is not below its line's text";
                EXPECT_LE(below - pdfBelow, kLoweredTolerance) << "\"" << piece << "\" hangs under its line";
            } else {
                EXPECT_LT(below, 0) << "\"" << piece << "\" is not above its line's text";
            }
        }
    }
}

// ---- Faithful pages ----------------------------------------------------------------------------------

// The same document converted with -faithful, each page opened on its own with the word measuring
// script (word-boxes.js) added, and its screenshot compared with the engine's rendering: once in the
// standard fonts, which are not embedded, so that the page images keep the text, and once in fonts
// embedded in each way PDFs embed them, which the pages show in web fonts.
class FaithfulBrowserTest : public ::testing::TestWithParam<const char*> {
  protected:
    // One word as the engine has it (pieces joined without a space are one word) and as the browser
    // laid it out.
    struct EngineWord {
        std::string text;
        int rotation = 0;
        double left = 0, right = 0, baseline = 0;
    };
    struct BrowserWord {
        std::string text;
        double left = 0, right = 0, baseline = 0;
    };
    struct Page {
        std::vector<EngineWord> engine;
        std::vector<BrowserWord> browser;
        ChildResult measureRun;
        bool measured = false;
    };
    struct Shared {
        TempDir site;
        ChildResult conversion;
        std::unique_ptr<LoopbackServer> server;
        std::vector<Page> pages;
        std::string skipReason;
    };

    static constexpr char kFolder[] = "faithful";

    static std::vector<EngineWord> engineWords(PdfDocument& document, int page) {
        std::vector<EngineWord> words;
        const PageLayout layout = readTextLayout(document, page);
        for (const LayoutColumn& column : layout.columns)
            for (const LayoutParagraph& paragraph : column.paragraphs)
                for (const LayoutLine& line : paragraph.lines) {
                    bool joined = false;
                    for (const LayoutWord& word : line.words) {
                        if (joined) {
                            words.back().text += utf8(word.chars);
                            words.back().right = std::max(words.back().right, word.xMax);
                        } else {
                            words.push_back(
                                {utf8(word.chars), line.rotation, word.xMin, word.xMax, word.baseline});
                        }
                        joined = !word.spaceAfter;
                    }
                }
        return words;
    }

    static std::vector<BrowserWord> parseWordBoxes(const std::string& dom, bool& complete) {
        std::vector<BrowserWord> words;
        complete = false;
        const std::string open = "<pre id=\"word-boxes\">";
        const std::size_t at = dom.rfind(open);
        if (at == std::string::npos) return words;
        std::istringstream lines(dom.substr(at + open.size()));
        for (std::string line; std::getline(lines, line);) {
            if (line == "end") {
                complete = true;
                break;
            }
            std::istringstream fields(line);
            double left = 0, top = 0, right = 0, bottom = 0, baseline = 0;
            std::string text;
            if (fields >> left >> top >> right >> bottom >> baseline >> text)
                words.push_back({percentDecode(text), left, right, baseline});
        }
        return words;
    }

    // The conversion of document `name` ("standard" or "embedded"), made on its first use.
    static Shared& convert(const std::string& name) {
        std::unique_ptr<Shared>& made = shared_[name];
        if (made != nullptr) return *made;
        made = std::make_unique<Shared>();
        Shared& s = *made;
        if (!HeadlessChromium().available()) {
            s.skipReason = "chromium is not installed";
            return s;
        }
        const std::string pdfPath = s.site.file("faithful.pdf");
        if (!buildDocument(documentPages(), name == "embedded").save(pdfPath)) return s;
        s.conversion = runChild({LUMARCH_CONVERTER_CLI, pdfPath, s.site.file(kFolder), "-faithful"}, 300);
        const std::string script = readFileBytes(LUMARCH_WORD_BOXES_SCRIPT);
        s.server = std::make_unique<LoopbackServer>(s.site.path());
        if (!s.server->ok() || s.conversion.exitCode != 0) return s;
        EngineConfig config(std::string(), true);
        PdfDocument document(pdfPath);
        for (int p = 1; p <= kPageCount && document.ok(); ++p) {
            Page page;
            page.engine = engineWords(document, p);
            std::string html =
                readFileBytes(s.site.file(std::string(kFolder) + "/page" + std::to_string(p) + ".html"));
            const std::size_t end = html.rfind("</body>");
            if (end != std::string::npos) html.insert(end, "<script>\n" + script + "</script>\n");
            const std::string probe = "measure" + std::to_string(p) + ".html";
            std::ofstream(s.site.file(std::string(kFolder) + "/" + probe), std::ios::binary) << html;
            page.measureRun =
                HeadlessChromium().dumpDom(s.server->url(std::string(kFolder) + "/" + probe), 5000);
            page.browser = parseWordBoxes(page.measureRun.out, page.measured);
            s.pages.push_back(std::move(page));
        }
        return s;
    }

    static void TearDownTestSuite() { shared_.clear(); }

    void SetUp() override {
        document_ = &convert(GetParam());
        SKIP_OR_FAIL_WITHOUT(document_->skipReason);
        ASSERT_EQ(document_->conversion.exitCode, 0) << "converter: " << document_->conversion.err;
        ASSERT_EQ(document_->pages.size(), static_cast<std::size_t>(kPageCount));
    }

    Shared* document_ = nullptr;
    static std::map<std::string, std::unique_ptr<Shared>> shared_;
};

std::map<std::string, std::unique_ptr<FaithfulBrowserTest::Shared>> FaithfulBrowserTest::shared_;

// Every word of the engine is in the page, in order, turned lines included; upright words start at
// the engine's left edge and stand on its baseline, as wide as the PDF draws them.
TEST_P(FaithfulBrowserTest, EveryWordStandsWhereTheEngineDrawsIt) {
    for (int p = 1; p <= kPageCount; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        const Page& page = document_->pages[static_cast<std::size_t>(p - 1)];
        ASSERT_TRUE(page.measured) << "no word boxes; chromium said:\n" << browserMessages(page.measureRun);
        EXPECT_EQ(page.measureRun.err.find("Uncaught"), std::string::npos)
            << browserMessages(page.measureRun);
        std::size_t next = 0;
        for (const EngineWord& word : page.engine) {
            std::size_t found = next;
            while (found < page.browser.size() && page.browser[found].text != word.text)
                ++found;
            ASSERT_LT(found, page.browser.size()) << "\"" << word.text << "\" is missing or out of order";
            next = found + 1;
            if (word.rotation != 0) continue;
            const BrowserWord& shown = page.browser[found];
            EXPECT_NEAR(shown.left, word.left, 0.5) << word.text;
            EXPECT_NEAR(shown.baseline, word.baseline, 0.5) << word.text;
            EXPECT_NEAR((shown.right - shown.left) / (word.right - word.left), 1.0, 0.03) << word.text;
        }
    }
}

// The screenshot of each page at 144 dpi shows the PDF's ink, and nothing else, within 2 pixels.
TEST_P(FaithfulBrowserTest, ScreenshotInkMatchesThePdf) {
    constexpr int kScale = 2;
    TempDir work;
    for (int p = 1; p <= kPageCount; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        const std::string prefix = work.file("engine" + std::to_string(p));
        const ChildResult render = runChild({"pdftoppm", "-r", std::to_string(72 * kScale), "-png",
                                             "-cropbox", "-singlefile", "-f", std::to_string(p), "-l",
                                             std::to_string(p), document_->site.file("faithful.pdf"), prefix},
                                            120);
        ASSERT_EQ(render.exitCode, 0) << render.err;
        const DecodedPng reference = decodePng(readFileBytes(prefix + ".png"));
        ASSERT_TRUE(reference.ok);
        const std::string shotPath = work.file("shot" + std::to_string(p) + ".png");
        const ChildResult shot = HeadlessChromium().screenshot(
            document_->server->url(std::string(kFolder) + "/page" + std::to_string(p) + ".html"),
            (reference.width + kScale - 1) / kScale, (reference.height + kScale - 1) / kScale, shotPath,
            kScale);
        const DecodedPng screen = decodePng(readFileBytes(shotPath));
        ASSERT_TRUE(screen.ok) << "no screenshot; chromium said:\n" << browserMessages(shot);
        ASSERT_GE(screen.width, reference.width);
        ASSERT_GE(screen.height, reference.height);
        Mask pdfInk(reference.width, reference.height), screenInk(reference.width, reference.height);
        for (int y = 0; y < reference.height; ++y)
            for (int x = 0; x < reference.width; ++x) {
                if (dark(reference, x, y)) pdfInk.set(x, y);
                if (dark(screen, x, y)) screenInk.set(x, y);
            }
        pdfInk.index();
        screenInk.index();
        auto matched = [](const Mask& from, const Mask& in) {
            long long near = 0;
            for (int y = 0; y < from.height(); ++y)
                for (int x = 0; x < from.width(); ++x)
                    if (from.get(x, y) && in.count(x - 2, y - 2, x + 3, y + 3) > 0) ++near;
            return static_cast<double>(near) / static_cast<double>(std::max(from.total(), 1LL));
        };
        ASSERT_GT(pdfInk.total(), 1000);
        EXPECT_GE(matched(pdfInk, screenInk), 0.95);
        EXPECT_GE(matched(screenInk, pdfInk), 0.95);
    }
}

// Embedded fonts are shown by the browser: they become files beside the pages, the conversion says
// nothing about them, and the page images leave their text out, so that pages whose text is all
// upright on screen (the cropped page and the two turned ones) have no text in their images at all.
TEST_P(FaithfulBrowserTest, EmbeddedFontsAreShownByTheBrowserNotTheImage) {
    if (std::string(GetParam()) != "embedded") GTEST_SKIP() << "the standard fonts are not embedded";
    EXPECT_EQ(document_->conversion.err, "");
    int fonts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(document_->site.file(kFolder)))
        if (entry.path().extension() == ".woff") ++fonts;
    EXPECT_EQ(fonts, static_cast<int>(std::size(kStandIns)));
    for (int p = 2; p <= 4; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        const DecodedPng image = decodePng(
            readFileBytes(document_->site.file(std::string(kFolder) + "/page" + std::to_string(p) + ".png")));
        ASSERT_TRUE(image.ok);
        int ink = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (dark(image, x, y)) ++ink;
        EXPECT_EQ(ink, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, FaithfulBrowserTest, ::testing::Values("standard", "embedded"),
                         [](const ::testing::TestParamInfo<const char*>& document) {
                             return std::string(document.param);
                         });

// ---- Links and the outline of faithful pages -----------------------------------------------------

// A document of two tall pages: page 1 holds "Part two" under a link to a place far down page 2; the
// outline leads to the same place. A harness opens index.html, clicks the link where the mouse would
// (the element at the link's middle must be the link itself, above the text), and then the guide's
// outline entry, and reports where the contents frame landed and how far down it shows the page.
class LinkBrowserTest : public ::testing::Test {
  protected:
    static constexpr const char* kHarness = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body>
<iframe id="doc" width="900" height="600" src="doc/index.html"></iframe>
<pre id="result"></pre>
<script>
"use strict";
const out = [];
const frame = document.getElementById("doc");
function finish(line) { out.push(line); out.push("end"); document.getElementById("result").textContent = out.join("\n"); }
function waitFor(condition, what, then) {
  let tries = 0;
  const poll = () => {
    let ready = false;
    try { ready = condition(); } catch (e) { ready = false; }
    if (ready) { then(); return; }
    if (++tries > 400) { finish("error " + encodeURIComponent("timed out waiting for " + what)); return; }
    setTimeout(poll, 25);
  };
  poll();
}
const contents = () => frame.contentWindow.frames["contents"];
const guide = () => frame.contentWindow.frames["links"];
const shows = (win, name) => win.location.pathname.endsWith(name) && win.document.readyState === "complete";
waitFor(() => shows(contents(), "page1.html") && shows(guide(), "guide.html"), "the first page", () => {
  const doc = contents().document;
  const link = doc.querySelector("a.k");
  const box = link.getBoundingClientRect();
  const hit = doc.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
  out.push("hit " + (hit === link) + " " + encodeURIComponent(link.getAttribute("aria-label")));
  hit.click();
  waitFor(() => shows(contents(), "page2.html"), "the link's page", () => {
    setTimeout(() => {
      out.push("link " + contents().location.pathname + contents().location.hash + " " + Math.round(contents().scrollY));
      const entries = guide().document.querySelectorAll("nav li");
      out.push("outline " + entries.length + " " + encodeURIComponent(entries[0].textContent));
      contents().location.href = "page1.html";
      waitFor(() => shows(contents(), "page1.html"), "the first page again", () => {
        entries[0].querySelector("a").click();
        waitFor(() => shows(contents(), "page2.html"), "the outline's page", () => {
          setTimeout(() => {
            finish("outlined " + contents().location.pathname + contents().location.hash + " " + Math.round(contents().scrollY));
          }, 200);
        });
      });
    }, 200);
  });
});
</script></body></html>
)";

    static void SetUpTestSuite() {
        shared_ = new Shared;
        Shared& s = *shared_;
        if (!HeadlessChromium().available()) {
            s.skipReason = "chromium is not installed";
            return;
        }
        PdfBuilder pdf;
        const int outline = pdf.object("<< /Type /Outlines /First {object 1} /Last {object 1} /Count 1 >>");
        pdf.object("<< /Title (Part two) /Parent {object 0} /Dest [{page 2} /XYZ 0 1000 null] >>");
        pdf.catalogEntries("/Outlines {object " + std::to_string(outline) + "}");
        pdf.beginPage(300, 2000);
        pdf.text(20, 1950, "Part two", {.font = "Helvetica", .size = 14});
        pdf.annotation("<< /Type /Annot /Subtype /Link /Rect [18 1945 90 1966] /Border [0 0 0] "
                       "/Dest [{page 2} /XYZ 0 1000 null] >>");
        pdf.beginPage(300, 2000);
        pdf.text(20, 985, "Part two begins here");
        const std::string pdfPath = s.site.file("linked.pdf");
        if (!pdf.save(pdfPath)) return;
        s.conversion = runChild({LUMARCH_CONVERTER_CLI, pdfPath, s.site.file("doc"), "-faithful"}, 300);
        std::ofstream(s.site.file("harness.html"), std::ios::binary) << kHarness;
        s.server = std::make_unique<LoopbackServer>(s.site.path());
        if (!s.server->ok() || s.conversion.exitCode != 0) return;
        s.harnessRun = HeadlessChromium().dumpDom(s.server->url("harness.html"), 20000);
        const std::string open = "<pre id=\"result\">";
        const std::size_t at = s.harnessRun.out.rfind(open);
        if (at == std::string::npos) return;
        std::istringstream lines(s.harnessRun.out.substr(at + open.size()));
        // The last line, "end", runs into the element's closing tag.
        for (std::string line; std::getline(lines, line) && line.rfind("end", 0) != 0;)
            s.report.push_back(line);
    }

    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }

    void SetUp() override {
        SKIP_OR_FAIL_WITHOUT(shared_->skipReason);
        ASSERT_EQ(shared_->conversion.exitCode, 0) << "converter: " << shared_->conversion.err;
        ASSERT_TRUE(shared_->server && shared_->server->ok()) << "no loopback server";
        ASSERT_FALSE(shared_->harnessRun.timedOut)
            << "chromium did not finish: " << browserMessages(shared_->harnessRun);
    }

    struct Shared {
        TempDir site;
        ChildResult conversion;
        ChildResult harnessRun;
        std::unique_ptr<LoopbackServer> server;
        std::vector<std::string> report;
        std::string skipReason;
    };
    static Shared* shared_;
};

LinkBrowserTest::Shared* LinkBrowserTest::shared_ = nullptr;

TEST_F(LinkBrowserTest, ClickingALinkOrTheOutlineShowsItsPlaceOnItsPage) {
    EXPECT_EQ(shared_->report,
              (std::vector<std::string>{"hit true Part%20two", "link /doc/page2.html#y1000 1000",
                                        "outline 1 Part%20two", "outlined /doc/page2.html#y1000 1000"}))
        << browserMessages(shared_->harnessRun);
}

} // namespace

// The exit code that CTest reads as "skipped" (the test's SKIP_RETURN_CODE): every test that ran was
// skipped (no browser here, outside CI) and none failed. A failure always exits with 1, whatever was
// skipped beside it.
constexpr int kSkippedExitCode = 77;

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (result != 0) return 1;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (unit.skipped_test_count() > 0 && unit.successful_test_count() == 0) return kSkippedExitCode;
    return 0;
}
