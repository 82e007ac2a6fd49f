// A run's progress: the worker's reports as the program reads them, the figures worked out of them,
// and what a run with the real worker tells its listener.

#include "RunProgress.h"
#include "AfterActions.h"
#include "BatchTestSupport.h"
#include "ChildProcessConverterInvoker.h"
#include "ConversionRun.h"
#include "FileSystem.h"
#include "PdfBuilder.h"
#include "RunTestSupport.h"
#include "WorkerProtocol.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#ifndef CORVASET_WORKER
#error "CORVASET_WORKER must name the corvaset-worker program"
#endif

namespace {

using namespace std::chrono_literals;
using Clock = RunProgress::Clock;

// The reports as text: "p" for a page, "r<count>/<pages>" for a range, "o<reason>" for a document that
// cannot be opened, "t[<title>]" for its title.
std::string describe(const std::vector<WorkerReport>& reports) {
    std::string text;
    for (const WorkerReport& report : reports) {
        if (!text.empty()) text += ' ';
        if (report.kind == WorkerReport::Kind::PageDone)
            text += 'p';
        else if (report.kind == WorkerReport::Kind::OpenFailed)
            text += "o" + std::to_string(static_cast<int>(report.openFailure));
        else if (report.kind == WorkerReport::Kind::Title)
            text += "t[" + report.title + "]";
        else
            text += "r" + std::to_string(report.pageCount) + "/" + std::to_string(report.pages);
    }
    return text;
}

TEST(WorkerProgressReaderTest, ReportsAreReadWhateverPiecesTheyArriveIn) {
    EXPECT_EQ(EncodeWorkerRange(12, 3, 5), "r12,3,5;");
    const std::string stream = EncodeWorkerRange(12, 3, 5) + "ppp";
    // Every way of cutting the stream in two gives the same reports.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        WorkerProgressReader reader;
        std::vector<WorkerReport> reports;
        reader.read(std::string_view(stream).substr(0, cut), reports);
        reader.read(std::string_view(stream).substr(cut), reports);
        EXPECT_EQ(describe(reports), "r12/3 p p p") << "cut at " << cut;
    }

    struct Case {
        std::string bytes;
        const char* reports;
    };
    const Case cases[] = {
        {"pp", "p p"},                                         // the reports of older workers
        {"r4,5,4;p", "r4/0 p"},                                // an empty range converts nothing
        {"r4,1,x;p", "p"},                                     // not a number
        {"r4,1;p", "p"},                                       // too few numbers
        {"r-1,1,1;p", "p"},                                    // no document has fewer than no pages
        {"r4,1,2,3;p", "p"},                                   // too many
        {"x\np", "p"},                                         // stray bytes
        {"r" + std::string(100, '1') + ";pr3,1,3;", "p r3/3"}, // a runaway range is dropped
        {EncodeWorkerOpenFailure(OpenFailure::NeedsPassword), "o2"},
        {"o1;o3;", "o1 o3"},
        {"o4;o;o2x;p", "p"}, // no reason it knows
        // Titles travel in hexadecimal, whatever bytes they hold; a malformed one is dropped.
        {EncodeWorkerTitle("R&D; <draft> \xC3\xA9") + "p", "t[R&D; <draft> \xC3\xA9] p"},
        {"t;p", "t[] p"},
        {"t4g;t414;t41;p", "t[A] p"},
        {"t" + std::string(2 * kWorkerMaxTitleBytes + 2, '4') + ";pt41;", "p t[A]"},
    };
    for (const Case& c : cases) {
        WorkerProgressReader reader;
        std::vector<WorkerReport> reports;
        reader.read(c.bytes, reports);
        EXPECT_EQ(describe(reports), c.reports) << c.bytes;
    }
}

// A title longer than the worker reports is cut at the start of a character.
TEST(WorkerProgressReaderTest, LongTitlesAreCutBetweenCharacters) {
    std::string title = "a";
    while (title.size() < kWorkerMaxTitleBytes + 10)
        title += "\xE2\x80\x93"; // three bytes each: the limit falls inside one
    WorkerProgressReader reader;
    std::vector<WorkerReport> reports;
    reader.read(EncodeWorkerTitle(title), reports);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].title, title.substr(0, kWorkerMaxTitleBytes));
    EXPECT_EQ(reports[0].title.size() % 3, 1u);
}

TEST(RunProgressTest, FiguresFollowTheFilesAndPages) {
    const Clock::time_point start{};
    RunProgress progress;
    progress.start({1000, 1000, 1000, 1000}, start);
    EXPECT_EQ(FileProgressText(progress), "");
    EXPECT_EQ(progress.fraction(), 0.0);

    progress.startFile(0);
    EXPECT_EQ(FileProgressText(progress), "File 1 of 4");
    EXPECT_EQ(PageProgressText(progress), ""); // until the worker has told
    progress.planPages(20, 10);
    EXPECT_EQ(PageProgressText(progress), "Page 1 of 10");
    for (int page = 0; page < 5; ++page)
        progress.finishPage();
    EXPECT_EQ(PageProgressText(progress), "Page 6 of 10");
    EXPECT_DOUBLE_EQ(progress.fraction(), 5.0 / 40); // the others are the same size: 10 pages each
    progress.finishFile();
    EXPECT_DOUBLE_EQ(progress.fraction(), 0.25);

    // A file whose page count never comes (it fails to open) counts as one page once done.
    progress.startFile(1);
    EXPECT_EQ(FileProgressText(progress), "File 2 of 4");
    EXPECT_EQ(PageProgressText(progress), "");
    EXPECT_DOUBLE_EQ(progress.fraction(), 10.0 / 40);
    progress.finishFile();
    EXPECT_DOUBLE_EQ(progress.fraction(), 11.0 / 31);

    // More page reports than planned never take the figures past the file.
    progress.startFile(2);
    progress.planPages(2, 2);
    for (int page = 0; page < 5; ++page)
        progress.finishPage();
    EXPECT_EQ(PageProgressText(progress), "Page 2 of 2");
    // The pages per byte seen so far: 12 pages in 2000 bytes.
    EXPECT_DOUBLE_EQ(progress.pagesInAll(), 10 + 1 + 2 + 6);
    EXPECT_DOUBLE_EQ(progress.fraction(), 13.0 / 19);
}

// Several files at once: each report counts for its own file, whatever order they come in.
TEST(RunProgressTest, FilesConvertedAtOnceCountTheirOwnPages) {
    RunProgress progress;
    progress.start({1000, 1000, 1000}, Clock::time_point{});
    progress.startFile(0);
    progress.startFile(1);
    EXPECT_EQ(FileProgressText(progress), "File 2 of 3");
    progress.planPages(1, 4, 4);
    progress.planPages(0, 2, 2);
    progress.finishPage(0);
    progress.finishPage(1);
    progress.finishPage(1);
    EXPECT_EQ(PageProgressText(progress), "Page 3 of 4"); // the file started last is shown
    EXPECT_DOUBLE_EQ(progress.pagesDone(), 3);
    // The file shown ends first: the other one, still going, is shown.
    progress.finishFile(1);
    EXPECT_EQ(FileProgressText(progress), "File 1 of 3");
    EXPECT_EQ(PageProgressText(progress), "Page 2 of 2");
    progress.finishFile(0);
    // Both are done: 6 pages of 6 + the third at 6 pages per 2000 bytes.
    EXPECT_DOUBLE_EQ(progress.fraction(), 6.0 / 9);
}

// The part done counts pages: a long file weighs as much as its pages, and files not opened yet are
// estimated from their size at the pages per byte seen so far.
TEST(RunProgressTest, TheBarCountsPagesAndEstimatesTheFilesToCome) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> bytes;
        // Per file before the current one: its pages, all done. Then the current file's pages and those done.
        std::vector<int> finishedPages;
        int pages;
        int done;
        double fraction; // to a tenth of a percent
    };
    const Case cases[] = {
        // 49 of 51 pages, and a file of about a quarter of the size to come: 12 pages by its size.
        {"long file then a short one", {51000, 12000}, {}, 51, 49, 49.0 / 63},
        {"short file then a long one", {12000, 51000}, {}, 12, 6, 6.0 / 63},
        {"a small file counts one page at least", {100000, 10}, {}, 10, 5, 5.0 / 11},
        {"the density of every opened file", {1000, 3000, 2000}, {2}, 10, 0, 2.0 / 18},
        {"an empty or missing file counts one page", {1000, 0, 0}, {}, 4, 2, 2.0 / 6},
        {"with no sizes known, the average of the pages", {0, 0, 0}, {}, 4, 2, 2.0 / 12},
        {"an empty range weighs nothing", {1000, 1000}, {0}, 4, 2, 2.0 / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunProgress progress;
        progress.start(c.bytes, Clock::time_point{});
        int file = 0;
        for (const int pages : c.finishedPages) {
            progress.startFile(file++);
            progress.planPages(pages, pages);
            for (int page = 0; page < pages; ++page)
                progress.finishPage();
            progress.finishFile();
        }
        progress.startFile(file);
        progress.planPages(c.pages, c.pages);
        for (int page = 0; page < c.done; ++page)
            progress.finishPage();
        EXPECT_NEAR(progress.fraction(), c.fraction, 0.001);
    }

    // Before any file is opened every file counts one page; the bar moves as each file ends.
    RunProgress progress;
    progress.start({500, 800, 900}, Clock::time_point{});
    progress.startFile(0);
    EXPECT_DOUBLE_EQ(progress.pagesInAll(), 3);
    progress.finishFile(); // it failed to open
    EXPECT_DOUBLE_EQ(progress.fraction(), 1.0 / 3);
    // An empty range weighs nothing; at no pages per byte the last file counts its one page.
    progress.startFile(1);
    progress.planPages(4, 0);
    progress.finishFile();
    EXPECT_DOUBLE_EQ(progress.fraction(), 1.0 / 2);
}

TEST(RunProgressTest, TheTimeLeftWaitsForABasisAndCountsDownBetweenReports) {
    const Clock::time_point start{};
    RunProgress progress;
    progress.start({1000, 1000}, start); // both of 4 pages, as it turns out
    progress.startFile(0);
    progress.planPages(4, 4);
    progress.sample(start + 60s);
    EXPECT_EQ(progress.timeLeft(start + 60s), std::nullopt); // no page done yet
    progress.finishPage();                                   // 1 of 8 pages
    progress.sample(start + 1s);
    EXPECT_EQ(progress.timeLeft(start + 1s), std::nullopt); // too early to tell
    progress.sample(start + 10s);                           // the clock: now there is a basis
    EXPECT_EQ(progress.timeLeft(start + 10s), 70s);

    // Between reports the estimate counts down with the clock, instead of standing still or growing.
    for (const auto at : {11s, 12s, 15s}) {
        progress.sample(start + at);
        EXPECT_EQ(progress.timeLeft(start + at), 80s - at) << at.count();
    }
    progress.sample(start + 200s);
    EXPECT_EQ(progress.timeLeft(start + 200s), 0s); // late: never below nothing

    // A report takes a new estimate from the rate so far: 4 of 8 pages in 40 s.
    progress.finishPage();
    progress.finishPage();
    progress.finishPage();
    progress.finishFile();
    progress.sample(start + 40s);
    EXPECT_EQ(progress.timeLeft(start + 40s), 40s);
    EXPECT_EQ(progress.timeLeft(start + 45s), 35s);

    struct Case {
        std::optional<std::chrono::seconds> left;
        const char* text;
    };
    const Case cases[] = {
        {std::nullopt, ""},
        {0s, "About 5 s left"},
        {12s, "About 15 s left"},
        {59s, "About 60 s left"},
        {60s, "About 1 min left"},
        {61s, "About 2 min left"},
        {3599s, "About 1 h 0 min left"},
        {3600s + 5 * 60s, "About 1 h 5 min left"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeLeftText(c.left), c.text) << (c.left ? c.left->count() : -1);
}

TEST(RunSummaryTextTest, SaysHowTheRunWentAndWhereItsOutputIs) {
    struct Case {
        RunSummary summary;
        const char* text;
    };
    const auto summary = [](int succeeded, int failed, int files, bool stopped, bool beside) {
        RunSummary result;
        result.succeeded = succeeded;
        result.failed = failed;
        result.files = files;
        result.stopped = stopped;
        result.besideSources = beside;
        result.targetFolder = "/home/u/Out/";
        return result;
    };
    RunSummary refused = summary(0, 0, 0, false, false);
    refused.refused = true;
    const Case cases[] = {
        {summary(3, 0, 3, false, false), "Converted 3 of 3 files. Output: /home/u/Out/"},
        {summary(2, 1, 3, false, false), "Converted 2 of 3 files; 1 failed. Output: /home/u/Out/"},
        {summary(2, 1, 3, false, true), "Converted 2 of 3 files; 1 failed. Output: beside each PDF"},
        {summary(1, 0, 3, true, true), "Stopped. Converted 1 of 3 files. Output: beside each PDF"},
        {summary(0, 1, 5, true, false), "Stopped. Converted 0 of 5 files; 1 failed. Output: /home/u/Out/"},
        {refused, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunSummaryText(c.summary), c.text);
}

class RunProgressRunTest : public RunFixture {
  protected:
    ChildProcessConverterInvoker invoker{CORVASET_WORKER};
};

TEST_F(RunProgressRunTest, TheRealWorkerTellsPagesThroughTheRun) {
    addPdf("four.pdf", numberedPagesPdf(4));
    addPdf("one.pdf", numberedPagesPdf(1));
    addPdf("damaged.pdf", "not a PDF at all");
    ConversionRun run{invoker, 1};
    request.options.range = 1;
    request.options.from = 2;
    request.options.to = 3;
    ASSERT_TRUE(startRun(run));
    run.waitForIdle();

    EXPECT_EQ(statuses(), (std::vector<std::string>{"Succeed", "Failed", "Failed"}));
    EXPECT_EQ(events.fileBytes(), (std::vector<std::vector<std::int64_t>>{
                                      {static_cast<std::int64_t>(numberedPagesPdf(4).size()),
                                       static_cast<std::int64_t>(numberedPagesPdf(1).size()),
                                       static_cast<std::int64_t>(std::string("not a PDF at all").size())}}));
    ASSERT_EQ(events.summaries().size(), 1u);
    EXPECT_EQ(events.summaries()[0].files, 3);
    EXPECT_TRUE(events.summaries()[0].besideSources);
    // one.pdf has no page 2: its range is empty, it converts nothing, and it fails for that.
    EXPECT_EQ(events.events(),
              (std::vector<std::string>{"run 3", "file 0 four.pdf", "pages 4/2", "page", "page", "ok",
                                        "file 1 one.pdf", "pages 1/0", "failed -203", "file 2 damaged.pdf",
                                        "failed 1", "end 1/2"}));
    EXPECT_EQ(outcomes()[1], "Failed: The PDF has 1 page; pages 2 to 3 hold none.");
}

TEST_F(RunProgressRunTest, AContinuedRunCountsOnlyTheFilesItConvertsAndAStopIsTold) {
    addPdf("a.pdf", numberedPagesPdf(1));
    addPdf("b.pdf", numberedPagesPdf(2));
    addPdf("c.pdf", numberedPagesPdf(1));
    list.setConverted(0, 1);
    dialogue.answer = ContinueAnswer::Continue; // continue
    ConversionRun run{invoker, 1};
    ASSERT_TRUE(startRun(run));
    run.waitForIdle();
    EXPECT_EQ(events.events(),
              (std::vector<std::string>{"run 2", "file 0 b.pdf", "pages 2/2", "page", "page", "ok",
                                        "file 1 c.pdf", "pages 1/1", "page", "ok", "end 2/0"}));
    EXPECT_EQ(events.summaries().at(0).files, 2);

    // A stop requested while the first file converts: it finishes, and the end says stopped.
    events.clear();
    FakeInvoker fake;
    fake.hold(0);
    ConversionRun stoppable{fake, 1};
    dialogue.answer = ContinueAnswer::StartAnew; // a new conversion
    ASSERT_TRUE(startRun(stoppable));
    fake.waitUntilInside();
    stoppable.requestStop();
    fake.release();
    stoppable.waitForIdle();
    EXPECT_EQ(events.events(), (std::vector<std::string>{"run 3", "file 0 a.pdf", "ok", "end 1/0 stopped"}));
}

// Logging on and a log folder that cannot be written: told once, after the files and before the end,
// also of a stopped run. Logging off, or a folder that can be written, tells nothing.
TEST_F(RunProgressRunTest, ALogThatCannotBeWrittenIsToldOnceBeforeTheEnd) {
    addPdf("a.pdf");
    addPdf("b.pdf");
    writeWholeFile(dir / "file", "x");
    const std::string blocked = dir / "file/logs/";
    const std::string notWritten = "log not written to " + blocked + ": " + std::strerror(ENOTDIR);
    struct Case {
        bool logEnabled;
        std::string folder;
        bool stop;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {true, blocked, false, {"run 2", "file 0 a.pdf", "ok", "file 1 b.pdf", "ok", notWritten, "end 2/0"}},
        {true, blocked, true, {"run 2", "file 0 a.pdf", "ok", notWritten, "end 1/0 stopped"}},
        {false, blocked, false, {"run 2", "file 0 a.pdf", "ok", "file 1 b.pdf", "ok", "end 2/0"}},
        {true, dir / "logs/", false, {"run 2", "file 0 a.pdf", "ok", "file 1 b.pdf", "ok", "end 2/0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + (c.stop ? " stopped" : ""));
        events.clear();
        FakeInvoker fake;
        if (c.stop) fake.hold(0);
        ConversionRun run{fake, 1};
        request.logEnabled = c.logEnabled;
        request.logFolder = c.folder;
        dialogue.answer = ContinueAnswer::StartAnew; // a new conversion
        ASSERT_TRUE(startRun(run));
        if (c.stop) {
            fake.waitUntilInside();
            run.requestStop();
            fake.release();
        }
        run.waitForIdle();
        EXPECT_EQ(events.events(), c.events);
    }
    EXPECT_EQ(dir.entries("logs").size(), 1u); // the day's log file
}

} // namespace
