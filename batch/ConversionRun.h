#pragma once

#include "AfterActions.h"
#include "ConvertOptions.h"
#include "ConverterInvoker.h"
#include "JobList.h"
#include "RunEvents.h"

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Texts the run shows.
namespace RunText {
inline constexpr const char* kEmptyList = "Can't convert, please add files first!";
inline constexpr const char* kNoDestination = "Can't convert, please choose a destination folder first!";
// A destination folder that cannot be written: "%1" the folder (ending in "/"), "%2" the reason in
// the system's words.
inline constexpr const char* kDestinationNotWritten =
    "The output folder \"%1\" could not be written: %2. Choose another destination folder in the Output "
    "box under the list, and convert again.";
inline constexpr const char* kAskContinue =
    "Some files has been processed,\r\nYes = Continue convert, No = New convert";
inline constexpr const char* kStatusNew = "-";
inline constexpr const char* kStatusConverting = "Converting...";
inline constexpr const char* kStatusSucceed = "Succeed";
inline constexpr const char* kStatusFailed = "Failed";
// The State text of a file the converter converted but whose index.html could not be written whole.
inline constexpr const char* kStateIndexNotWritten = "Failed: index.html could not be written.";
// The State texts of a file the run does not hand to the converter: "%1" the PDF's path, and "%1" the
// output folder (ending in "/") with "%2" the reason in the system's words.
inline constexpr const char* kStatePdfNotFound = "Failed: The PDF file \"%1\" was not found.";
inline constexpr const char* kStateFolderNotWritten =
    "Failed: The output folder \"%1\" could not be written: %2.";
} // namespace RunText

// The result codes a run reports for a file it did not hand to the converter: negative, apart from
// the converter's codes and the invoker's.
enum RunCheckResult : int {
    kRunPdfNotFound = -201,      // the PDF was gone when its turn came
    kRunFolderNotWritten = -202, // its output folder could not be made or written
    kRunNoPageInRange = -203     // the converter found no page of the PDF in the chosen range
};

// `pattern` with "%1" replaced by `first` and "%2" by `second` (each once).
std::string FillText(const std::string& pattern, const std::string& first, const std::string& second = {});

// The Status cell text and the log's State text for a converter result code: 0 "Succeed"; 1, 2, 3
// and 99 their "Failed: ..." texts; the invoker's kInvokerCrashed, kInvokerTimedOut and
// kInvokerCannotStart "Failed" with "Failed: The converter stopped unexpectedly.", "Failed: The
// conversion took too long and was stopped." and "Failed: The converter program could not be
// started."; any other code "Failed" and "Failed: Other error.".
RunOutcome OutcomeOfResult(int result);

// Everything a run works on, taken on the interface thread when Convert is pressed: a plain value,
// so the run reads no setting and asks nothing of the window while it goes on.
struct RunRequest {
    // What the page holds.
    int outMode = 0;         // 0 beside each source file, 1 under the destination folder
    std::string destination; // destination mode: the destination folder ("~/" stands for the home folder)
    ConvertOptions options;  // as last read from the settings
    int logEnabled = 0;      // the settings log and logpath as last read
    std::string logFolder;
    int afterAction = kAfterDoNothing; // the setting after: performed at the end unless stopped
    // What PrepareRun decides.
    std::vector<JobEntry> rows; // the job list's rows: paths and converted marks
    bool continueRun = false;   // skip the files already processed
};

// The answers to kAskContinue: Yes, No, or the box closed without either (Escape, its close button).
enum class ContinueAnswer { Continue, StartAnew, Cancel };

// What the start of a run may have to say or ask (the page shows it as a message box).
class RunDialogue {
  public:
    virtual ~RunDialogue() = default;
    // The run cannot start: `message` says why (an error, answered with OK).
    virtual void refuse(const std::string& message) = 0;
    // Asks `question`: Yes continues, No starts anew, and a box closed otherwise starts nothing.
    virtual ContinueAnswer askContinue(const std::string& question) = 0;
};

// The decisions of the Convert button on the interface thread, before a run starts, on `request` as
// the page filled it: refuses an empty list (kEmptyList) and, in destination mode, a destination that
// is empty or only blanks (kNoDestination); expands a destination beginning with "~/" to the home
// folder (ExpandHomeFolder), and refuses one that cannot be made or written (FolderWriteProblem,
// kDestinationNotWritten); asks kAskContinue (Yes = continue) when some but not all files are
// processed, and starts nothing when it is not answered; for a new conversion resets every row's status to
// "-", its outcome and its mark. Returns the request with the rows and the answer, or nothing when the run
// was refused.
std::optional<RunRequest> PrepareRun(RunRequest request, JobList& list, RunDialogue& dialogue);

// A conversion run: converts every PDF of a request, top to bottom, into a fresh output folder on
// one worker thread, reports each step to its RunEvents, writes the log and ends with the
// after-conversion action unless it was stopped.
//
// Threads. start, requestStop and waitForIdle are called on the interface thread. The worker owns its
// request and works only on it; it tells of its course through the events and never waits for the
// thread that hears them. The interface thread's view of the run is what the events say; isRunning
// says whether the worker is still at work (it may still be performing the after-conversion action
// after runEnded).
//
// Lifetime. The object and the events must outlive the worker; the destructor requests a stop and
// joins the worker, which ends after its current file.
class ConversionRun {
  public:
    // Each file is converted through `invoker` (in the program: a worker process per file); it must
    // outlive the run.
    explicit ConversionRun(ConverterInvoker& invoker) : invoker_(invoker) {}
    ~ConversionRun();
    ConversionRun(const ConversionRun&) = delete;
    ConversionRun& operator=(const ConversionRun&) = delete;

    // Starts a run of `request` on a worker thread, reporting to `events`, and returns at once. The
    // worker of an earlier run, which has reported runEnded, is waited for first.
    void start(RunRequest request, RunEvents& events);

    // Stop: no file starts after the one being converted.
    void requestStop() { stopRequested_ = true; }

    // From start until the worker has ended.
    bool isRunning() const { return running_.load(); }
    bool isStopRequested() const { return stopRequested_.load(); }

    // Waits until the worker of the current run, if any, has ended.
    void waitForIdle();

    // The output folder for `base` (a path without a trailing "/"): `base` itself when nothing exists
    // under that name, otherwise the first of base001, base002, ... (at least three digits, no upper
    // bound) under which nothing exists; with "/" appended. An existing folder is never reused, and a
    // file or link of that name is passed over as well.
    static std::string MakeOutputFolder(const std::string& base);

    // The page the converted document starts with, which index.html opens: `from` when `range` is 1,
    // else 1; never below 1, since the converter starts at page 1 when asked for less (a `from` of 0
    // or below in a hand-edited settings file). A `from` beyond the last page is kept: the converter
    // then writes no page, and index.html names one that does not exist.
    static int FirstPageOfRange(const ConvertOptions& options);

    // The argument vector for converting `pdfPath` into `outputFolder` with `options`: "corvaset", the
    // PDF, the folder, then the options as the converter takes them.
    static std::vector<std::string> ConverterArguments(const std::string& pdfPath,
                                                       const std::string& outputFolder,
                                                       const ConvertOptions& options);

  private:
    // The worker's body: the time line; in destination mode the destination (with "/" appended when
    // missing) becomes the target folder and is created with all its parents and tried with a probe
    // file (FolderWriteProblem) — when that fails, the run ends there, before any row, with
    // destinationNotWritten and a refused summary, no log and no action; then every row, stop
    // tested before each, is reached and, unless skipped by a continued run, converted (ConvertFile).
    // Then the log is written and emptied (a log folder that cannot be written is told, logNotWritten)
    // and the end reported; unless stopped, the after-conversion action follows with the target
    // folder (in same-folder mode the folder of the first row's path).
    void ConvertAll(RunRequest& request, RunEvents& events);

    // How one file went: the converter's result code and the file's outcome. A file succeeds when the
    // converter gave 0 and its index.html was written whole; when only index.html failed (a full
    // disk), the outcome is "Failed" with RunText::kStateIndexNotWritten.
    struct FileDone {
        int result;
        RunOutcome outcome;
        bool succeeded;
    };

    // Converts row `row` of the request into a fresh output folder (MakeOutputFolder), beside the
    // source or under `targetFolder`, named like the PDF without its extension; writes its index.html
    // (opening FirstPageOfRange) whatever the converter's result; appends the Input, Output and State
    // lines to `logText`. A PDF that no longer exists (kStatePdfNotFound), and in same-folder mode a
    // source folder that cannot be written, or an output folder that cannot be made
    // (kStateFolderNotWritten), fail the file without calling the converter, with Input and State lines.
    // A file the converter converted without a page, because the chosen range holds none of its pages,
    // fails (kRunNoPageInRange) with a State line that says so. A file it could not open keeps the
    // State text of its result, and its row says why when the converter told (OpenFailure).
    FileDone ConvertFile(const RunRequest& request, int row, const std::string& targetFolder,
                         std::string& logText);

    // What the converter reported of the file it converts: the PDF's page count and how many of its
    // pages are in the range; -1 until it has reported them. Used on the worker thread only.
    int plannedPageCount_ = -1;
    int plannedPages_ = -1;
    // Why the converter could not open the file it converts, when it told.
    std::optional<OpenFailure> openFailure_;

    ConverterInvoker& invoker_;
    std::thread worker_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
};
