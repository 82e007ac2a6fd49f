#include "ChildProcessConverterInvoker.h"
#include "BatchTestSupport.h"
#include "ConversionRun.h"
#include "ConverterResult.h"
#include "FileSystem.h"
#include "PdfBuilder.h"
#include "RunProgram.h"
#include "RunTestSupport.h"
#include "WorkerProtocol.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Paths of the built programs: the real conversion worker and the test stand-in (FakeWorker.cpp),
// which converts for real unless the PDF's file name asks it to crash, loop, and so on.
#ifndef CORVASET_WORKER
#error "CORVASET_WORKER must name the corvaset-worker program"
#endif
#ifndef FAKE_CORVASET_WORKER
#error "FAKE_CORVASET_WORKER must name the test stand-in worker"
#endif

namespace {

using Args = std::vector<std::string>;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long after its time limit a worker without progress may still be running: the wait looks at it
// at the limit, then kills and collects it.
constexpr auto kStopMargin = 1500ms;

// A PDF of `pages` Letter pages of text, for conversions that take a while: the real worker needs
// some milliseconds for each page.
std::string textDocument(int pages) {
    PdfBuilder pdf;
    for (int page = 1; page <= pages; ++page) {
        pdf.beginPage(612, 792);
        for (int line = 0; line < 40; ++line)
            pdf.text(54, 740 - line * 16,
                     "Page " + std::to_string(page) + " line " + std::to_string(line) +
                         " of a document that takes its time to convert",
                     {.font = line % 2 == 0 ? "Times-Roman" : "Helvetica", .size = 11});
        pdf.fillRect(360, 60, 180, 90, 0.2, 0.4, 0.8);
    }
    return pdf.build();
}

// Whether `pid` no longer names a running process (gone, or a zombie waiting for its new parent).
bool processEnded(pid_t pid) {
    if (::kill(pid, 0) != 0) return errno == ESRCH;
    const std::string stat = readWholeFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close, 3, ") Z") == 0;
}

// Waits (at most 10 s) until `pid` has ended.
bool processEndsSoon(pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
        if (processEnded(pid)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(WorkerProtocolTest, ArgumentVectorsSurviveTheTrip) {
    const std::vector<Args> vectors = {
        {},
        {"corvaset"},
        {"corvaset", "/d/a b.pdf", "/d/a b/", "-f", "", "-opw", "p\xC3\xA4ss \t\n word", "-upw", ""},
    };
    for (const Args& args : vectors) {
        Args decoded{"stale"};
        EXPECT_TRUE(DecodeWorkerArguments(EncodeWorkerArguments(args), decoded)) << args.size();
        EXPECT_EQ(decoded, args);
    }
    EXPECT_EQ(EncodeWorkerArguments({"a", "", "bc"}), std::string("3\0a\0\0bc\0", 8));
}

TEST(WorkerProtocolTest, MalformedMessagesAreRefused) {
    const std::string messages[] = {
        std::string(""),
        std::string("\0", 1),
        std::string("x\0", 2),
        std::string("+1\0a\0", 5),
        std::string("1 \0a\0", 5),
        std::string("2\0a\0", 4),
        std::string("1\0a\0b\0", 6),
        std::string("1\0a", 3),
        std::string("99999999999999999999999\0", 24),
    };
    for (const std::string& message : messages) {
        Args decoded{"stale"};
        EXPECT_FALSE(DecodeWorkerArguments(message, decoded)) << testing::PrintToString(message);
        EXPECT_TRUE(decoded.empty());
    }
}

class ChildProcessConverterInvokerTest : public testing::Test {
  protected:
    // Converts `pdf` (under the scratch folder) into a fresh folder named after it, with `options`.
    int convertWith(ConverterInvoker& invoker, const std::string& pdf, const Args& options = {}) {
        const std::string folder = dir / (pdf + ".out/");
        CreateFolderPath(folder);
        Args args{"corvaset", dir / pdf, folder};
        args.insert(args.end(), options.begin(), options.end());
        return invoker.convert(args);
    }

    ScratchFolder dir;
    ChildProcessConverterInvoker worker{CORVASET_WORKER};
    ChildProcessConverterInvoker fake{FAKE_CORVASET_WORKER};
};

TEST_F(ChildProcessConverterInvokerTest, RealPdfsThroughTheWorkerGiveTheConverterResults) {
    writeWholeFile(dir / "two.pdf", numberedPagesPdf(2));
    writeWholeFile(dir / "broken.pdf", "this is not a PDF at all");
    ASSERT_TRUE(PdfBuilder().save(dir / "plain.pdf"));
    // The owner password is longer than the 32 bytes the converter keeps of it.
    const std::string owner(40, 'o');
    const ProgramRun encrypt = runProgram({"qpdf", "--encrypt", "user secret", owner, "128", "--use-aes=y",
                                           "--extract=n", "--", dir / "plain.pdf", dir / "locked.pdf"});
    ASSERT_EQ(encrypt.exitCode, 0) << encrypt.err;

    struct Case {
        const char* pdf;
        Args options;
        int result;
        bool pages;
    };
    const Case cases[] = {
        {"two.pdf", {"-r", "72"}, 0, true},
        {"broken.pdf", {"-q"}, 1, false},
        {"locked.pdf", {"-q"}, 1, false},
        {"locked.pdf", {"-upw", "wrong"}, 1, false},
        {"locked.pdf", {"-upw", "user secret"}, 3, false},
        {"locked.pdf", {"-opw", owner}, 0, true},
        {"broken.pdf", {"-f", "abc"}, 99, false},
    };
    for (const Case& c : cases) {
        const std::string folder = dir / (std::string(c.pdf) + ".out/");
        std::filesystem::remove_all(folder);
        EXPECT_EQ(convertWith(worker, c.pdf, c.options), c.result) << c.pdf << " " << c.options.back();
        EXPECT_EQ(isFile(folder + "page1.png"), c.pages) << c.pdf << " " << c.options.back();
        EXPECT_EQ(isFile(folder + "guide.html"), c.pages) << c.pdf << " " << c.options.back();
    }
    EXPECT_TRUE(isFile(dir / "two.pdf.out/page2.html"));

    // A vector without the output folder: the worker says bad arguments, as the entry does.
    EXPECT_EQ(worker.convert({"corvaset", dir / "two.pdf"}), 99);
}

TEST_F(ChildProcessConverterInvokerTest, PasswordsReachTheWorkerOnlyThroughItsInput) {
    writeWholeFile(dir / "echo.pdf", numberedPagesPdf(1));
    const std::string owner = "owner-Secret-7Qx";
    const std::string user = "user-Secret-4Kp";
    const Args args{"corvaset", dir / "echo.pdf", dir / "out/", "-r", "150", "-opw", owner, "-upw", user};
    CreateFolderPath(dir / "out/");
    ASSERT_EQ(fake.convert(args), 0);

    std::string expectedVector;
    for (const std::string& arg : args)
        expectedVector += arg + '\0';
    EXPECT_EQ(readWholeFile(dir / "out/vector"), expectedVector);
    EXPECT_EQ(readWholeFile(dir / "out/cmdline"), std::string("corvaset-worker\0", 16));
    const std::string environment = readWholeFile(dir / "out/environ");
    EXPECT_FALSE(environment.empty());
    EXPECT_EQ(environment.find("Secret"), std::string::npos);
    // Standard input, output, error and the progress pipe; nothing else of this process.
    EXPECT_EQ(readWholeFile(dir / "out/fds"), "0 1 2 3");
}

TEST_F(ChildProcessConverterInvokerTest, ACrashEndsOnlyThatConversion) {
    writeWholeFile(dir / "fine.pdf", numberedPagesPdf(1));
    for (const char* pdf : {"crash.pdf", "abort.pdf", "exit42.pdf"}) {
        writeWholeFile(dir / pdf, numberedPagesPdf(1));
        EXPECT_EQ(convertWith(fake, pdf), kInvokerCrashed) << pdf;
        EXPECT_EQ(convertWith(fake, "fine.pdf"), 0) << "after " << pdf;
    }
}

TEST_F(ChildProcessConverterInvokerTest, AConversionWithoutProgressIsStoppedAndLeavesNoProcess) {
    struct Case {
        const char* pdf;
        ConversionTimeLimits limits;
        std::chrono::milliseconds limit; // the limit that must stop it
    };
    // Stuck before its first page (the start allowance runs out), and after one (the page limit does).
    const Case cases[] = {{"loop.pdf", {.start = 3s, .page = 1s}, 3s},
                          {"stall.pdf", {.start = 60s, .page = 1s}, 1s}};
    for (const Case& c : cases) {
        ChildProcessConverterInvoker impatient{FAKE_CORVASET_WORKER, c.limits};
        writeWholeFile(dir / c.pdf, numberedPagesPdf(1));
        const auto start = Clock::now();
        EXPECT_EQ(convertWith(impatient, c.pdf), kInvokerTimedOut) << c.pdf;
        // Stopped once its limit has run out, and soon after: the margin covers starting the worker
        // (until its one page is reported, for the stalled one) and ending it.
        const auto elapsed = Clock::now() - start;
        EXPECT_GE(elapsed, c.limit) << c.pdf;
        EXPECT_LT(elapsed, c.limit + kStopMargin) << c.pdf;

        std::istringstream pids(readWholeFile(dir / (std::string(c.pdf) + ".out/pids")));
        pid_t workerPid = 0;
        pid_t childPid = 0;
        ASSERT_TRUE(pids >> workerPid >> childPid) << c.pdf;
        // The worker has been collected; the child it started was killed with its process group.
        EXPECT_EQ(::kill(workerPid, 0), -1) << c.pdf;
        EXPECT_EQ(errno, ESRCH) << c.pdf;
        EXPECT_TRUE(processEndsSoon(childPid)) << c.pdf;
    }
}

TEST_F(ChildProcessConverterInvokerTest, FinishedPagesKeepASlowConversionAlive) {
    // Longer in all than both limits (1.5 s to its first page, then 1.5 s of pages), and longer
    // before its first page than the page limit.
    const ConversionTimeLimits limits{.start = 2500ms, .page = 1s};
    ChildProcessConverterInvoker invoker{FAKE_CORVASET_WORKER, limits};
    writeWholeFile(dir / "slow.pdf", numberedPagesPdf(1));
    const auto start = Clock::now();
    EXPECT_EQ(convertWith(invoker, "slow.pdf"), 0);
    EXPECT_GT(Clock::now() - start, limits.start);
}

// Counts what the invoker hands on of the worker's reports.
class CountingProgress final : public ConversionProgress {
  public:
    void pagesPlanned(int, int pages) override { planned += pages; }
    void pageFinished() override { ++finished; }
    int planned = 0;
    int finished = 0;
};

TEST_F(ChildProcessConverterInvokerTest, ReportsWrittenJustBeforeTheWorkerEndsAreNotLost) {
    // The worker writes its range and 600 pages at once, more than one read takes, and exits at once:
    // its end can be seen before all the reports are read. Several rounds, as the scheduler decides
    // which comes first.
    writeWholeFile(dir / "burst.pdf", numberedPagesPdf(1));
    for (int round = 0; round < 20; ++round) {
        CountingProgress counted;
        ConversionCall call;
        call.progress = &counted;
        ASSERT_EQ(fake.convert({"corvaset", dir / "burst.pdf", dir.path()}, call), 0);
        EXPECT_EQ(counted.planned, 600) << "round " << round;
        EXPECT_EQ(counted.finished, 600) << "round " << round;
    }
}

// The processes whose parent is this process and whose program is `name`.
std::vector<pid_t> childrenNamed(const std::string& name) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = readWholeFile("/proc/" + pid + "/stat");
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && stat.substr(open + 1, close - open - 1) == name.substr(0, 15))
            children.push_back(static_cast<pid_t>(std::stol(pid)));
    }
    return children;
}

TEST_F(ChildProcessConverterInvokerTest, TheNextWorkerWaitsAheadWhileAnotherFileFollows) {
    const std::string program = std::filesystem::path(FAKE_CORVASET_WORKER).filename().string();
    writeWholeFile(dir / "one.pdf", numberedPagesPdf(1));
    writeWholeFile(dir / "echo.pdf", numberedPagesPdf(1));
    ASSERT_TRUE(childrenNamed(program).empty());

    // Without the hint no worker outlives its call.
    EXPECT_EQ(convertWith(fake, "one.pdf"), 0);
    EXPECT_TRUE(childrenNamed(program).empty());

    // With it, the next file's worker is waiting once the call returns, and takes the next vector.
    fake.expectAnother(true);
    EXPECT_EQ(convertWith(fake, "one.pdf"), 0);
    std::vector<pid_t> spares = childrenNamed(program);
    ASSERT_EQ(spares.size(), 1u);
    const pid_t spare = spares[0];
    const Args args{"corvaset", dir / "echo.pdf", dir / "echo.pdf.out/", "-upw", "pw"};
    CreateFolderPath(dir / "echo.pdf.out/");
    fake.expectAnother(false);
    EXPECT_EQ(fake.convert(args), 0);
    std::string expectedVector;
    for (const std::string& arg : args)
        expectedVector += arg + '\0';
    EXPECT_EQ(readWholeFile(dir / "echo.pdf.out/vector"), expectedVector);
    EXPECT_EQ(readWholeFile(dir / "echo.pdf.out/fds"), "0 1 2 3");
    EXPECT_EQ(::kill(spare, 0), -1); // it was the one that converted, and has been collected
    EXPECT_TRUE(childrenNamed(program).empty());

    // A waiting worker that dies is replaced by a fresh one; the end of the hint ends the waiting one.
    fake.expectAnother(true);
    EXPECT_EQ(convertWith(fake, "one.pdf"), 0);
    spares = childrenNamed(program);
    ASSERT_EQ(spares.size(), 1u);
    ::kill(spares[0], SIGKILL);
    ASSERT_TRUE(processEndsSoon(spares[0]));
    EXPECT_EQ(convertWith(fake, "one.pdf"), 0);
    spares = childrenNamed(program);
    ASSERT_EQ(spares.size(), 1u);
    fake.expectAnother(false);
    EXPECT_TRUE(childrenNamed(program).empty());
    EXPECT_EQ(::kill(spares[0], 0), -1);
}

TEST_F(ChildProcessConverterInvokerTest, AWorkerThatCannotBeStartedFailsAtOnce) {
    writeWholeFile(dir / "two.pdf", numberedPagesPdf(2));
    writeWholeFile(dir / "not-a-program", "#!/bin/sh\nexit 0\n");
    ::chmod((dir / "not-a-program").c_str(), 0600);
    for (const std::string& path :
         {dir / "missing-worker", dir.path(), dir / "not-a-program", std::string()}) {
        ChildProcessConverterInvoker invoker{path};
        EXPECT_EQ(convertWith(invoker, "two.pdf"), kInvokerCannotStart) << path;
    }
    EXPECT_FALSE(isFile(dir / "two.pdf.out/page1.png"));
}

TEST_F(ChildProcessConverterInvokerTest, AWorkerThatIgnoresItsVectorIsNoSuccess) {
    // /bin/true exits without reading; the vector is far larger than the socket takes at once, so
    // sending it fails, which must not raise SIGPIPE in this process.
    ChildProcessConverterInvoker invoker{"/bin/true"};
    EXPECT_EQ(invoker.convert({"corvaset", std::string(4 << 20, 'x'), dir.path()}), kInvokerCrashed);
}

// A run through the isolated invoker, with the fake page, main window and launcher, a settings file
// and a log folder of its own.
class IsolatedRunTest : public RunFixture {
  protected:
    std::string addPdf(const std::string& relative, int pages) {
        return RunFixture::addPdf(relative, numberedPagesPdf(pages));
    }

    void convertAndWait(ConversionRun& run) {
        request.logEnabled = true;
        request.logFolder = dir / "logs/";
        startRun(run);
        run.waitForIdle();
    }

    // The State values of the day's log file, in order.
    std::vector<std::string> stateLines() const {
        const std::vector<std::string> names = dir.entries("logs");
        if (names.size() != 1) return {"no single log file"};
        const std::string record = readWholeFile(dir / ("logs/" + names[0]));
        std::vector<std::string> states;
        for (std::size_t at = record.find("[State]: "); at != std::string::npos;
             at = record.find("[State]: ", at + 1))
            states.push_back(record.substr(at + 9, record.find("\r\n", at) - at - 9));
        return states;
    }
};

struct MiddleFileCase {
    const char* name;
    const char* pdf;
    const char* state;
};

void PrintTo(const MiddleFileCase& c, std::ostream* out) {
    *out << c.name;
}

class MiddleFileTest : public IsolatedRunTest, public testing::WithParamInterface<MiddleFileCase> {};

TEST_P(MiddleFileTest, FailsAloneAndTheRunGoesOn) {
    // All three at once: the failing worker runs beside the healthy ones. The healthy ones share the
    // processor (slow under the sanitizers): their first page has time enough.
    ChildProcessConverterInvoker invoker{FAKE_CORVASET_WORKER, {.start = 8s, .page = 3s}};
    ConversionRun run{invoker, 3};
    addPdf("docs/one.pdf", 1);
    addPdf(std::string("docs/") + GetParam().pdf, 1);
    addPdf("docs/three.pdf", 2);
    request.afterAction = kAfterOpenOutput;
    convertAndWait(run);

    EXPECT_EQ(statuses(), (std::vector<std::string>{"Succeed", "Failed", "Succeed"}));
    EXPECT_EQ(stateLines(), (std::vector<std::string>{"Succeed", GetParam().state, "Succeed"}));
    const std::string middle = dir / ("docs/" + std::string(GetParam().pdf, std::strlen(GetParam().pdf) - 4));
    EXPECT_TRUE(isFile(middle + "/index.html"));
    EXPECT_FALSE(isFile(middle + "/page1.html"));
    for (const char* folder : {"docs/one/", "docs/three/"}) {
        EXPECT_TRUE(isFile(dir / (std::string(folder) + "page1.png"))) << folder;
        EXPECT_TRUE(isFile(dir / (std::string(folder) + "guide.html"))) << folder;
        const std::string index = readWholeFile(dir / (std::string(folder) + "index.html"));
        EXPECT_NE(index.find("src=\"page1.html\""), std::string::npos) << folder;
    }
    EXPECT_TRUE(isFile(dir / "docs/three/page2.html"));
    // The run ended as usual, with its after-conversion action.
    EXPECT_EQ(events.events().back(), "end 2/1");
    EXPECT_EQ(launcher.started(), (std::vector<Args>{{"xdg-open", dir / "docs/"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MiddleFileTest,
    testing::Values(MiddleFileCase{"Crash", "crash.pdf", "Failed: The converter stopped unexpectedly."},
                    MiddleFileCase{"Abort", "abort.pdf", "Failed: The converter stopped unexpectedly."},
                    MiddleFileCase{"EndlessLoop", "loop.pdf",
                                   "Failed: The conversion took too long and was stopped."}),
    [](const testing::TestParamInfo<MiddleFileCase>& param) { return std::string(param.param.name); });

// Times every conversion of the invoker it passes the calls to.
class TimedInvoker final : public ConverterInvoker {
  public:
    explicit TimedInvoker(ConverterInvoker& invoker) : invoker_(invoker) {}
    using ConverterInvoker::convert;
    int convert(const Args& args, const ConversionCall& call) override {
        const auto start = Clock::now();
        const int result = invoker_.convert(args, call);
        last_ = Clock::now() - start;
        return result;
    }
    // The last conversion's time; read once the run has been waited for.
    Clock::duration last() const { return last_; }

  private:
    ConverterInvoker& invoker_;
    Clock::duration last_{};
};

// A real document converted by the real worker, which takes longer in all than the time allowed to
// its first page but reports every page it finishes: the run lets it finish. The limits are short
// and fitted to this machine and build (the sanitizer builds run far slower), from the worker's
// measured times for one page and for six: the first page gets at least four times what a whole
// one-page conversion took, each later page at least eight times what a page took, and the document
// has enough pages to need about twice the first-page limit. The test proves that the conversion
// really outlasted the first-page limit; a run that was quicker than measured tries again with twice
// the pages.
TEST_F(IsolatedRunTest, ARealConversionLongerThanTheFirstPageLimitFinishesWhileItReportsPages) {
    ChildProcessConverterInvoker patient{CORVASET_WORKER};
    auto secondsFor = [&](int pages) {
        const std::string pdf = "calibrate" + std::to_string(pages) + ".pdf";
        writeWholeFile(dir / pdf, textDocument(pages));
        const std::string folder = dir / (pdf + ".out/");
        CreateFolderPath(folder);
        const auto start = Clock::now();
        EXPECT_EQ(patient.convert({"corvaset", dir / pdf, folder}), 0) << pdf;
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    const double onePage = secondsFor(1);
    const double perPage = std::max((secondsFor(6) - onePage) / 5, 0.002);
    const auto seconds = [](double s) {
        return std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(s));
    };
    ConversionTimeLimits limits;
    limits.start = std::max<std::chrono::milliseconds>(2s, seconds(4 * onePage));
    limits.page = std::min(limits.start, std::max<std::chrono::milliseconds>(1s, seconds(8 * perPage)));
    int pages =
        static_cast<int>(std::ceil(2 * std::chrono::duration<double>(limits.start).count() / perPage));
    pages = std::clamp(pages, 2, 4000);

    ChildProcessConverterInvoker invoker{CORVASET_WORKER, limits};
    TimedInvoker timed{invoker};
    bool outlasted = false;
    for (int attempt = 1; attempt <= 3 && !outlasted; ++attempt, pages *= 2) {
        SCOPED_TRACE("attempt " + std::to_string(attempt) + ": " + std::to_string(pages) + " pages, limits " +
                     std::to_string(limits.start.count()) + " ms to the first page, " +
                     std::to_string(limits.page.count()) + " ms per page");
        JobList runList;
        TestRunEvents runEvents{runList};
        ConversionRun run{timed};
        const std::string pdf = dir / ("long/attempt" + std::to_string(attempt) + ".pdf");
        CreateFolderPath(pdf);
        writeWholeFile(pdf, textDocument(pages));
        ASSERT_TRUE(runList.AddPdfFile(pdf));
        const std::optional<RunRequest> prepared = PrepareRun(request, runList, dialogue);
        ASSERT_TRUE(prepared);
        run.start(*prepared, runEvents);
        run.waitForIdle();

        ASSERT_EQ(runList.jobs()[0].status, "Succeed");
        const std::string folder = dir / ("long/attempt" + std::to_string(attempt) + "/");
        EXPECT_TRUE(isFile(folder + "page" + std::to_string(pages) + ".html"));
        EXPECT_TRUE(isFile(folder + "guide.html"));
        outlasted = timed.last() > limits.start;
        std::cout << "[ timing ] one page " << onePage << " s, " << perPage << " s a page; " << pages
                  << " pages took " << std::chrono::duration<double>(timed.last()).count() << " s, limits "
                  << limits.start.count() << " ms and " << limits.page.count() << " ms\n";
    }
    EXPECT_TRUE(outlasted) << "no conversion took longer than the first-page limit of "
                           << limits.start.count() << " ms, so the test proved nothing";
}

// A PDF that cannot be opened: the log keeps its one State text, and the row says which it was, as
// the worker heard it from the engine: a password missing, a wrong password, or a damaged file.
TEST_F(IsolatedRunTest, ARowSaysWhyItsPdfCouldNotBeOpened) {
    addPdf("docs/plain.pdf", 1);
    const ProgramRun encrypt = runProgram({"qpdf", "--encrypt", "user secret", "owner secret", "256", "--",
                                           dir / "docs/plain.pdf", dir / "docs/locked.pdf"});
    ASSERT_EQ(encrypt.exitCode, 0) << encrypt.err;
    list.ClearAll([](JobList::Question) { return true; });
    ASSERT_TRUE(list.AddPdfFile(dir / "docs/locked.pdf"));
    RunFixture::addPdf("docs/broken.pdf", "%PDF-1.4\nno objects here\n");
    ChildProcessConverterInvoker invoker{CORVASET_WORKER};
    ConversionRun run{invoker};

    convertAndWait(run);
    const std::string logged = "Failed: PDF file is damaged or Incorrect password.";
    EXPECT_EQ(stateLines(), (std::vector<std::string>{logged, logged}));
    EXPECT_EQ(outcomes(), (std::vector<std::string>{"Failed: needs a password \u2014 enter it in Settings.",
                                                    "Failed: the file is damaged."}));

    request.options.user = "wrong";
    convertAndWait(run);
    EXPECT_EQ(outcomes()[0], "Failed: the password is wrong.");

    request.options.user = "user secret";
    convertAndWait(run);
    EXPECT_EQ(statuses()[0], "Succeed");
}

TEST_F(IsolatedRunTest, WithoutTheWorkerEveryFileFailsWithAClearText) {
    // The program's own run looks for corvaset-worker beside the executable; the test program has
    // none beside it.
    ASSERT_FALSE(isFile(ExecutableFolder() + "corvaset-worker"));
    ChildProcessConverterInvoker besideTheProgram;
    ConversionRun run{besideTheProgram};
    addPdf("docs/one.pdf", 1);
    addPdf("docs/two.pdf", 1);
    convertAndWait(run);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Failed", "Failed"}));
    EXPECT_EQ(stateLines(),
              (std::vector<std::string>{"Failed: The converter program could not be started.",
                                        "Failed: The converter program could not be started."}));
    EXPECT_TRUE(isFile(dir / "docs/two/index.html"));
    EXPECT_EQ(events.events().back(), "end 0/2");
}

TEST_F(IsolatedRunTest, StopTakesEffectOnceTheCurrentWorkerHasFinished) {
    ChildProcessConverterInvoker invoker{FAKE_CORVASET_WORKER};
    ConversionRun run{invoker, 1};
    addPdf("docs/hold.pdf", 2);
    addPdf("docs/two.pdf", 1);
    request.logEnabled = true;
    request.logFolder = dir / "logs/";
    ASSERT_TRUE(startRun(run));
    for (int i = 0; i < 6000 && !isFile(dir / "docs/hold/started"); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(isFile(dir / "docs/hold/started"));
    run.requestStop(); // Stop
    writeWholeFile(dir / "docs/hold/release", "");
    run.waitForIdle();

    EXPECT_EQ(statuses(), (std::vector<std::string>{"Succeed", "-"}));
    EXPECT_EQ(stateLines(), std::vector<std::string>{"Succeed"});
    EXPECT_TRUE(isFile(dir / "docs/hold/page2.html"));
    EXPECT_FALSE(isFolder(dir / "docs/two"));
    EXPECT_TRUE(launcher.started().empty());
}

TEST_F(IsolatedRunTest, StopNowEndsEveryWorkerInFlightAtOnce) {
    ChildProcessConverterInvoker invoker{FAKE_CORVASET_WORKER};
    ConversionRun run{invoker, 3};
    addPdf("docs/one.pdf", 1);
    for (const char* name : {"docs/loop-a.pdf", "docs/loop-b.pdf", "docs/loop-c.pdf", "docs/after.pdf"})
        addPdf(name, 1);
    request.logEnabled = true;
    request.logFolder = dir / "logs/";
    request.afterAction = kAfterOpenOutput;
    ASSERT_TRUE(startRun(run));
    // one.pdf converts and ends; the three endless ones hang in flight, each with a child of its own.
    std::vector<pid_t> processes;
    for (const char* folder : {"docs/loop-a/pids", "docs/loop-b/pids", "docs/loop-c/pids"}) {
        for (int i = 0; i < 6000 && readWholeFile(dir / folder).empty(); ++i)
            std::this_thread::sleep_for(10ms);
        std::istringstream pids(readWholeFile(dir / folder));
        pid_t workerPid = 0;
        pid_t childPid = 0;
        ASSERT_TRUE(pids >> workerPid >> childPid) << folder;
        processes.insert(processes.end(), {workerPid, childPid});
    }
    const auto start = Clock::now();
    run.requestStopNow();
    run.waitForIdle();
    EXPECT_LT(Clock::now() - start, kStopMargin);

    EXPECT_EQ(statuses(), (std::vector<std::string>{"Succeed", "Stopped", "Stopped", "Stopped", "-"}));
    EXPECT_EQ(stateLines(), (std::vector<std::string>{"Succeed", RunText::kStateStopped,
                                                      RunText::kStateStopped, RunText::kStateStopped}));
    EXPECT_EQ(dir.entries("docs"), (std::vector<std::string>{"after.pdf", "loop-a.pdf", "loop-b.pdf",
                                                             "loop-c.pdf", "one", "one.pdf"}));
    for (const pid_t process : processes)
        EXPECT_TRUE(processEndsSoon(process)) << process;
    EXPECT_TRUE(launcher.started().empty());
    EXPECT_EQ(events.events().back(), "end 1/0 stopped");
}

} // namespace
