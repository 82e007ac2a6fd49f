#include "ConversionRun.h"
#include "BatchTestSupport.h"
#include "ChildProcessConverterInvoker.h"
#include "EmbeddedFont.h"
#include "FaultyStorage.h"
#include "FileSystem.h"
#include "PdfBuilder.h"
#include "RunProgram.h"
#include "RunTestSupport.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef CORVASET_WORKER
#error "CORVASET_WORKER must name the corvaset-worker program"
#endif

namespace {

using Args = std::vector<std::string>;

// The invoker a run test uses: a default-made one, or for the real converter the conversion worker
// the build made.
template <class Invoker> Invoker makeInvoker() {
    return Invoker{};
}
template <> ChildProcessConverterInvoker makeInvoker<ChildProcessConverterInvoker>() {
    return ChildProcessConverterInvoker{CORVASET_WORKER};
}

// A run with the fake surroundings, a log folder of its own and the converter `Invoker`.
template <class Invoker> class RunTestBase : public RunFixture {
  protected:
    RunTestBase() {
        request.logEnabled = true;
        request.logFolder = dir / "logs/";
    }
    ~RunTestBase() override { run.waitForIdle(); }

    void convertAndWait() {
        startRun(run);
        run.waitForIdle();
    }

    // The day's log file (there is one in these tests).
    std::string logFile() const {
        const std::vector<std::string> names = dir.entries("logs");
        return names.size() == 1 ? readWholeFile(dir / ("logs/" + names[0])) : std::string();
    }

    Invoker invoker = makeInvoker<Invoker>();
    // One file at a time, as these tests follow one file after the other; the run's tests of several
    // files at once make their own.
    ConversionRun run{invoker, 1};
};

// A run over fake PDFs: the fake converter reads nothing, so any bytes do.
using ConversionRunTest = RunTestBase<FakeInvoker>;

// The record minus its first two lines (the empty line and the Time line, which must be well formed:
// "\r\n[Time]: yyyy/mm/dd h:mm:ss\r\n" with a one- or two-digit hour).
std::string withoutTimeLine(const std::string& record) {
    const std::string label = "\r\n[Time]: ";
    const std::size_t end = record.find("\r\n", label.size());
    if (record.compare(0, label.size(), label) != 0 || end == std::string::npos)
        return "no time line: " + record;
    std::string shape = record.substr(label.size(), end - label.size());
    for (char& c : shape)
        if (c >= '0' && c <= '9') c = '9';
    if (shape != "9999/99/99 9:99:99" && shape != "9999/99/99 99:99:99") return "bad time line: " + record;
    return record.substr(end + 2);
}

TEST_F(ConversionRunTest, EmptyListIsRefusedWithAMessage) {
    EXPECT_FALSE(startRun(run));
    EXPECT_EQ(dialogue.refusals, std::vector<std::string>{"Can't convert, please add files first!"});
    EXPECT_TRUE(dialogue.questions.empty());
    EXPECT_FALSE(run.isRunning());
    EXPECT_TRUE(events.events().empty());
}

TEST_F(ConversionRunTest, EmptyDestinationIsRefusedBeforeTheRunStarts) {
    addPdf("a/report.pdf");
    for (const char* destination : {"", " ", "  \t "}) { // blanks alone name no folder
        SCOPED_TRACE(testing::Message() << '"' << destination << '"');
        request.outputPlace = OutputPlace::Destination;
        request.destination = destination;
        EXPECT_FALSE(startRun(run));
        EXPECT_EQ(dialogue.refusals,
                  std::vector<std::string>{"Can't convert, please choose a destination folder first!"});
        EXPECT_TRUE(invoker.calls().empty());
        EXPECT_TRUE(events.events().empty());
        EXPECT_EQ(statuses(), (std::vector<std::string>{"-"}));
        EXPECT_EQ(convertedMarks(), (std::vector<int>{0}));
        dialogue.refusals.clear();
    }
}

TEST_F(ConversionRunTest, DestinationInTheHomeFolder) {
    ScopedEnv home{"HOME", dir / "home"};
    addPdf("a/report.pdf");
    request.outputPlace = OutputPlace::Destination;
    request.destination = "~/Converted";
    convertAndWait();
    ASSERT_EQ(invoker.calls().size(), 1u);
    EXPECT_EQ(invoker.calls()[0][2], dir / "home/Converted/report/");
    EXPECT_TRUE(isFile(dir / "home/Converted/report/index.html"));
    EXPECT_FALSE(FolderExists("~")); // nothing made under a folder literally named "~"
}

struct ArgsCase {
    const char* name;
    ConvertOptions options;
    Args expected;
};

void PrintTo(const ArgsCase& c, std::ostream* out) {
    *out << c.name;
}

class ConverterArgumentsTest : public testing::TestWithParam<ArgsCase> {};

TEST_P(ConverterArgumentsTest, FollowsTheTableOrder) {
    EXPECT_EQ(ConversionRun::ConverterArguments("/d/r.pdf", "/d/r/", GetParam().options),
              GetParam().expected);
}

const std::string kLongPassword(40, 'p');

ConvertOptions makeOptions(int from, int to, int dpi, const std::string& user, const std::string& owner,
                           int range) {
    ConvertOptions options;
    options.from = from;
    options.to = to;
    options.dpi = dpi;
    options.user = user;
    options.owner = owner;
    options.range = range;
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterArgumentsTest,
    testing::Values(ArgsCase{"AllPages",
                             makeOptions(1, 10, 150, "", "", 0),
                             {"corvaset", "/d/r.pdf", "/d/r/", "-r", "150"}},
                    ArgsCase{"Range",
                             makeOptions(3, 5, 150, "", "", 1),
                             {"corvaset", "/d/r.pdf", "/d/r/", "-f", "3", "-l", "5", "-r", "150"}},
                    ArgsCase{"RangeOtherThanOne",
                             makeOptions(3, 5, 150, "", "", 2),
                             {"corvaset", "/d/r.pdf", "/d/r/", "-r", "150"}},
                    ArgsCase{"NegativeNumbers",
                             makeOptions(-2, 0, 72, "", "", 1),
                             {"corvaset", "/d/r.pdf", "/d/r/", "-f", "-2", "-l", "0", "-r", "72"}},
                    ArgsCase{"UserOnly",
                             makeOptions(1, 10, 150, "u s", "", 0),
                             {"corvaset", "/d/r.pdf", "/d/r/", "-r", "150", "-upw", "u s"}},
                    ArgsCase{"OwnerOnly",
                             makeOptions(1, 10, 150, "", "o", 0),
                             {"corvaset", "/d/r.pdf", "/d/r/", "-r", "150", "-opw", "o"}},
                    ArgsCase{"Everything",
                             makeOptions(1, 10, 600, kLongPassword, "-f", 1),
                             {"corvaset", "/d/r.pdf", "/d/r/", "-f", "1", "-l", "10", "-r", "600", "-opw",
                              "-f", "-upw", kLongPassword}},
                    ArgsCase{"FaithfulLast",
                             [] {
                                 ConvertOptions options = makeOptions(1, 10, 150, "u", "", 0);
                                 options.switches["faithful"] = true;
                                 return options;
                             }(),
                             {"corvaset", "/d/r.pdf", "/d/r/", "-r", "150", "-upw", "u", "-faithful"}},
                    ArgsCase{"FaithfulOff",
                             [] {
                                 ConvertOptions options = makeOptions(1, 10, 150, "", "", 0);
                                 options.switches["faithful"] = false;
                                 return options;
                             }(),
                             {"corvaset", "/d/r.pdf", "/d/r/", "-r", "150"}}),
    [](const testing::TestParamInfo<ArgsCase>& param) { return std::string(param.param.name); });

TEST(RunOutcomeTest, EveryResultCodeHasItsTexts) {
    struct Case {
        int result;
        std::string status, state;
    };
    const Case cases[] = {
        {0, "Succeed", "Succeed"},
        {1, "Failed", "Failed: PDF file is damaged or Incorrect password."},
        {2, "Failed", "Failed: Some pages could not be converted."},
        {3, "Failed", "Failed: Copying of text from this document is not allowed."},
        {99, "Failed", "Failed: Other error."},
        {4, "Failed", "Failed: Other error."},
        {-1, "Failed", "Failed: Other error."},
        {kInvokerCrashed, "Failed", "Failed: The converter stopped unexpectedly."},
        {kInvokerTimedOut, "Failed", "Failed: The conversion took too long and was stopped."},
        {kInvokerCannotStart, "Failed", "Failed: The converter program could not be started."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OutcomeOfResult(c.result).status, c.status) << c.result;
        EXPECT_EQ(OutcomeOfResult(c.result).state, c.state) << c.result;
    }
}

TEST_F(ConversionRunTest, ReportsEachResultInStatusCellLogAndFolders) {
    const std::vector<std::pair<std::string, int>> files = {{"a/report.pdf", 0}, {"a/scan.pdf", 1},
                                                            {"a/pages.pdf", 2},  {"a/locked.pdf", 3},
                                                            {"a/bad.pdf", 99},   {"a/odd.pdf", 42}};
    for (const auto& [file, result] : files)
        invoker.setResult(addPdf(file), result);

    struct Seen {
        std::string status;
        bool folderExists;
        std::vector<int> selected;
    };
    std::vector<Seen> seen; // written on the worker, read after waitForIdle
    invoker.onConvert = [&](const Args& args) {
        const int row = static_cast<int>(seen.size());
        seen.push_back({statuses()[row], isFolder(args[2]), selectedRows()});
    };
    const std::size_t scrollsBefore = scrolledTo().size();
    convertAndWait();

    EXPECT_EQ(statuses(),
              (std::vector<std::string>{"Succeed", "Failed", "Failed", "Failed", "Failed", "Failed"}));
    ASSERT_EQ(seen.size(), files.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].status, "Converting...") << i;
        EXPECT_TRUE(seen[i].folderExists) << i;
        EXPECT_EQ(seen[i].selected, std::vector<int>{static_cast<int>(i)}) << i;
    }
    EXPECT_EQ(scrolledTo().size() - scrollsBefore, 6u);
    EXPECT_EQ(scrolledTo().back(), 5);
    EXPECT_EQ(invoker.calls()[0], (Args{"corvaset", dir / "a/report.pdf", dir / "a/report/", "-r", "150"}));
    EXPECT_EQ(convertedMarks(), (std::vector<int>{1, 1, 1, 1, 1, 1}));

    // Every file gets its folder with an index page, whatever the result.
    for (const char* name : {"report", "scan", "pages", "locked", "bad", "odd"}) {
        const std::string index = readWholeFile(dir / ("a/" + std::string(name) + "/index.html"));
        EXPECT_NE(index.find(std::string("<title>") + name + "</title>\r\n"), std::string::npos) << name;
        EXPECT_NE(index.find("src=\"page1.html\""), std::string::npos) << name;
    }

    const std::string a = dir / "a/";
    EXPECT_EQ(withoutTimeLine(logFile()),
              "[Input]: " + a + "report.pdf\r\n[Output]: " + a +
                  "report/\r\n[State]: Succeed\r\n"
                  "[Input]: " +
                  a + "scan.pdf\r\n[Output]: " + a +
                  "scan/\r\n"
                  "[State]: Failed: PDF file is damaged or Incorrect password.\r\n"
                  "[Input]: " +
                  a + "pages.pdf\r\n[Output]: " + a +
                  "pages/\r\n"
                  "[State]: Failed: Some pages could not be converted.\r\n"
                  "[Input]: " +
                  a + "locked.pdf\r\n[Output]: " + a +
                  "locked/\r\n"
                  "[State]: Failed: Copying of text from this document is not allowed.\r\n"
                  "[Input]: " +
                  a + "bad.pdf\r\n[Output]: " + a +
                  "bad/\r\n[State]: Failed: Other error.\r\n"
                  "[Input]: " +
                  a + "odd.pdf\r\n[Output]: " + a + "odd/\r\n[State]: Failed: Other error.\r\n");

    // What the page heard, in order, and the run is over.
    EXPECT_EQ(events.events(), (std::vector<std::string>{
                                   "run 6", "file 0 report.pdf", "ok", "file 1 scan.pdf", "failed 1",
                                   "file 2 pages.pdf", "failed 2", "file 3 locked.pdf", "failed 3",
                                   "file 4 bad.pdf", "failed 99", "file 5 odd.pdf", "failed 42", "end 1/5"}));
    ASSERT_EQ(events.summaries().size(), 1u);
    EXPECT_EQ(events.summaries()[0].targetFolder, dir / "a/");
    EXPECT_FALSE(run.isRunning());
    EXPECT_FALSE(run.isStopRequested());
    EXPECT_TRUE(dialogue.refusals.empty());
    EXPECT_TRUE(dialogue.questions.empty());
}

TEST_F(ConversionRunTest, EachRowKeepsItsOutcomeAndTheFolderOfASuccess) {
    const std::string report = addPdf("a/report.pdf");
    const std::string scan = addPdf("a/scan.pdf");
    invoker.setResult(scan, 1);
    convertAndWait();
    EXPECT_EQ(outcomes(),
              (std::vector<std::string>{"Succeed", "Failed: PDF file is damaged or Incorrect password."}));
    EXPECT_EQ(resultFolders(), (std::vector<std::string>{dir / "a/report/", ""}));

    // The next run: a row being converted has no result yet, and one that fails now loses its folder.
    invoker.setResult(report, 3);
    invoker.setResult(scan, 0);
    std::vector<std::vector<std::string>> whileConverting;
    invoker.onConvert = [&](const Args&) { whileConverting.push_back(resultFolders()); };
    convertAndWait();
    EXPECT_EQ(whileConverting, (std::vector<std::vector<std::string>>{{"", ""}, {"", ""}}));
    EXPECT_EQ(outcomes(), (std::vector<std::string>{
                              "Failed: Copying of text from this document is not allowed.", "Succeed"}));
    EXPECT_EQ(resultFolders(), (std::vector<std::string>{"", dir / "a/scan001/"}));
}

TEST_F(ConversionRunTest, NeverReusesAnOutputFolder) {
    addPdf("a/report.pdf");
    addPdf("a/report.old.pdf");
    for (int i = 0; i < 3; ++i)
        convertAndWait();
    EXPECT_EQ(dir.entries("a"),
              (std::vector<std::string>{"report", "report.old", "report.old.pdf", "report.old001",
                                        "report.old002", "report.pdf", "report001", "report002"}));
    ASSERT_EQ(invoker.calls().size(), 6u);
    EXPECT_EQ(invoker.calls()[5][2], dir / "a/report.old002/");
}

TEST_F(ConversionRunTest, DestinationModeMakesTheDestinationAndNamesFoldersUnderIt) {
    addPdf("x/report.pdf");
    addPdf("y/report.pdf");
    const std::string destination = dir / "out/deep/dest"; // no trailing "/", parents missing
    request.outputPlace = OutputPlace::Destination;
    request.destination = destination;
    request.afterAction = kAfterOpenOutput;
    convertAndWait();

    ASSERT_EQ(invoker.calls().size(), 2u);
    EXPECT_EQ(invoker.calls()[0][2], destination + "/report/");
    EXPECT_EQ(invoker.calls()[1][2], destination + "/report001/");
    EXPECT_TRUE(isFile(destination + "/report001/index.html"));
    EXPECT_EQ(launcher.started(), (std::vector<Args>{{"xdg-open", destination + "/"}}));
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Succeed", "Succeed"}));
    ASSERT_EQ(events.summaries().size(), 1u);
    EXPECT_EQ(events.summaries()[0].targetFolder, destination + "/");
}

TEST_F(ConversionRunTest, OutputFolderNaming) {
    const int parent = OpenFolderNoFollow(dir.path());
    ASSERT_GE(parent, 0);
    std::string made;
    const auto make = [&](const std::string& name) {
        const int fd = MakeFreshFolder(parent, name, made);
        if (fd < 0) return std::string("failed: ") + SystemErrorText(errno);
        ::close(fd);
        return made;
    };
    EXPECT_EQ(make("fresh"), "fresh");
    EXPECT_EQ(make("fresh"), "fresh001");
    EXPECT_EQ(make("fresh"), "fresh002");

    // A file or a link of the name is passed over, and never taken as the folder.
    writeWholeFile(dir / "plain", "a file, not a folder");
    EXPECT_EQ(make("plain"), "plain001");
    ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
    EXPECT_EQ(make("link"), "link001");
    EXPECT_EQ(make("dangling"), "dangling001");
    EXPECT_FALSE(FolderExists(dir / "nowhere")) << "a dangling link was followed";

    // No upper bound: after 999 comes 1000.
    CreateFolderPath(dir / "many/");
    for (int i = 1; i <= 999; ++i)
        ASSERT_EQ(::mkdir((dir / ("many" + ConversionRun::OutputFolderName("", i))).c_str(), 0755), 0);
    EXPECT_EQ(make("many"), "many1000");
    ::close(parent);
}

// Stop pressed while file `held` of three converts.
class StopWhileConvertingTest : public ConversionRunTest, public testing::WithParamInterface<int> {};

TEST_P(StopWhileConvertingTest, FinishesThatFileStartsNoOtherAndPerformsNoAction) {
    const int held = GetParam();
    for (const char* name : {"a/one.pdf", "a/two.pdf", "a/three.pdf"})
        addPdf(name);
    request.afterAction = kAfterOpenOutput;
    invoker.hold(held);
    ASSERT_TRUE(startRun(run));
    invoker.waitUntilInside();
    run.requestStop(); // the Stop button
    EXPECT_TRUE(run.isRunning());
    EXPECT_TRUE(run.isStopRequested());
    invoker.release();
    run.waitForIdle();

    std::vector<std::string> statuses(3, "-");
    std::vector<int> marks(3, 0);
    for (int i = 0; i <= held; ++i) {
        statuses[i] = "Succeed";
        marks[i] = 1;
    }
    EXPECT_EQ(this->statuses(), statuses);
    EXPECT_EQ(convertedMarks(), marks);
    EXPECT_EQ(invoker.calls().size(), static_cast<std::size_t>(held + 1));
    EXPECT_TRUE(launcher.started().empty());
    const std::string record = logFile();
    EXPECT_NE(record.find("[Input]: " + dir / "a/one.pdf"), std::string::npos);
    EXPECT_EQ(record.find("[Input]: " + dir / "a/three.pdf") != std::string::npos, held == 2);
    EXPECT_EQ(record.substr(record.size() - 18), "[State]: Succeed\r\n");
    ASSERT_EQ(events.summaries().size(), 1u);
    EXPECT_TRUE(events.summaries()[0].stopped);
    EXPECT_EQ(events.summaries()[0].succeeded, held + 1);
    EXPECT_FALSE(run.isRunning());
    EXPECT_TRUE(dialogue.refusals.empty());
}

INSTANTIATE_TEST_SUITE_P(FirstAndLastFile, StopWhileConvertingTest, testing::Values(0, 2));

TEST_F(ConversionRunTest, ContinueAfterStopConvertsOnlyUnprocessedFiles) {
    const std::string first = addPdf("a/one.pdf");
    addPdf("b/two.pdf");
    addPdf("b/three.pdf");
    invoker.setResult(first, 1);
    invoker.hold(0);
    ASSERT_TRUE(startRun(run));
    invoker.waitUntilInside();
    run.requestStop();
    invoker.release();
    run.waitForIdle();
    ASSERT_EQ(statuses(), (std::vector<std::string>{"Failed", "-", "-"}));

    request.afterAction = kAfterOpenOutput;
    dialogue.answer = ContinueAnswer::Continue; // Yes: continue
    const std::vector<int> scrollsBefore = scrolledTo();
    convertAndWait();

    EXPECT_EQ(dialogue.questions,
              std::vector<std::string>{
                  "Some files has been processed,\r\nYes = Continue convert, No = New convert"});
    ASSERT_EQ(invoker.calls().size(), 3u); // the failed file is not retried
    EXPECT_EQ(invoker.calls()[1][1], dir / "b/two.pdf");
    EXPECT_EQ(invoker.calls()[2][1], dir / "b/three.pdf");
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Failed", "Succeed", "Succeed"}));
    EXPECT_EQ(convertedMarks(), (std::vector<int>{1, 1, 1}));
    // Skipped rows are still selected on the way; Open Output opens the first row's folder.
    std::vector<int> scrolls = scrollsBefore;
    scrolls.insert(scrolls.end(), {0, 1, 2});
    EXPECT_EQ(scrolledTo(), scrolls);
    EXPECT_EQ(launcher.started(), (std::vector<Args>{{"xdg-open", dir / "a/"}}));
    // The skipped file leaves no lines in the continued run's record.
    const std::string record = logFile();
    EXPECT_EQ(record.find("one.pdf"), record.rfind("one.pdf"));
}

TEST_F(ConversionRunTest, TheInvokerHearsWhetherAnotherFileFollows) {
    // Before each file: whether a file to convert follows it; after the run, that none does. A
    // stopped run ends with "none" too, and a continued run counts only the files it converts.
    for (const char* name : {"a/one.pdf", "a/two.pdf", "a/three.pdf", "a/four.pdf"})
        addPdf(name);
    invoker.hold(1);
    ASSERT_TRUE(startRun(run));
    invoker.waitUntilInside();
    run.requestStop(); // Stop while the second file converts
    invoker.release();
    run.waitForIdle();
    EXPECT_EQ(invoker.hints(), "+c+c-");

    dialogue.answer = ContinueAnswer::Continue; // continue: three and four
    convertAndWait();
    EXPECT_EQ(invoker.hints(), "+c+c-+c-c-");
}

TEST_F(ConversionRunTest, NewConversionAfterStopResetsEveryFile) {
    addPdf("a/one.pdf");
    addPdf("a/two.pdf");
    invoker.hold(0);
    ASSERT_TRUE(startRun(run));
    invoker.waitUntilInside();
    run.requestStop();
    invoker.release();
    run.waitForIdle();

    dialogue.answer = ContinueAnswer::StartAnew; // No: a new conversion
    std::vector<std::string> statusesAtSecondStart;
    invoker.onConvert = [&](const Args&) {
        if (statusesAtSecondStart.empty() && invoker.calls().size() == 2) statusesAtSecondStart = statuses();
    };
    convertAndWait();
    ASSERT_EQ(dialogue.questions.size(), 1u);
    EXPECT_EQ(statusesAtSecondStart, (std::vector<std::string>{"Converting...", "-"}));
    ASSERT_EQ(invoker.calls().size(), 3u);
    EXPECT_EQ(invoker.calls()[1][2], dir / "a/one001/");
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Succeed", "Succeed"}));
}

TEST_F(ConversionRunTest, AQuestionClosedUnansweredStartsNothingAndKeepsTheResults) {
    addPdf("a/one.pdf");
    addPdf("a/two.pdf");
    invoker.hold(0);
    ASSERT_TRUE(startRun(run));
    invoker.waitUntilInside();
    run.requestStop();
    invoker.release();
    run.waitForIdle();

    dialogue.answer = ContinueAnswer::Cancel; // Escape, or the box closed
    EXPECT_FALSE(startRun(run));
    run.waitForIdle();
    EXPECT_EQ(dialogue.questions.size(), 1u);
    EXPECT_EQ(invoker.calls().size(), 1u);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Succeed", "-"}));
    EXPECT_EQ(convertedMarks(), (std::vector<int>{1, 0}));
    EXPECT_EQ(events.summaries().size(), 1u);
}

TEST_F(ConversionRunTest, NoQuestionWhenNoneOrAllFilesAreProcessed) {
    addPdf("a/one.pdf");
    addPdf("a/two.pdf");
    convertAndWait(); // none processed
    convertAndWait(); // all processed
    EXPECT_TRUE(dialogue.questions.empty());
    EXPECT_EQ(invoker.calls().size(), 4u);
    EXPECT_EQ(events.summaries().size(), 2u);
}

TEST_F(ConversionRunTest, TheActionComesAtTheEndAfterTheEndIsTold) {
    addPdf("a/one.pdf");
    request.afterAction = kAfterOpenOutput;
    invoker.hold(0);
    ASSERT_TRUE(startRun(run));
    invoker.waitUntilInside();
    EXPECT_TRUE(launcher.started().empty());
    invoker.release();
    run.waitForIdle();
    EXPECT_EQ(launcher.started(), (std::vector<Args>{{"xdg-open", dir / "a/"}}));
    EXPECT_EQ(events.events().back(), "end 1/0");
}

TEST_F(ConversionRunTest, ExitProgramIsLeftToTheProgramWhichHearsTheEndAfterTheLogIsWritten) {
    addPdf("a/one.pdf");
    request.afterAction = kAfterExitProgram;
    std::string recordAtEnd;
    events.whenEnded = [&] { recordAtEnd = logFile(); };
    convertAndWait();
    EXPECT_TRUE(launcher.started().empty());
    EXPECT_EQ(events.events().back(), "end 1/0");
    EXPECT_NE(recordAtEnd.find("[State]: Succeed\r\n"), std::string::npos);
}

TEST_F(ConversionRunTest, FailedFilesStillEndWithTheAction) {
    invoker.setResult(addPdf("a/one.pdf"), 1);
    request.afterAction = kAfterShutDown;
    convertAndWait();
    EXPECT_EQ(launcher.started(), (std::vector<Args>{{"systemctl", "poweroff"}}));
}

TEST_F(ConversionRunTest, APdfGoneWhenItsTurnComesIsNotFoundRatherThanDamaged) {
    const std::string gone = addPdf("a/gone.pdf");
    addPdf("a/here.pdf");
    std::filesystem::remove(gone);
    convertAndWait();

    EXPECT_EQ(statuses(), (std::vector<std::string>{"Failed", "Succeed"}));
    const std::string state = "Failed: The PDF file \"" + gone + "\" was not found.";
    EXPECT_EQ(outcomes(), (std::vector<std::string>{state, "Succeed"}));
    ASSERT_EQ(invoker.calls().size(), 1u); // the converter never sees the missing file
    EXPECT_EQ(invoker.calls()[0][1], dir / "a/here.pdf");
    EXPECT_EQ(dir.entries("a"), (std::vector<std::string>{"here", "here.pdf"})); // no folder made for it
    EXPECT_EQ(events.events(), (std::vector<std::string>{"run 2", "file 0 gone.pdf", "failed -201",
                                                         "file 1 here.pdf", "ok", "end 1/1"}));
    EXPECT_EQ(withoutTimeLine(logFile()), "[Input]: " + gone + "\r\n[State]: " + state + "\r\n[Input]: " +
                                              dir / "a/here.pdf\r\n[Output]: " + dir / "a/here/\r\n" +
                                              "[State]: Succeed\r\n");
}

// A destination no file can be written to: whatever the user, no folder can be made below a file,
// and none in /proc.
class UnwritableDestinationTest : public ConversionRunTest, public testing::WithParamInterface<int> {};

TEST_P(UnwritableDestinationTest, IsRefusedBeforeTheListChangesAndSaysWhereToChooseAnother) {
    writeWholeFile(dir / "file", "x");
    const std::pair<std::string, std::string> destinations[] = {
        {dir / "file/out", "Not a directory"},
        {"/proc/lumarch-out/", "No such file or directory"},
    };
    const auto& [destination, reason] = destinations[GetParam()];
    addPdf("a/one.pdf");
    addPdf("a/two.pdf");
    convertAndWait(); // both succeed: a new conversion follows
    events.clear();
    request.outputPlace = OutputPlace::Destination;
    request.destination = destination;
    request.afterAction = kAfterOpenOutput;
    const std::string logBefore = logFile();
    EXPECT_FALSE(startRun(run));

    const std::string folder = destination.back() == '/' ? destination : destination + "/";
    EXPECT_EQ(dialogue.refusals, std::vector<std::string>{
                                     "The output folder \"" + folder + "\" could not be written: " + reason +
                                     ". Choose another destination folder in the Output box under the "
                                     "list, and convert again."});
    EXPECT_TRUE(events.events().empty());
    EXPECT_EQ(invoker.calls().size(), 2u); // those of the first run only
    // The last run's results stay.
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Succeed", "Succeed"}));
    EXPECT_EQ(convertedMarks(), (std::vector<int>{1, 1}));

    // A destination that goes bad after the start's check: the run ends before its first file.
    std::optional<RunRequest> late = request;
    late->destination = folder;
    late->rows = list.jobs();
    run.start(*late, events);
    run.waitForIdle();
    EXPECT_EQ(events.events(), (std::vector<std::string>{"destination not written " + folder + ": " + reason,
                                                         "end 0/0 refused"}));
    ASSERT_EQ(events.summaries().size(), 1u);
    EXPECT_TRUE(events.summaries()[0].refused);
    EXPECT_EQ(invoker.calls().size(), 2u);
    EXPECT_TRUE(launcher.started().empty());
    EXPECT_EQ(logFile(), logBefore); // no file was converted: nothing to record
    EXPECT_FALSE(run.isRunning());
}

INSTANTIATE_TEST_SUITE_P(BelowAFileAndInProc, UnwritableDestinationTest, testing::Values(0, 1));

TEST_F(ConversionRunTest, InSameFolderModeAFolderThatTakesNoFilesFailsOnlyItsFile) {
    // A full file system for the superuser, whom permissions do not stop; a read-only folder for others.
    const std::string full = dir / "full";
    CreateFolderPath(full + "/");
    TinyFileSystem disk(full, 64 * 1024);
    const std::string locked = addPdf("full/locked.pdf");
    addPdf("a/fine.pdf");
    std::string reason = "No space left on device";
    if (!disk.mounted() || !disk.fill()) {
        if (::geteuid() == 0) GTEST_SKIP() << "no file system of our own to fill";
        ASSERT_EQ(::chmod(full.c_str(), 0555), 0);
        reason = "Permission denied";
    }
    convertAndWait();
    ::chmod(full.c_str(), 0755);

    EXPECT_EQ(statuses(), (std::vector<std::string>{"Failed", "Succeed"}));
    EXPECT_EQ(outcomes()[0],
              "Failed: The output folder \"" + full + "/\" could not be written: " + reason + ".");
    ASSERT_EQ(invoker.calls().size(), 1u);
    EXPECT_EQ(invoker.calls()[0][1], dir / "a/fine.pdf");
    EXPECT_NE(logFile().find("[State]: " + outcomes()[0] + "\r\n"), std::string::npos);
    EXPECT_EQ(events.events().back(), "end 1/1");
}

TEST_F(ConversionRunTest, WithLoggingOffNoFileIsWrittenAndTheRecordIsDropped) {
    addPdf("a/one.pdf");
    request.logEnabled = false;
    convertAndWait();
    EXPECT_FALSE(isFolder(dir / "logs"));
    // Switching logging on later does not bring the earlier record into the file.
    request.logEnabled = true;
    convertAndWait();
    const std::string record = logFile();
    EXPECT_EQ(record.find("[Time]"), record.rfind("[Time]")) << record;
    EXPECT_EQ(record.find("[Input]"), record.rfind("[Input]")) << record;
}

// The converter starts at page 1 when asked for less (a hand-edited settings file); the entry page
// opens the same page. A first page beyond the document is kept as it is asked for.
TEST(FirstPageOfRangeTest, IsTheFirstPageTheConverterWrites) {
    const struct {
        int range, from, page;
    } cases[] = {
        {1, 3, 3},
        {0, 3, 1},
        {-1, 3, 1},
        {2, 3, 1},
        {1, 1, 1},
        {1, 0, 1},
        {1, -3, 1},
        {0, -3, 1},
        {1, INT_MIN, 1},
        {1, 900, 900},
        {1, INT_MAX, INT_MAX},
    };
    for (const auto& c : cases) {
        ConvertOptions options;
        options.range = c.range;
        options.from = c.from;
        EXPECT_EQ(ConversionRun::FirstPageOfRange(options), c.page) << c.range << " " << c.from;
    }
}

TEST_F(ConversionRunTest, TheIndexPageOpensOnTheFirstPageOfTheRange) {
    addPdf("a/one.pdf");
    request.options.range = 1;
    request.options.to = 5;
    for (const int from : {3, 0, INT_MIN}) {
        request.options.from = from;
        convertAndWait();
    }
    const struct {
        const char* folder;
        const char* page;
    } expected[] = {{"a/one/", "page3.html"}, {"a/one001/", "page1.html"}, {"a/one002/", "page1.html"}};
    for (const auto& e : expected) {
        const std::string index = readWholeFile(dir / (std::string(e.folder) + "index.html"));
        EXPECT_NE(index.find("<frame name=\"contents\" src=\"" + std::string(e.page) + "\">\r\n"),
                  std::string::npos)
            << e.folder << "\n"
            << index;
    }
    // The converter gets the range as it was asked for, and clamps it itself.
    EXPECT_EQ(invoker.calls()[1][4], "0");
    EXPECT_EQ(invoker.calls()[2][4], "-2147483648");
}

// A file name may hold line breaks and escape sequences. The log shows them escaped, so the record
// keeps one line per field and no forged State line; the converter, the output folder and the entry
// page get the real name.
TEST_F(ConversionRunTest, AFileNameWithALineBreakForgesNoLogLine) {
    const std::string name = "a\r\n[State]: Succeed\r\n\x1b[2J";
    const std::string pdf = addPdf("in/" + name + ".pdf");
    invoker.setResult(pdf, 1);
    convertAndWait();

    const std::string in = dir / "in/";
    const std::string shown = "a\\r\\n[State]: Succeed\\r\\n\\x1b[2J";
    EXPECT_EQ(withoutTimeLine(logFile()),
              "[Input]: " + in + shown +
                  ".pdf\r\n"
                  "[Output]: " +
                  in + shown +
                  "/\r\n"
                  "[State]: Failed: PDF file is damaged or Incorrect password.\r\n");
    EXPECT_EQ(statuses(), std::vector<std::string>{"Failed"});
    EXPECT_EQ(list.jobs()[0].path, pdf);
    ASSERT_EQ(invoker.calls().size(), 1u);
    EXPECT_EQ(invoker.calls()[0][1], pdf);
    EXPECT_EQ(invoker.calls()[0][2], in + name + "/");
    EXPECT_NE(readWholeFile(in + name + "/index.html").find("<title>" + name + "</title>"),
              std::string::npos);
}

// A file counts as converted only when its entry page is written whole too. On a disk that is full
// once the converter has written its pages (the fake converter fills it), index.html cannot be
// written: the file fails and the log says which file it was. A file that failed in the converter
// keeps the converter's reason.
TEST_F(ConversionRunTest, AFileWhoseIndexPageCannotBeWrittenFails) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs the superuser";
    const std::string disk = dir / "disk/";
    CreateFolderPath(disk);
    TinyFileSystem tiny(disk, 64 * 1024);
    if (!tiny.mounted()) GTEST_SKIP() << "no file system can be mounted here";
    addPdf("in/report.pdf");
    invoker.setResult(addPdf("in/scan.pdf"), 1);
    request.outputPlace = OutputPlace::Destination;
    request.destination = disk;
    invoker.onConvert = [&](const Args&) { ASSERT_TRUE(tiny.fill()); };
    convertAndWait();

    EXPECT_EQ(statuses(), (std::vector<std::string>{"Failed", "Failed"}));
    EXPECT_EQ(events.events(), (std::vector<std::string>{"run 2", "file 0 report.pdf", "failed 0",
                                                         "file 1 scan.pdf", "failed 1", "end 0/2"}));
    EXPECT_EQ(withoutTimeLine(logFile()),
              "[Input]: " + dir / "in/report.pdf" + "\r\n[Output]: " + disk +
                  "report/\r\n[State]: Failed: index.html could not be written.\r\n"
                  "[Input]: " +
                  dir / "in/scan.pdf" + "\r\n[Output]: " + disk +
                  "scan/\r\n[State]: Failed: PDF file is damaged or Incorrect "
                  "password.\r\n");
    EXPECT_LT(readWholeFile(disk + "report/index.html").size(), 100u);
}

// The same where a file-size limit stops the write (anyone may set one): the limit is set in a child
// process, which runs the run and tells what the Status cell showed.
TEST_F(ConversionRunTest, AnIndexPageBeyondTheFileSizeLimitFailsTheFile) {
    addPdf("in/report.pdf");
    request.logEnabled = false;
    const int code = runWithFileSizeLimit(64, [&] {
        convertAndWait();
        return statuses() == std::vector<std::string>{"Failed"} ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << "the row did not fail";
    EXPECT_EQ(readWholeFile(dir / "in/report/index.html").size(), 64u);
}

TEST_F(ConversionRunTest, DestroyingDuringARunStopsItAfterTheCurrentFile) {
    for (int i = 0; i < 3; ++i)
        addPdf("c/f" + std::to_string(i) + ".pdf");
    request.afterAction = kAfterOpenOutput;
    FakeInvoker otherInvoker;
    otherInvoker.hold(0);
    auto other = std::make_unique<ConversionRun>(otherInvoker, 1);
    ASSERT_TRUE(startRun(*other));
    otherInvoker.waitUntilInside();
    // Lets the file finish only once the destructor has asked for the stop.
    ConversionRun* running = other.get();
    std::thread releaser([&] {
        while (!running->isStopRequested())
            std::this_thread::yield();
        otherInvoker.release();
    });
    other.reset();
    releaser.join();
    EXPECT_EQ(otherInvoker.calls().size(), 1u);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Succeed", "-", "-"}));
    EXPECT_TRUE(launcher.started().empty());
    EXPECT_EQ(events.events().back(), "end 1/0 stopped");
}

TEST(FilesAtOnceTest, OnePerCoreWithinTheMemoryOrAsSet) {
    constexpr std::int64_t kMiB = 1024 * 1024;
    // A Letter page at 150 dpi has 1275 x 1650 pixels: its bitmap and its image take 7 bytes a pixel.
    EXPECT_EQ(ConversionRun::MemoryPerFile(150), 320 * kMiB + 1275LL * 1650 * 7);
    EXPECT_EQ(ConversionRun::MemoryPerFile(100000), 320 * kMiB + 64'000'000LL * 7);

    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    const int cores = CPU_COUNT(&all);
    {
        ScopedEnv unset("LUMARCH_FILES_AT_ONCE", std::nullopt);
        const int chosen = ConversionRun::FilesAtOnce(150);
        EXPECT_GE(chosen, 1);
        EXPECT_LE(chosen, cores);
        // Limited to one core (as taskset does), one file at a time.
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &one);
                break;
            }
        ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
        EXPECT_EQ(ConversionRun::FilesAtOnce(150), 1);
        ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
    }
    for (const char* setting : {"3", "64"}) {
        ScopedEnv set("LUMARCH_FILES_AT_ONCE", setting);
        EXPECT_EQ(ConversionRun::FilesAtOnce(150), std::atoi(setting));
    }
    for (const char* setting : {"0", "65", "two", ""}) {
        ScopedEnv set("LUMARCH_FILES_AT_ONCE", setting);
        EXPECT_LE(ConversionRun::FilesAtOnce(150), cores) << setting;
    }
}

// Several files at once, through the fake converter: three in flight.
class SeveralAtOnceTest : public ConversionRunTest {
  protected:
    // Starts `several` and waits until `inside` held calls are in the converter.
    void startHeld(int inside) {
        ASSERT_TRUE(startRun(several));
        invoker.waitUntilInside(inside);
    }
    // The values of `label` ("[Input]", "[Output]", "[State]") in the log file, in order.
    std::vector<std::string> logValues(const std::string& label) const {
        std::vector<std::string> values;
        const std::string record = logFile();
        const std::string prefix = label + ": ";
        for (std::size_t at = record.find(prefix); at != std::string::npos; at = record.find(prefix, at + 1))
            values.push_back(record.substr(at + prefix.size(), record.find("\r\n", at) - at - prefix.size()));
        return values;
    }
    // The output folder each row's conversion was given, by row.
    std::vector<std::string> foldersByRow() const {
        std::vector<std::string> folders;
        for (const JobEntry& job : list.jobs())
            for (const Args& call : invoker.calls())
                if (call.at(1) == job.path) folders.push_back(call.at(2));
        return folders;
    }

    ConversionRun several{invoker, 3};
};

TEST_F(SeveralAtOnceTest, FolderNamesAndLogRecordsGoInListOrderWhateverOrderFilesEndIn) {
    const std::vector<std::string> pdfs = {addPdf("x/report.pdf"), addPdf("y/report.pdf"),
                                           addPdf("z/report.pdf"), addPdf("w/other.pdf")};
    const std::string destination = dir / "out/";
    request.outputPlace = OutputPlace::Destination;
    request.destination = destination;
    // The first file is held while the others start, end and give their records.
    invoker.holdPdf(pdfs[0]);
    startHeld(1);
    for (int i = 0;
         i < 2000 && statuses() != std::vector<std::string>{"Converting...", "Succeed", "Succeed", "Succeed"};
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Converting...", "Succeed", "Succeed", "Succeed"}));
    EXPECT_EQ(logFile(), "") << "a record was written before an earlier file ended";
    invoker.release();
    several.waitForIdle();

    EXPECT_EQ(foldersByRow(), (std::vector<std::string>{destination + "report/", destination + "report001/",
                                                        destination + "report002/", destination + "other/"}));
    EXPECT_EQ(invoker.hadFolder(), std::vector<bool>(4, true));
    EXPECT_EQ(logValues("[Input]"), pdfs);
    EXPECT_EQ(logValues("[Output]"), foldersByRow());
    EXPECT_EQ(logValues("[State]"), std::vector<std::string>(4, "Succeed"));
    EXPECT_EQ(withoutTimeLine(logFile()).substr(0, 9), "[Input]: ");
    // Rows are reached and started in list order; the first file ended last.
    const std::vector<std::string> seen = events.events();
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen[1], "file 0 report.pdf");
    EXPECT_EQ(seen[8], "ok");
    EXPECT_EQ(seen[9], "end 4/0");
    EXPECT_EQ(statuses(), std::vector<std::string>(4, "Succeed"));
}

TEST_F(SeveralAtOnceTest, StopLetsTheFilesInFlightFinishAndStartsNoOther) {
    for (const char* name : {"s/a.pdf", "s/b.pdf", "s/c.pdf", "s/d.pdf", "s/e.pdf"})
        addPdf(name);
    request.afterAction = kAfterOpenOutput;
    for (int call = 0; call < 3; ++call)
        invoker.hold(call);
    startHeld(3);
    several.requestStop();
    invoker.release();
    several.waitForIdle();

    EXPECT_EQ(statuses(), (std::vector<std::string>{"Succeed", "Succeed", "Succeed", "-", "-"}));
    EXPECT_EQ(convertedMarks(), (std::vector<int>{1, 1, 1, 0, 0}));
    EXPECT_EQ(invoker.calls().size(), 3u);
    EXPECT_EQ(logValues("[State]"), std::vector<std::string>(3, "Succeed"));
    EXPECT_TRUE(launcher.started().empty());
    EXPECT_EQ(events.events().back(), "end 3/0 stopped");
}

TEST_F(SeveralAtOnceTest, StopNowEndsEveryFileInFlightAndRemovesItsFolder) {
    for (const char* name : {"s/a.pdf", "s/b.pdf", "s/c.pdf", "s/d.pdf", "s/e.pdf"})
        addPdf(name);
    request.afterAction = kAfterOpenOutput;
    // a ends at once; b, c and d are in flight when Stop Now comes.
    for (const char* name : {"s/b.pdf", "s/c.pdf", "s/d.pdf"})
        invoker.holdPdf(dir / name);
    startHeld(3);
    several.requestStopNow();
    several.waitForIdle();

    const std::string stopped = RunText::kStatusStopped;
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Succeed", stopped, stopped, stopped, "-"}));
    EXPECT_EQ(outcomes(), (std::vector<std::string>{"Succeed", RunText::kStateStopped, RunText::kStateStopped,
                                                    RunText::kStateStopped, ""}));
    // The stopped files count as not processed, so that Continue converts them.
    EXPECT_EQ(convertedMarks(), (std::vector<int>{1, 0, 0, 0, 0}));
    EXPECT_EQ(dir.entries("s"), (std::vector<std::string>{"a", "a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"}));
    EXPECT_EQ(logValues("[State]"),
              (std::vector<std::string>{"Succeed", RunText::kStateStopped, RunText::kStateStopped,
                                        RunText::kStateStopped}));
    EXPECT_TRUE(launcher.started().empty());
    EXPECT_EQ(events.events().back(), "end 1/0 stopped");

    invoker.release();                          // the files held by name go through when converted again
    dialogue.answer = ContinueAnswer::Continue; // continue
    ASSERT_TRUE(startRun(several));
    several.waitForIdle();
    EXPECT_EQ(statuses(), std::vector<std::string>(5, "Succeed"));
    EXPECT_EQ(invoker.calls().size(), 8u);
}

TEST_F(ConversionRunTest, EachRecordIsWrittenWhenItsFileEnds) {
    addPdf("r/one.pdf");
    addPdf("r/two.pdf");
    invoker.hold(1);
    ASSERT_TRUE(startRun(run));
    invoker.waitUntilInside();
    // The first file's record is in the log while the second converts: a program killed now keeps it.
    const std::string meanwhile = logFile();
    EXPECT_NE(withoutTimeLine(meanwhile).find("[Input]: " + dir / "r/one.pdf"), std::string::npos);
    EXPECT_EQ(meanwhile.substr(meanwhile.size() - 18), "[State]: Succeed\r\n");
    EXPECT_EQ(meanwhile.find("two.pdf"), std::string::npos);
    invoker.release();
    run.waitForIdle();
    const std::string whole = logFile();
    EXPECT_EQ(whole.substr(0, meanwhile.size()), meanwhile);
    EXPECT_EQ(whole.find("[Time]", 4), std::string::npos) << "one time line per run and day";
    EXPECT_NE(whole.find("[Input]: " + dir / "r/two.pdf"), std::string::npos);
}

TEST_F(ConversionRunTest, ARecordGoesToTheFileOfTheDayItIsWrittenOn) {
    addPdf("m/before.pdf");
    addPdf("m/after.pdf");
    // The run starts at 23:59:59 on 31 December; its first record is written then, its second after
    // midnight.
    int reads = 0;
    run.setLocalClock([&reads] {
        std::tm time{};
        const bool late = ++reads > 2;
        time.tm_year = late ? 127 : 126;
        time.tm_mon = late ? 0 : 11;
        time.tm_mday = late ? 1 : 31;
        time.tm_hour = late ? 0 : 23;
        time.tm_min = late ? 0 : 59;
        time.tm_sec = late ? 1 : 59;
        return time;
    });
    convertAndWait();
    EXPECT_EQ(dir.entries("logs"),
              (std::vector<std::string>{"Corvaset_2026_12_31.log", "Corvaset_2027_01_01.log"}));
    const std::string timeLine = "\r\n[Time]: 2026/12/31 23:59:59\r\n";
    const auto record = [this](const std::string& name) {
        return "[Input]: " + dir / ("m/" + name + ".pdf") + "\r\n[Output]: " + dir / ("m/" + name + "/") +
               "\r\n[State]: Succeed\r\n";
    };
    EXPECT_EQ(readWholeFile(dir / "logs/Corvaset_2026_12_31.log"), timeLine + record("before"));
    EXPECT_EQ(readWholeFile(dir / "logs/Corvaset_2027_01_01.log"), timeLine + record("after"));
}

// Runs over real PDFs through the conversion worker, as the program converts.
class RealConverterRunTest : public RunTestBase<ChildProcessConverterInvoker> {
  protected:
    static std::string document(int pages) { return numberedPagesPdf(pages); }

    // The names of the page files in `folder` (relative to the scratch folder).
    std::vector<std::string> pageFiles(const std::string& folder) const {
        std::vector<std::string> names;
        for (const std::string& name : dir.entries(folder))
            if (name.rfind("page", 0) == 0) names.push_back(name);
        return names;
    }

    // The State values of the log file, in order.
    std::vector<std::string> stateLines() const {
        std::vector<std::string> states;
        const std::string record = logFile();
        for (std::size_t at = record.find("[State]: "); at != std::string::npos;
             at = record.find("[State]: ", at + 1))
            states.push_back(record.substr(at + 9, record.find("\r\n", at) - at - 9));
        return states;
    }
};

TEST_F(RealConverterRunTest, ThreeRunsLeaveThreeFoldersBesideTheSource) {
    addPdf("docs/report.pdf", document(2));
    for (int i = 0; i < 3; ++i) {
        convertAndWait();
        EXPECT_EQ(statuses(), std::vector<std::string>{"Succeed"}) << i;
    }
    EXPECT_EQ(dir.entries("docs"),
              (std::vector<std::string>{"report", "report.pdf", "report001", "report002"}));
    for (const char* folder : {"docs/report", "docs/report001", "docs/report002"}) {
        EXPECT_EQ(pageFiles(folder),
                  (std::vector<std::string>{"page1.html", "page1.png", "page2.html", "page2.png"}))
            << folder;
        EXPECT_TRUE(isFile(dir / (std::string(folder) + "/guide.html"))) << folder;
        const std::string index = readWholeFile(dir / (std::string(folder) + "/index.html"));
        EXPECT_NE(index.find("<title>report</title>"), std::string::npos) << folder;
        EXPECT_NE(index.find("src=\"page1.html\""), std::string::npos) << folder;
    }
    EXPECT_NE(readWholeFile(dir / "docs/report001/page2.html").find("Page"), std::string::npos);
}

TEST_F(RealConverterRunTest, SameNamesFromTwoFoldersInDestinationMode) {
    addPdf("x/report.pdf", document(1));
    addPdf("y/report.pdf", document(3));
    const std::string destination = dir / "out/dest/";
    request.outputPlace = OutputPlace::Destination;
    request.destination = destination;
    convertAndWait();
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Succeed", "Succeed"}));
    EXPECT_EQ(dir.entries("out/dest"), (std::vector<std::string>{"report", "report001"}));
    EXPECT_EQ(pageFiles("out/dest/report").size(), 2u);
    EXPECT_EQ(pageFiles("out/dest/report001").size(), 6u);
    EXPECT_TRUE(isFile(destination + "report001/index.html"));
    EXPECT_EQ(dir.entries("x"), std::vector<std::string>{"report.pdf"});
}

TEST_F(RealConverterRunTest, PageRangeReachesTheConverterAndTheIndexPage) {
    addPdf("docs/six.pdf", document(6));
    request.options.range = 1;
    request.options.from = 3;
    request.options.to = 5;
    convertAndWait();
    EXPECT_EQ(statuses(), std::vector<std::string>{"Succeed"});
    EXPECT_EQ(pageFiles("docs/six"), (std::vector<std::string>{"page3.html", "page3.png", "page4.html",
                                                               "page4.png", "page5.html", "page5.png"}));
    const std::string index = readWholeFile(dir / "docs/six/index.html");
    EXPECT_NE(index.find("<frame name=\"contents\" src=\"page3.html\">\r\n"), std::string::npos) << index;
}

// Faithful pages name the entry page by the PDF's own title, escaped, which the worker tells; classic
// ones, and a PDF without a title, by the file's name as before.
TEST_F(RealConverterRunTest, FaithfulEntryPagesCarryThePdfsTitle) {
    PdfBuilder titled;
    titled.beginPage(300, 200);
    titled.text(20, 150, "Page 1");
    titled.info("/Title <FEFF0052002600440020003C0062003E00200161>"); // "R&D <b> š" in UTF-16
    addPdf("docs/titled.pdf", titled.build());
    addPdf("docs/plain.pdf", document(1));
    request.options.switches["faithful"] = true;
    convertAndWait();
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Succeed", "Succeed"}));
    EXPECT_NE(
        readWholeFile(dir / "docs/titled/index.html").find("<title>R&amp;D &lt;b&gt; \xC5\xA1</title>\r\n"),
        std::string::npos);
    EXPECT_NE(readWholeFile(dir / "docs/plain/index.html").find("<title>plain</title>\r\n"),
              std::string::npos);
    // The guide's column is wider, for the outline.
    EXPECT_NE(readWholeFile(dir / "docs/plain/index.html").find("<frameset cols=\"220,*\">"),
              std::string::npos);

    request.options.switches["faithful"] = false;
    convertAndWait();
    EXPECT_NE(readWholeFile(dir / "docs/titled001/index.html").find("<title>titled</title>\r\n"),
              std::string::npos);
}
// Through the real worker: a faithful page shows the text of a font the PDF embeds in a web font that
// the font builder beside the worker wrote into the document's folder, and the page asks for it.
TEST_F(RealConverterRunTest, FaithfulPagesCarryTheDocumentsWebFonts) {
    PdfBuilder pdf;
    ASSERT_TRUE(defineEmbeddedFont(pdf, "Sans", EmbeddedKind::TrueType,
                                   "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
    pdf.beginPage(300, 200);
    pdf.text(20, 150, "Embedded", {.font = "Sans", .size = 20});
    addPdf("docs/embedded.pdf", pdf.build());
    request.options.switches["faithful"] = true;
    convertAndWait();
    EXPECT_EQ(statuses(), std::vector<std::string>{"Succeed"});
    std::vector<std::string> fonts;
    for (const std::string& name : dir.entries("docs/embedded"))
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".woff") == 0) fonts.push_back(name);
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(readWholeFile(dir / ("docs/embedded/" + fonts[0])).substr(0, 4), "wOFF");
    const std::string page = readWholeFile(dir / "docs/embedded/page1.html");
    EXPECT_NE(page.find("src:url(\"" + fonts[0] + "\")"), std::string::npos) << page;
    EXPECT_NE(page.find(" w0\""), std::string::npos) << page;
}

// A first page of 0 or below in a hand-edited settings file: the converter starts at page 1 and the
// entry page opens page 1, which exists. A first page beyond the document converts nothing and fails
// the file; the entry page then names that page, as asked.
TEST_F(RealConverterRunTest, AFirstPageBelowOneOpensOnPageOne) {
    addPdf("docs/three.pdf", document(3));
    request.options.range = 1;
    request.options.to = 2;
    for (const int from : {0, INT_MIN, 7}) {
        request.options.from = from;
        convertAndWait();
        EXPECT_EQ(statuses(), std::vector<std::string>{from == 7 ? "Failed" : "Succeed"}) << from;
    }
    EXPECT_EQ(outcomes(), std::vector<std::string>{"Failed: The PDF has 3 pages; pages 7 to 2 hold none."});
    const std::vector<std::string> twoPages = {"page1.html", "page1.png", "page2.html", "page2.png"};
    EXPECT_EQ(pageFiles("docs/three"), twoPages);
    EXPECT_EQ(pageFiles("docs/three001"), twoPages);
    EXPECT_TRUE(pageFiles("docs/three002").empty());
    for (const char* folder : {"docs/three", "docs/three001"}) {
        const std::string index = readWholeFile(dir / (std::string(folder) + "/index.html"));
        EXPECT_NE(index.find("<frame name=\"contents\" src=\"page1.html\">\r\n"), std::string::npos) << index;
    }
    EXPECT_NE(readWholeFile(dir / "docs/three002/index.html").find("src=\"page7.html\""), std::string::npos);
}

TEST_F(RealConverterRunTest, AFileThatFailsToOpenStillGetsItsFolderAndIndex) {
    addPdf("docs/broken.pdf", "this is not a PDF at all");
    addPdf("docs/good.pdf", document(1));
    convertAndWait();
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Failed", "Succeed"}));
    EXPECT_EQ(stateLines(),
              (std::vector<std::string>{"Failed: PDF file is damaged or Incorrect password.", "Succeed"}));
    EXPECT_TRUE(isFile(dir / "docs/broken/index.html"));
    EXPECT_TRUE(pageFiles("docs/broken").empty());
}

TEST_F(RealConverterRunTest, PasswordsReachTheConverter) {
    ASSERT_TRUE(PdfBuilder().save(dir / "plain.pdf"));
    CreateFolderPath(dir / "docs/");
    // Longer than the 32 bytes that 128-bit encryption (and the converter) uses of a password.
    const std::string longOwner(40, 'o');
    const ProgramRun encrypt =
        runProgram({"qpdf", "--encrypt", "user-secret", longOwner, "128", "--use-aes=y", "--extract=n", "--",
                    dir / "plain.pdf", dir / "docs/locked.pdf"});
    ASSERT_EQ(encrypt.exitCode, 0) << encrypt.err;
    ASSERT_TRUE(list.AddPdfFile(dir / "docs/locked.pdf"));

    convertAndWait(); // no passwords: the document does not open
    request.options.user = "user-secret";
    convertAndWait(); // opens, but copying of text is not permitted
    request.options.owner = longOwner;
    convertAndWait(); // the owner may copy
    EXPECT_EQ(stateLines(), (std::vector<std::string>{
                                "Failed: PDF file is damaged or Incorrect password.",
                                "Failed: Copying of text from this document is not allowed.", "Succeed"}));
    EXPECT_EQ(statuses(), std::vector<std::string>{"Succeed"});
    EXPECT_EQ(pageFiles("docs/locked002"), (std::vector<std::string>{"page1.html", "page1.png"}));
}

TEST_F(RealConverterRunTest, SeveralAtOnceWriteTheSameBytesAsOneAtATime) {
    addPdf("docs/one.pdf", document(1));
    addPdf("docs/three.pdf", document(3));
    addPdf("other/one.pdf", document(2));
    addPdf("docs/five.pdf", document(5));
    addPdf("docs/broken.pdf", "not a PDF");
    request.outputPlace = OutputPlace::Destination;
    request.destination = dir / "alone/";
    convertAndWait();
    ConversionRun several{invoker, 4};
    request.destination = dir / "together/";
    dialogue.answer = ContinueAnswer::StartAnew;
    ASSERT_TRUE(startRun(several));
    several.waitForIdle();

    EXPECT_EQ(statuses(), (std::vector<std::string>{"Succeed", "Succeed", "Succeed", "Succeed", "Failed"}));
    const std::vector<std::string> folders = dir.entries("alone");
    EXPECT_EQ(folders, (std::vector<std::string>{"broken", "five", "one", "one001", "three"}));
    EXPECT_EQ(dir.entries("together"), folders);
    for (const std::string& folder : folders) {
        const std::vector<std::string> files = dir.entries("alone/" + folder);
        EXPECT_EQ(dir.entries("together/" + folder), files) << folder;
        for (const std::string& file : files)
            EXPECT_TRUE(readWholeFile(dir / ("alone/" + folder + "/" + file)) ==
                        readWholeFile(dir / ("together/" + folder + "/" + file)))
                << folder << "/" << file;
    }
    EXPECT_EQ(dir.entries("alone/five").size(), 12u);
}

// Another user of a shared folder swaps each output folder's name for a link to a folder of theirs,
// and back, again and again, while the run converts the same PDF beside itself 150 times: nothing is
// written through the link, no folder is used twice, and every file gets a folder of its own or fails
// with a reason.
TEST_F(RealConverterRunTest, AnOutputFolderSwappedForALinkIsNeverWrittenThrough) {
    CreateFolderPath(dir / "elsewhere/");
    // The rows all name the same file; its folders are made beside it, in the shared folder.
    const std::string shared = dir / "shared/";
    addPdf("shared/one.pdf", document(1));
    for (int i = 1; i < 150; ++i)
        ASSERT_TRUE(list.AddPdfFile(shared + "one.pdf"));
    request.options.dpi = 20;

    std::atomic<bool> done{false};
    std::atomic<int> swaps{0};
    std::thread racer([&] {
        const std::string elsewhere = dir / "elsewhere";
        const std::string hidden = dir / "hidden";
        for (unsigned long long n = 0; !done; n = (n + 1) % 160) {
            const std::string name = shared + ConversionRun::OutputFolderName("one", n);
            if (::rename(name.c_str(), hidden.c_str()) != 0) continue;
            if (::symlink(elsewhere.c_str(), name.c_str()) == 0) {
                ++swaps;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ::unlink(name.c_str());
            }
            ::rename(hidden.c_str(), name.c_str());
        }
    });
    ConversionRun several{invoker, 2};
    ASSERT_TRUE(startRun(several));
    several.waitForIdle();
    done = true;
    racer.join();

    EXPECT_GT(swaps.load(), 0);
    EXPECT_TRUE(dir.entries("elsewhere").empty()) << "written through a link";
    const std::vector<std::string> states = stateLines();
    ASSERT_EQ(states.size(), 150u);
    // Each file's record: its Output line (none when its folder could not be made) and its State line.
    // A name may come again only after the folder first made under it was moved away by the racer; the
    // later file then failed in its own, displaced, folder.
    const std::string record = logFile();
    std::set<std::string> succeededIn;
    int succeeded = 0;
    int records = 0;
    for (std::size_t at = record.find("[Input]: "); at != std::string::npos; ++records) {
        const std::size_t next = record.find("[Input]: ", at + 1);
        const std::string one = record.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next;
        const auto value = [&one](const std::string& label) {
            const std::size_t start = one.find(label);
            if (start == std::string::npos) return std::string();
            return one.substr(start + label.size(), one.find("\r\n", start) - start - label.size());
        };
        const std::string state = value("[State]: ");
        if (state != "Succeed") {
            EXPECT_EQ(state.rfind("Failed: ", 0), 0u) << one;
            continue;
        }
        ++succeeded;
        const std::string output = value("[Output]: ");
        EXPECT_TRUE(succeededIn.insert(output).second) << "two files converted into " << output;
        EXPECT_TRUE(isFile(output + "page1.html")) << output;
    }
    EXPECT_EQ(records, 150);
    EXPECT_GT(succeeded, 0);
}

} // namespace
