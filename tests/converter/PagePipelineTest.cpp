#include "PagePipeline.h"

#include "ConverterMain.h"
#include "ErrorChannel.h"
#include "PdfBuilder.h"
#include "PngReader.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Everything in a folder: file name -> bytes; a folder inside it reads as "<folder>".
using FolderContent = std::map<std::string, std::string>;

FolderContent contentOf(const std::string& folder) {
    FolderContent content;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        content[entry.path().filename().string()] =
            entry.is_directory() ? std::string("<folder>") : readFileBytes(entry.path().string());
    return content;
}

struct Conversion {
    int result = -1;
    std::string err;
    FolderContent files;
    std::vector<int> pagesDone; // as reported to the page-done handler
};

std::vector<int> pagesDone;

// The folder's names and sizes, for failure messages that would otherwise print whole files.
std::string describe(const FolderContent& content) {
    std::string text;
    for (const auto& [name, bytes] : content)
        text += name + " (" + std::to_string(bytes.size()) + " bytes)\n";
    return text;
}

class PagePipelineTest : public testing::Test {
  protected:
    void TearDown() override { unsetenv("LUMARCH_ENCODE_THREADS"); }

    // Converts `pdf` with `threads` encoder threads (0: one thread) into a fresh folder at the same
    // path every time, after `prepare` has run on the folder; `options` follow the two paths.
    Conversion convert(const std::string& pdf, int threads, const std::vector<std::string>& options = {},
                       void (*prepare)(const std::string& folder) = nullptr) {
        const std::string folder = dir.file("out");
        fs::remove_all(folder);
        fs::create_directory(folder);
        if (prepare != nullptr) prepare(folder);
        setenv("LUMARCH_ENCODE_THREADS", std::to_string(threads).c_str(), 1);
        std::vector<std::string> storage{"corvaset", pdf, folder};
        storage.insert(storage.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& arg : storage)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        Conversion conversion;
        pagesDone.clear();
        setPageDoneHandler([](int page) { pagesDone.push_back(page); });
        testing::internal::CaptureStderr();
        conversion.result = converterMain(static_cast<int>(argv.size()) - 1, argv.data());
        conversion.err = testing::internal::GetCapturedStderr();
        setPageDoneHandler(nullptr);
        conversion.pagesDone = pagesDone;
        conversion.files = contentOf(folder);
        return conversion;
    }

    // Converts in one thread and with 1, 2 and 3 encoder threads; every run must leave the same
    // result, messages and files. Returns the one-thread conversion.
    Conversion expectSameInEveryMode(const std::string& pdf, const std::vector<std::string>& options = {},
                                     void (*prepare)(const std::string& folder) = nullptr) {
        const Conversion single = convert(pdf, 0, options, prepare);
        for (int threads : {1, 2, 3}) {
            SCOPED_TRACE("encoder threads " + std::to_string(threads));
            const Conversion piped = convert(pdf, threads, options, prepare);
            EXPECT_EQ(piped.result, single.result);
            EXPECT_EQ(piped.err, single.err);
            EXPECT_EQ(piped.pagesDone, single.pagesDone);
            EXPECT_EQ(piped.files.size(), single.files.size()) << describe(piped.files) << "--\n"
                                                               << describe(single.files);
            EXPECT_TRUE(piped.files == single.files) << describe(piped.files) << "--\n"
                                                     << describe(single.files);
        }
        return single;
    }

    std::string save(const PdfBuilder& pdf, const std::string& name) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(pdf.save(path));
        return path;
    }

    TempDir dir;
};

// Lines of text in several fonts, sizes and colours, with a ruled box and a rotated label.
void textPage(PdfBuilder& pdf, int page, double width, double height) {
    const char* fonts[] = {"Times-Roman", "Helvetica", "Courier", "Times-Bold", "Helvetica-Oblique"};
    for (int line = 0; line * 14 + 80 < height - 60; ++line)
        pdf.text(54, height - 60 - line * 14,
                 "Page " + std::to_string(page) + " line " + std::to_string(line) +
                     " of the quarterly operations review & <notes>",
                 {.font = fonts[(line + page) % 5], .size = 9.0 + (line % 4), .blue = 0.1 * (line % 3)});
    pdf.fillRect(width - 200, 80, 140, 90, 0.2, 0.4, 0.8);
    pdf.raw("q 0 0 0 RG 1 w 40 40 " + std::to_string(width - 80) + " " + std::to_string(height - 80) +
            " re S Q");
    pdf.text(width - 30, 200, "Rotated label", {.size = 10, .a = 0, .b = 1, .c = -1, .d = 0});
}

// Lines slanting across the whole page, so that almost no row of the image repeats the one above.
void busyPage(PdfBuilder& pdf, double height) {
    std::string ops = "q 0.6 w\n";
    for (int i = -60; i < 60; ++i)
        ops += std::to_string(i * 12) + " 0 m " + std::to_string(i * 12 + height) + " " +
               std::to_string(height) + " l\n";
    pdf.raw(ops + "0.3 0.5 0.1 RG S Q\n");
    pdf.text(72, height / 2, "Busy page");
}

} // namespace

TEST_F(PagePipelineTest, PagesOfMixedSizesAreTheSameInEveryMode) {
    PdfBuilder pdf;
    int page = 0;
    pdf.beginPage(612, 792);
    textPage(pdf, ++page, 612, 792);
    pdf.beginPage(595.28, 841.89); // A4
    textPage(pdf, ++page, 595.28, 841.89);
    pdf.beginPage(792, 612); // landscape
    textPage(pdf, ++page, 792, 612);
    pdf.beginPage(612, 792); // turned a quarter
    pdf.setRotation(90);
    textPage(pdf, ++page, 612, 792);
    pdf.beginPage(612, 792); // empty
    ++page;
    pdf.beginPage(419.53, 595.28); // A5 with a crop box
    pdf.setCropBox(20, 20, 400, 580);
    textPage(pdf, ++page, 419.53, 595.28);
    pdf.beginPage(612, 792);
    pdf.setRotation(270);
    textPage(pdf, ++page, 612, 792);
    pdf.beginPage(612, 792);
    textPage(pdf, ++page, 612, 792);
    const std::string path = save(pdf, "mixed.pdf");

    const Conversion single = expectSameInEveryMode(path, {"-r", "72"});
    EXPECT_EQ(single.result, kConverterOk);
    EXPECT_EQ(single.pagesDone, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(single.files.size(), 2u * page + 1);
    const DecodedPng turned = decodePng(single.files.at("page4.png"));
    ASSERT_TRUE(turned.ok);
    EXPECT_EQ(turned.width, 792);
    EXPECT_EQ(turned.height, 612);
}

TEST_F(PagePipelineTest, LongTextDocumentsAndBusyPagesAreTheSameInEveryMode) {
    PdfBuilder text;
    for (int page = 1; page <= 10; ++page) {
        text.beginPage(612, 792);
        textPage(text, page, 612, 792);
    }
    PdfBuilder busy; // pages that pack hardly at all, between plain ones
    for (int page = 1; page <= 6; ++page) {
        busy.beginPage(612, 792);
        if (page % 2 == 0)
            busyPage(busy, 792);
        else
            textPage(busy, page, 612, 792);
    }
    PdfBuilder pictures; // pages that pack hardly at all, one after another: each encoder takes one
    for (int page = 1; page <= 5; ++page) {
        pictures.beginPage(612, 792);
        busyPage(pictures, 792);
    }
    const Conversion textRun = expectSameInEveryMode(save(text, "text.pdf"), {"-r", "100"});
    EXPECT_EQ(textRun.result, kConverterOk);
    EXPECT_EQ(textRun.files.size(), 21u);
    const Conversion busyRun = expectSameInEveryMode(save(busy, "busy.pdf"), {"-r", "100", "-skipinvisible"});
    EXPECT_EQ(busyRun.result, kConverterOk);
    EXPECT_EQ(busyRun.files.size(), 13u);
    const Conversion picturesRun = expectSameInEveryMode(save(pictures, "pictures.pdf"), {"-r", "100"});
    EXPECT_EQ(picturesRun.result, kConverterOk);
    EXPECT_EQ(picturesRun.files.size(), 11u);
}

TEST_F(PagePipelineTest, EngineMessagesComeInPageOrder) {
    PdfBuilder pdf;
    for (int page = 1; page <= 6; ++page) {
        pdf.beginPage(612, 792);
        pdf.raw("q bogus" + std::to_string(page) + " Q"); // an operator the engine does not know
        textPage(pdf, page, 612, 792);
    }
    const Conversion single = expectSameInEveryMode(save(pdf, "noisy.pdf"), {"-r", "36"});
    EXPECT_EQ(single.result, kConverterOk);
    // Each page is read twice, for its image and for its text.
    for (int page = 1; page <= 6; ++page) {
        const std::string name = "'bogus" + std::to_string(page) + "'";
        const std::size_t at = single.err.find(name);
        ASSERT_NE(at, std::string::npos) << single.err;
        EXPECT_NE(single.err.find(name, at + 1), std::string::npos) << single.err;
    }
    EXPECT_LT(single.err.find("'bogus1'"), single.err.find("'bogus2'"));
    EXPECT_LT(single.err.find("'bogus5'"), single.err.find("'bogus6'"));
    EXPECT_EQ(convert(save(pdf, "noisy.pdf"), 2, {"-r", "36", "-q"}).err, "");
}

TEST_F(PagePipelineTest, APageThatCannotBeEncodedStopsTheConversionAsInOneThread) {
    // Page 3 is more than a million pixels wide at 150 dpi, beyond what libpng writes; it packs into
    // less than the other pages' rasters, so later pages go on being rendered and encoded meanwhile.
    PdfBuilder pdf;
    for (int page = 1; page <= 6; ++page) {
        if (page == 3)
            pdf.beginPage(480001, 1);
        else
            pdf.beginPage(612, 792);
        textPage(pdf, page, 612, 792);
    }
    const Conversion single = expectSameInEveryMode(save(pdf, "unwritable.pdf"));
    EXPECT_EQ(single.result, kConverterPageFailed);
    EXPECT_EQ(single.pagesDone, (std::vector<int>{1, 2}));
    EXPECT_NE(single.err.find("I/O Error: Error converting page 3\n"), std::string::npos) << single.err;
    // Pages 1 and 2 complete, page 3's HTML empty, nothing of later pages, no guide.
    EXPECT_EQ(describe(single.files).find("page4"), std::string::npos) << describe(single.files);
    ASSERT_EQ(single.files.size(), 6u) << describe(single.files);
    EXPECT_EQ(single.files.at("page3.html"), "");
    EXPECT_TRUE(decodePng(single.files.at("page2.png")).ok);
    EXPECT_NE(single.files.at("page2.html").find("Page 2 line 0"), std::string::npos);
}

TEST_F(PagePipelineTest, PageFilesThatCannotBeCreatedStopTheConversionAsInOneThread) {
    PdfBuilder pdf;
    for (int page = 1; page <= 5; ++page) {
        pdf.beginPage(612, 792);
        textPage(pdf, page, 612, 792);
    }
    const std::string path = save(pdf, "five.pdf");
    struct Case {
        const char* name;
        void (*prepare)(const std::string& folder);
        const char* message;
        std::size_t files; // what stays in the folder
    };
    const Case cases[] = {
        {"HTML file", [](const std::string& folder) { fs::create_directory(folder + "/page3.html"); },
         "I/O Error: Couldn't open HTML file '", 5},
        {"PNG file", [](const std::string& folder) { fs::create_directory(folder + "/page3.png"); },
         "I/O Error: Couldn't open PNG file '", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Conversion single = expectSameInEveryMode(path, {"-r", "36"}, c.prepare);
        EXPECT_EQ(single.result, kConverterBadArguments);
        EXPECT_EQ(single.err.rfind(c.message, 0), 0u) << single.err;
        // Pages 1 and 2, the obstacle, and for the PNG file page 3's empty HTML file.
        EXPECT_EQ(single.files.size(), c.files) << describe(single.files);
    }
}

TEST(EncoderThreadsSetting, ReadsTheEnvironment) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    struct Case {
        const char* value; // nullptr: unset
        int threads;
    };
    const Case cases[] = {{nullptr, cores}, {"", cores}, {"0", 0},      {"1", 1},       {"3", 3},
                          {"64", 64},       {"65", 64},  {"-1", cores}, {"two", cores}, {"2x", cores}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        if (c.value != nullptr)
            setenv("LUMARCH_ENCODE_THREADS", c.value, 1);
        else
            unsetenv("LUMARCH_ENCODE_THREADS");
        EXPECT_EQ(encoderThreadsSetting(), c.threads);
    }
    unsetenv("LUMARCH_ENCODE_THREADS");
}

TEST(HeldMessages, AreKeptUntilPrintedAndOnlyForTheHoldingThread) {
    std::string held;
    testing::internal::CaptureStderr();
    holdMessages(&held);
    reportError(ErrorCategory::SyntaxError, "first");
    std::thread other([] { reportError(ErrorCategory::IO, "other thread"); });
    other.join();
    reportErrorAt(ErrorCategory::SyntaxWarning, 42, "second");
    holdMessages(nullptr);
    reportError(ErrorCategory::IO, "direct");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "I/O Error: other thread\nI/O Error: direct\n");
    EXPECT_EQ(held, "Syntax Error: first\nSyntax Warning (42): second\n");

    testing::internal::CaptureStderr();
    printHeldMessages(held);
    setErrorQuiet(true);
    printHeldMessages(held);
    setErrorQuiet(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), held);
}
