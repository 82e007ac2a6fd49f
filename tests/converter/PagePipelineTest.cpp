#include "PagePipeline.h"

#include "BenchDocuments.h"
#include "ConverterMain.h"
#include "ErrorChannel.h"
#include "PdfBuilder.h"
#include "PdfEngine.h"
#include "PngReader.h"
#include "RunProgram.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
std::atomic<int> lastPageDone{0}; // the last page reported, for threads other than the writer

// The folder's names and sizes, for failure messages that would otherwise print whole files.
std::string describe(const FolderContent& content) {
    std::string text;
    for (const auto& [name, bytes] : content)
        text += name + " (" + std::to_string(bytes.size()) + " bytes)\n";
    return text;
}

class PagePipelineTest : public testing::Test {
  protected:
    void TearDown() override {
        unsetenv("LUMARCH_PAGE_THREADS");
        setPageDrawHook(nullptr);
    }

    // Converts `pdf` with `threads` page threads (0: one thread) into a fresh folder at the same
    // path every time, after `prepare` has run on the folder; `options` follow the two paths.
    Conversion convert(const std::string& pdf, int threads, const std::vector<std::string>& options = {},
                       void (*prepare)(const std::string& folder) = nullptr) {
        const std::string folder = dir.file("out");
        fs::remove_all(folder);
        fs::create_directory(folder);
        if (prepare != nullptr) prepare(folder);
        setenv("LUMARCH_PAGE_THREADS", std::to_string(threads).c_str(), 1);
        std::vector<std::string> storage{"corvaset", pdf, folder};
        storage.insert(storage.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& arg : storage)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        Conversion conversion;
        pagesDone.clear();
        lastPageDone = 0;
        setPageDoneHandler([](int page) {
            pagesDone.push_back(page);
            lastPageDone = page;
        });
        testing::internal::CaptureStderr();
        conversion.result = converterMain(static_cast<int>(argv.size()) - 1, argv.data());
        conversion.err = testing::internal::GetCapturedStderr();
        setPageDoneHandler(nullptr);
        conversion.pagesDone = pagesDone;
        conversion.files = contentOf(folder);
        return conversion;
    }

    // Converts in one thread and with 1, 2 and 3 page threads; every run must leave the same
    // result, messages and files. Returns the one-thread conversion.
    Conversion expectSameInEveryMode(const std::string& pdf, const std::vector<std::string>& options = {},
                                     void (*prepare)(const std::string& folder) = nullptr) {
        const Conversion single = convert(pdf, 0, options, prepare);
        for (int threads : {1, 2, 3}) {
            SCOPED_TRACE("page threads " + std::to_string(threads));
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

// Holds the drawing of page p (but the first) back until page p - 1 is written and a moment longer,
// so that the writer comes to page p while its slot in the ring still holds the page written a ring
// earlier, complete. At most a few seconds, so that a pipeline that never writes page p - 1 ends.
void drawAfterTheWriter(int page) {
    if (page == 1) return;
    for (int waited = 0; lastPageDone.load() < page - 1 && waited < 5000; waited += 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST_F(PagePipelineTest, TheWriterWaitsForItsOwnPageWhenTheThreadsFallBehind) {
    const std::string path = dir.file("twelve.pdf");
    std::ofstream(path, std::ios::binary) << numberedPagesPdf(12);
    const Conversion single = convert(path, 0, {"-r", "36"});
    ASSERT_EQ(single.result, kConverterOk);
    ASSERT_EQ(single.files.size(), 25u);
    setPageDrawHook(drawAfterTheWriter);
    // A ring of 2 * threads + 2 slots: with 1 and 2 threads, pages 5 and 7 on find a used slot.
    for (int threads : {1, 2}) {
        SCOPED_TRACE("page threads " + std::to_string(threads));
        const Conversion piped = convert(path, threads, {"-r", "36"});
        EXPECT_EQ(piped.result, kConverterOk);
        EXPECT_EQ(piped.pagesDone, single.pagesDone); // every page once, in order
        EXPECT_TRUE(piped.files == single.files) << describe(piped.files);
    }
    setPageDrawHook(nullptr);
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

TEST_F(PagePipelineTest, GeneratedDocumentsOfEveryKindAreTheSameInEveryMode) {
    // The benchmark's documents: text in one and two columns, pages of mixed sizes, turned and cropped,
    // formulas, map sheets, scans with invisible text, photographs, slides and receipts; at a low
    // resolution, as the pages' number and kind are what the threads share out.
    std::vector<BenchDocument> documents = defaultBenchDocuments();
    documents.push_back({"card", 3});
    for (const BenchDocument& document : documents) {
        SCOPED_TRACE(document.name);
        const std::string path = dir.file(document.name + ".pdf");
        ASSERT_TRUE(writeBenchDocument(document, path));
        const Conversion single = expectSameInEveryMode(path, {"-r", "24"});
        EXPECT_EQ(single.result, kConverterOk) << single.err;
        EXPECT_EQ(single.files.size(), 2u * static_cast<std::size_t>(document.pages) + 1);
    }
}

TEST_F(PagePipelineTest, EncryptedDocumentsPicturesAndTextStylesAreTheSameInEveryMode) {
    PdfBuilder pdf;
    PdfImage grey{64, 48, 1, "", std::string(64 * 48, '\0')};
    PdfImage rgb{40, 30, 3, "", std::string(40 * 30 * 3, '\0')};
    for (std::size_t i = 0; i < grey.data.size(); ++i)
        grey.data[i] = static_cast<char>((i * 37) & 0xFF);
    for (std::size_t i = 0; i < rgb.data.size(); ++i)
        rgb.data[i] = static_cast<char>((i * i) & 0xFF);
    pdf.defineFont("Measured", {.descent = -300, .width = 550});
    for (int page = 1; page <= 5; ++page) {
        pdf.beginPage(612, 792);
        pdf.image(72, 500, 200, 150, page % 2 == 0 ? grey : rgb);
        pdf.text(72, 460, "Visible words on page " + std::to_string(page));
        pdf.text(72, 440, "Invisible words of a scan", {.renderMode = 3});
        pdf.text(72, 420, "Measured font", {.font = "Measured", .size = 11});
        pdf.textRuns(
            72, 400,
            {{"Base ", {}}, {"raised", {.size = 7, .red = 0.8, .rise = 4}}, {" and red", {.red = 1}}});
        pdf.text(400, 300, "Mirrored", {.a = -1, .d = 1});
        pdf.text(300, 200, "Turned", {.a = 0, .b = 1, .c = -1, .d = 0});
    }
    const std::string plain = save(pdf, "styles.pdf");
    const std::string locked = dir.file("locked.pdf");
    const ProgramRun encrypted =
        runProgram({"qpdf", "--encrypt", "userpw", "ownerpw", "256", "--extract=n", "--", plain, locked});
    ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;

    struct Case {
        const char* name;
        std::string pdf;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"plain", plain, {"-r", "50"}},
        {"invisible text left out", plain, {"-r", "50", "-skipinvisible"}},
        {"owner password", locked, {"-r", "50", "-opw", "ownerpw"}},
        {"owner and user password", locked, {"-r", "50", "-upw", "userpw", "-opw", "ownerpw"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Conversion single = expectSameInEveryMode(c.pdf, c.options);
        EXPECT_EQ(single.result, kConverterOk) << single.err;
        EXPECT_EQ(single.files.size(), 11u);
    }
}

TEST_F(PagePipelineTest, APageThatFailsWhileLaterPagesAreDrawnStopsTheConversionAsInOneThread) {
    // The failing page (more than a million pixels wide, beyond what libpng writes) comes early, late
    // or last; the pages after it take long to draw, so other threads are drawing them when it fails.
    for (const int failing : {1, 2, 5, 8}) {
        SCOPED_TRACE("failing page " + std::to_string(failing));
        PdfBuilder pdf;
        for (int page = 1; page <= 8; ++page) {
            if (page == failing) {
                pdf.beginPage(960000, 1);
                pdf.raw("q bogus" + std::to_string(page) + " Q");
                continue;
            }
            pdf.beginPage(612, 792);
            pdf.raw("q bogus" + std::to_string(page) + " Q");
            if (page > failing)
                busyPage(pdf, 792);
            else
                textPage(pdf, page, 612, 792);
        }
        const std::string path = save(pdf, "fails.pdf");
        const Conversion single = expectSameInEveryMode(path, {"-r", "100"});
        EXPECT_EQ(single.result, kConverterPageFailed);
        // libpng's own messages about the page are the page's, and quiet silences them too.
        EXPECT_NE(single.err.find("libpng error: "), std::string::npos) << single.err;
        EXPECT_EQ(convert(path, 2, {"-r", "100", "-q"}).err, "");
        std::vector<int> before;
        for (int page = 1; page < failing; ++page)
            before.push_back(page);
        EXPECT_EQ(single.pagesDone, before);
        // The earlier pages' messages and the failing page's drawing come before the failure; nothing
        // of later pages is said.
        const std::string failure = "I/O Error: Error converting page " + std::to_string(failing) + "\n";
        ASSERT_NE(single.err.find(failure), std::string::npos) << single.err;
        EXPECT_EQ(single.err.substr(single.err.size() - failure.size()), failure) << single.err;
        EXPECT_NE(single.err.find("'bogus" + std::to_string(failing) + "'"), std::string::npos) << single.err;
        EXPECT_EQ(single.err.find("'bogus" + std::to_string(failing + 1) + "'"), std::string::npos)
            << single.err;
        // The earlier pages whole, the failing page's empty HTML and its PNG as far as written, nothing
        // after it and no guide.
        EXPECT_EQ(single.files.size(), 2u * static_cast<std::size_t>(failing)) << describe(single.files);
        EXPECT_EQ(single.files.at("page" + std::to_string(failing) + ".html"), "");
        for (int page = failing + 1; page <= 8; ++page)
            EXPECT_EQ(single.files.count("page" + std::to_string(page) + ".png"), 0u);
    }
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

// writePages itself, with a document copier that counts its calls or has no copy to give.
class PageThreadsTest : public testing::Test {
  protected:
    struct Pages {
        int result = -1;
        FolderContent files;
        int copies = 0; // calls of the copier
    };

    // Writes every page of `pdf` with `threads` page threads into a fresh folder; the copier opens
    // the file again, unless `copies` is off.
    Pages write(const std::string& pdf, int threads, bool copies = true) {
        const std::string folder = dir.file("out");
        fs::remove_all(folder);
        fs::create_directory(folder);
        const EngineConfig config(std::string(), true);
        PdfDocument document(pdf);
        EXPECT_TRUE(document.ok());
        std::atomic<int> calls{0};
        const DocumentCopier copier = [&]() -> std::unique_ptr<PdfDocument> {
            ++calls;
            return copies ? std::make_unique<PdfDocument>(pdf) : nullptr;
        };
        Pages pages;
        pages.result = writePages(document, {72, true}, copier, folder, 1, document.pageCount(), threads);
        pages.files = contentOf(folder);
        pages.copies = calls.load();
        return pages;
    }

    TempDir dir;
};

TEST_F(PageThreadsTest, AOnePageDocumentOpensNoCopy) {
    const std::string path = dir.file("one.pdf");
    std::ofstream(path, std::ios::binary) << numberedPagesPdf(1);
    const Pages single = write(path, 0);
    for (int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE("page threads " + std::to_string(threads));
        const Pages piped = write(path, threads);
        EXPECT_EQ(piped.result, kConverterOk);
        EXPECT_EQ(piped.copies, 0);
        EXPECT_TRUE(piped.files == single.files) << describe(piped.files);
    }
}

TEST_F(PageThreadsTest, ThreadsWithoutACopyOnlyEncode) {
    const std::string path = dir.file("six.pdf");
    std::ofstream(path, std::ios::binary) << numberedPagesPdf(6);
    const Pages single = write(path, 0);
    ASSERT_EQ(single.files.size(), 12u);
    for (const bool copies : {true, false}) {
        SCOPED_TRACE(copies ? "copies" : "no copy to give");
        const Pages piped = write(path, 3, copies);
        EXPECT_EQ(piped.result, kConverterOk);
        EXPECT_TRUE(piped.files == single.files) << describe(piped.files);
        // One copy per further drawing thread at most; none tried again after one failed.
        EXPECT_LE(piped.copies, copies ? 2 : 1);
    }
}

TEST(PageThreadsSetting, ReadsTheEnvironmentAndTheFormerName) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    struct Case {
        const char* value;  // LUMARCH_PAGE_THREADS; nullptr: unset
        const char* former; // LUMARCH_ENCODE_THREADS; nullptr: unset
        int threads;
    };
    const Case cases[] = {
        {nullptr, nullptr, cores},
        {"", nullptr, cores},
        {"0", nullptr, 0},
        {"1", nullptr, 1},
        {"3", nullptr, 3},
        {"64", nullptr, 64},
        {"65", nullptr, 64},
        {"-1", nullptr, cores},
        {"two", nullptr, cores},
        {"2x", nullptr, cores},
        {nullptr, "0", 0},
        {nullptr, "5", 5},
        {"", "2", 2},
        {"two", "0", 0},
        {"3", "0", 3},
        {"0", "4", 0},
        {nullptr, "x", cores},
    };
    auto set = [](const char* name, const char* value) {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value != nullptr ? c.value : "(unset)") + " / " +
                     (c.former != nullptr ? c.former : "(unset)"));
        set("LUMARCH_PAGE_THREADS", c.value);
        set("LUMARCH_ENCODE_THREADS", c.former);
        EXPECT_EQ(pageThreadsSetting(), c.threads);
    }
    unsetenv("LUMARCH_PAGE_THREADS");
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
