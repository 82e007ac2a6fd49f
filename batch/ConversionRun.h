#pragma once

#include "AfterActions.h"
#include "ConvertOptions.h"
#include "ConverterInvoker.h"
#include "JobList.h"
#include "RunEvents.h"
#include "StopSignal.h"

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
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
// A file ended by Stop Now while it was converting: its output folder is removed.
inline constexpr const char* kStatusStopped = "Stopped";
inline constexpr const char* kStateStopped =
    "Stopped: The conversion was stopped and its output folder removed.";
inline constexpr const char* kStateStoppedFolderKept =
    "Stopped: The conversion was stopped; its output folder could not be removed.";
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
// started."; kInvokerStopped "Stopped" and RunText::kStateStopped; any other code "Failed" and
// "Failed: Other error.".
RunOutcome OutcomeOfResult(int result);

// Everything a run works on, taken on the interface thread when Convert is pressed: a plain value,
// so the run reads no setting and asks nothing of the window while it goes on.
// Where a run puts each file's output folder.
enum class OutputPlace {
    BesideSources, // beside each PDF
    Destination,   // under the destination folder
};

struct RunRequest {
    // What the page holds.
    OutputPlace outputPlace = OutputPlace::BesideSources;
    std::string destination; // destination mode: the destination folder ("~/" stands for the home folder)
    ConvertOptions options;  // as last read from the settings
    bool logEnabled = false; // the settings log (1 on, any other value off) and logpath as last read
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

// A conversion run: converts every PDF of a request, in list order, into a fresh output folder, several
// files at once (each in its own conversion, FilesAtOnce), reports each step to its RunEvents, writes
// each file's log record as the file ends and ends with the after-conversion action unless it was
// stopped.
//
// Several files at once. Files start in list order, one at a time: a file's output folder is made
// when it starts, so folder names go in list order ("report/" before "report001/") as one file at a
// time would give them. Each file is converted on a thread of the run's own, its pages reported as its
// own; files end in any order and each row shows its end at once. The log records are written whole,
// in list order: a record that ends before an earlier one waits for it.
//
// Threads. start, requestStop, requestStopNow and waitForIdle are called on the interface thread. The
// run's threads own its request and work only on it; they tell of its course through the events and
// never wait for the thread that hears them. The interface thread's view of the run is what the events
// say; isRunning says whether the run is still at work (it may still be performing the
// after-conversion action after runEnded).
//
// Lifetime. The object and the events must outlive the run; the destructor requests a stop and
// waits for the files in flight.
class ConversionRun {
  public:
    // Each file is converted through `invoker` (in the program: a worker process per file), which must
    // outlive the run, with `filesAtOnce` files in flight at most (0: FilesAtOnce of the request's
    // resolution).
    explicit ConversionRun(ConverterInvoker& invoker, int filesAtOnce = 0)
        : invoker_(invoker), filesAtOnce_(filesAtOnce) {}
    ~ConversionRun();
    ConversionRun(const ConversionRun&) = delete;
    ConversionRun& operator=(const ConversionRun&) = delete;

    // Starts a run of `request` on a thread of its own, reporting to `events`, and returns at once.
    // The threads of an earlier run, which has reported runEnded, are waited for first.
    void start(RunRequest request, RunEvents& events);

    // Stop: no file starts after those being converted, which finish.
    void requestStop() { stopRequested_ = true; }
    // Stop Now: no file starts, and the files being converted are ended at once; each says it was
    // stopped (RunText::kStatusStopped), and its output folder, which this run made, is removed. Also
    // safe when no run is going on.
    void requestStopNow();

    // From start until the run's threads have ended.
    bool isRunning() const { return running_.load(); }
    bool isStopRequested() const { return stopRequested_.load(); }
    bool isStopNowRequested() const { return stopNowRequested_.load(); }

    // Waits until the threads of the current run, if any, have ended.
    void waitForIdle();

    // How many files a run converts at once, the program's choice: the environment variable
    // LUMARCH_FILES_AT_ONCE when it holds a number from 1 to 64; otherwise one per processor core this
    // process may run on (a one- to three-page file keeps only about one core busy, and a large file
    // alone still has its page threads on every core), kept within the memory: each file in flight may
    // take MemoryPerFile(dpi), and together they stay under half the machine's memory. At least 1.
    static int FilesAtOnce(int dpi);
    // What one conversion at `dpi` may take at most: its page pipeline's limits (128 MB of pages
    // between drawing and writing and 128 MB of the drawing threads' bitmaps), the first drawing
    // thread's bitmap and a page waiting to be written of a Letter page at `dpi` (up to the page image
    // limit of 64 million pixels), and 64 MB for the engine and the document.
    static std::int64_t MemoryPerFile(int dpi);

    // The output folder name of a PDF named `name` after `taken` earlier ones of that name exist: the
    // name itself for 0, then name001, name002, ... (at least three digits, no upper bound).
    static std::string OutputFolderName(const std::string& name, unsigned long long taken);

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

    // The local time the run stamps its log with and by which it names the day's log file; the clock
    // by default. For tests; set it before start.
    void setLocalClock(std::function<std::tm()> clock) { clock_ = std::move(clock); }

  private:
    struct Batch;
    struct Prepared;

    // The run's body: the time line; in destination mode the destination (with "/" appended when
    // missing) becomes the target folder and is created with all its parents and tried with a probe
    // file (FolderWriteProblem) — when that fails, the run ends there, before any row, with
    // destinationNotWritten and a refused summary, no log and no action; then the files are converted
    // (ConvertFiles) on up to the chosen number of threads. Then the rest of the log is written (a log
    // folder that cannot be written is told, logNotWritten) and the end reported; unless stopped, the
    // after-conversion action follows with the target folder (in same-folder mode the folder of the
    // first row's path).
    void ConvertAll(RunRequest& request, RunEvents& events);

    // One of the run's threads: takes the next row in list order (rowReached for every row, skipped
    // ones of a continued run too), starts it (fileStarted, Prepare), converts it without the lock
    // (ConvertPrepared), then ends it (fileFinished, its log record) — until no row is left or a stop
    // was requested; then waits until no file is in flight any more (a worker process ends with the
    // thread that started it, and the worker another thread's file uses may be one of this thread's).
    void ConvertFiles(Batch& batch);

    // The start of row `row`, under the run's lock: its Input line; a PDF that no longer exists
    // (kStatePdfNotFound), and in same-folder mode a source folder that cannot be written, or an
    // output folder that cannot be made (kStateFolderNotWritten), end the file here without the
    // converter. Otherwise its fresh output folder, made and opened (MakeFreshFolder), beside the
    // source or under the target folder, named like the PDF without its extension, and its Output line.
    Prepared Prepare(Batch& batch, int row);

    // Converts a prepared file through the invoker and writes its index.html (opening
    // FirstPageOfRange) into its open folder whatever the converter's result; a file stopped by Stop
    // Now gets no index.html, and its folder is removed. Then its State line. A file the converter
    // converted without a page, because the chosen range holds none of its pages, fails
    // (kRunNoPageInRange) with a State line that says so; a file it could not open keeps the State text
    // of its result, and its row says why when the converter told (OpenFailure).
    void ConvertPrepared(Batch& batch, Prepared& file);

    // Appends the complete records from the first unwritten one on to the log, in list order, each to
    // the file of the day it is written on; the first record a day's file gets from this run comes after
    // the run's time line. Under the run's lock.
    static void WriteFinishedRecords(Batch& batch, const std::function<std::tm()>& clock);

    ConverterInvoker& invoker_;
    const int filesAtOnce_;
    std::function<std::tm()> clock_;
    std::thread worker_;
    std::unique_ptr<StopSignal> stopNow_; // the current run's; made before its thread starts
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> stopNowRequested_{false};
};
