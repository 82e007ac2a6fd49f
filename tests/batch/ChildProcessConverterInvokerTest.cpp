#include "ChildProcessConverterInvoker.h"
#include "BatchTestSupport.h"
#include "ConversionRun.h"
#include "ConverterResult.h"
#include "FileSystem.h"
#include "PdfBuilder.h"
#include "RunProgram.h"
#include "RunTestSupport.h"
#include "SettingKeys.h"
#include "Settings.h"
#include "WorkerProtocol.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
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
using namespace std::chrono_literals;

// A PDF of `pages` pages, page p showing "Page p".
std::string document(int pages) {
    PdfBuilder pdf;
    for (int page = 1; page <= pages; ++page) {
        pdf.beginPage(300, 200);
        pdf.text(20, 150, "Page " + std::to_string(page));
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
    writeWholeFile(dir / "two.pdf", document(2));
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
    writeWholeFile(dir / "echo.pdf", document(1));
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
    writeWholeFile(dir / "fine.pdf", document(1));
    for (const char* pdf : {"crash.pdf", "abort.pdf", "exit42.pdf"}) {
        writeWholeFile(dir / pdf, document(1));
        EXPECT_EQ(convertWith(fake, pdf), kInvokerCrashed) << pdf;
        EXPECT_EQ(convertWith(fake, "fine.pdf"), 0) << "after " << pdf;
    }
}

TEST_F(ChildProcessConverterInvokerTest, AConversionWithoutProgressIsStoppedAndLeavesNoProcess) {
    struct Case {
        const char* pdf;
        ConversionTimeLimits limits;
    };
    // Stuck before its first page (the start allowance runs out), and after one (the page limit does).
    const Case cases[] = {{"loop.pdf", {.start = 3s, .page = 1s}}, {"stall.pdf", {.start = 60s, .page = 1s}}};
    for (const Case& c : cases) {
        ChildProcessConverterInvoker impatient{FAKE_CORVASET_WORKER, c.limits};
        writeWholeFile(dir / c.pdf, document(1));
        EXPECT_EQ(convertWith(impatient, c.pdf), kInvokerTimedOut) << c.pdf;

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
    // Longer in all than both limits, and longer before its first page than the page limit.
    ChildProcessConverterInvoker invoker{FAKE_CORVASET_WORKER, {.start = 4s, .page = 1s}};
    writeWholeFile(dir / "slow.pdf", document(1));
    EXPECT_EQ(convertWith(invoker, "slow.pdf"), 0);
}

TEST_F(ChildProcessConverterInvokerTest, AWorkerThatCannotBeStartedFailsAtOnce) {
    writeWholeFile(dir / "two.pdf", document(2));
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
class IsolatedRunTest : public testing::Test {
  protected:
    IsolatedRunTest() {
        g_szIniFile = dir / "Settings.ini";
        SetSystemLauncher(&launcher);
    }
    ~IsolatedRunTest() override {
        SetSystemLauncher(nullptr);
        g_szIniFile = savedIni;
    }

    std::string addPdf(const std::string& relative, int pages) {
        const std::string path = dir / relative;
        CreateFolderPath(path);
        writeWholeFile(path, document(pages));
        EXPECT_TRUE(list.AddPdfFile(path)) << path;
        return path;
    }

    void convertAndWait(ConversionRun& run) {
        run.setLogSettings(1, dir / "logs/");
        run.OnConvert();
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

    std::string savedIni = g_szIniFile;
    ScratchFolder dir;
    FakeRunView view;
    FakeMainWindow window;
    RecordingRunLauncher launcher;
    JobList list{view};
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
    ChildProcessConverterInvoker invoker{FAKE_CORVASET_WORKER, {.start = 3s, .page = 3s}};
    ConversionRun run{list, view, window, invoker};
    addPdf("docs/one.pdf", 1);
    addPdf(std::string("docs/") + GetParam().pdf, 1);
    addPdf("docs/three.pdf", 2);
    WriteKeyInt(SettingKeys::after, kAfterOpenOutput);
    convertAndWait(run);

    EXPECT_EQ(view.statuses(), (std::vector<std::string>{"Succeed", "Failed", "Succeed"}));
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
    EXPECT_EQ(window.states(), (std::vector<int>{1, 0}));
    EXPECT_EQ(view.convertTexts(), (std::vector<std::string>{"Stop", "Convert"}));
    EXPECT_EQ(launcher.started(), (std::vector<Args>{{"xdg-open", dir / "docs/"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MiddleFileTest,
    testing::Values(MiddleFileCase{"Crash", "crash.pdf", "Failed: The converter stopped unexpectedly."},
                    MiddleFileCase{"Abort", "abort.pdf", "Failed: The converter stopped unexpectedly."},
                    MiddleFileCase{"EndlessLoop", "loop.pdf",
                                   "Failed: The conversion took too long and was stopped."}),
    [](const testing::TestParamInfo<MiddleFileCase>& param) { return std::string(param.param.name); });

TEST_F(IsolatedRunTest, WithoutTheWorkerEveryFileFailsWithAClearText) {
    // The program's own run looks for corvaset-worker beside the executable; the test program has
    // none beside it.
    ASSERT_FALSE(isFile(ExecutableFolder() + "corvaset-worker"));
    ConversionRun run{list, view, window};
    addPdf("docs/one.pdf", 1);
    addPdf("docs/two.pdf", 1);
    convertAndWait(run);
    EXPECT_EQ(view.statuses(), (std::vector<std::string>{"Failed", "Failed"}));
    EXPECT_EQ(stateLines(),
              (std::vector<std::string>{"Failed: The converter program could not be started.",
                                        "Failed: The converter program could not be started."}));
    EXPECT_TRUE(isFile(dir / "docs/two/index.html"));
    EXPECT_EQ(window.states(), (std::vector<int>{1, 0}));
}

TEST_F(IsolatedRunTest, StopTakesEffectOnceTheCurrentWorkerHasFinished) {
    ChildProcessConverterInvoker invoker{FAKE_CORVASET_WORKER};
    ConversionRun run{list, view, window, invoker};
    addPdf("docs/hold.pdf", 2);
    addPdf("docs/two.pdf", 1);
    run.setLogSettings(1, dir / "logs/");
    run.OnConvert();
    for (int i = 0; i < 6000 && !isFile(dir / "docs/hold/started"); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(isFile(dir / "docs/hold/started"));
    run.OnConvert(); // Stop
    writeWholeFile(dir / "docs/hold/release", "");
    run.waitForIdle();

    EXPECT_EQ(view.statuses(), (std::vector<std::string>{"Succeed", "-"}));
    EXPECT_EQ(stateLines(), std::vector<std::string>{"Succeed"});
    EXPECT_TRUE(isFile(dir / "docs/hold/page2.html"));
    EXPECT_FALSE(isFolder(dir / "docs/two"));
    EXPECT_TRUE(launcher.started().empty());
}

} // namespace
