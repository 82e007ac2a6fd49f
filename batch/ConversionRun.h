#pragma once

#include "ConvertOptions.h"
#include "ConverterInvoker.h"
#include "JobList.h"
#include "JobListView.h"
#include "RunProgress.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The main window's run-state notification: 1 when a run starts, 0 when it has ended. While it holds
// 1 the main window refuses to close or to switch pages.
constexpr int WM_CONVERT_STATE = 0x7EA;

// What the run needs of the application's main window. The desktop interface sends WM_CONVERT_STATE
// to its main window and returns once the window has handled it, also when called from the worker.
class MainWindow {
  public:
    virtual ~MainWindow() = default;
    // WM_CONVERT_STATE with wParam `running` (1 or 0) and lParam 0.
    virtual void sendConvertState(int running) = 0;
};

// Texts and icon resources the run shows.
namespace RunText {
inline constexpr const char* kProductName = "Lumarch";
inline constexpr const char* kEmptyList = "Can't convert, please add files first!";
inline constexpr const char* kNoDestination = "Can't convert, please choose a destination folder first!";
inline constexpr const char* kAskContinue =
    "Some files has been processed,\r\nYes = Continue convert, No = New convert";
inline constexpr const char* kConvertButton = "Convert";
inline constexpr const char* kStopButton = "Stop";
inline constexpr const char* kStatusNew = "-";
inline constexpr const char* kStatusConverting = "Converting...";
inline constexpr const char* kStatusSucceed = "Succeed";
inline constexpr const char* kStatusFailed = "Failed";
// The State text of a file the converter converted but whose index.html could not be written whole.
inline constexpr const char* kStateIndexNotWritten = "Failed: index.html could not be written.";
} // namespace RunText

// The Status cell text and the log's State text for a converter result code: 0 "Succeed"; 1, 2, 3
// and 99 their "Failed: ..." texts; the invoker's kInvokerCrashed, kInvokerTimedOut and
// kInvokerCannotStart "Failed" with "Failed: The converter stopped unexpectedly.", "Failed: The
// conversion took too long and was stopped." and "Failed: The converter program could not be
// started."; any other code "Failed" and "Failed: Other error.".
struct RunOutcome {
    const char* status;
    const char* state;
};
RunOutcome OutcomeOfResult(int result);

// The conversion run of the file list page: the page owns one and wires its Convert/Stop button to
// OnConvert. A run converts every listed PDF, top to bottom, into a fresh output folder on one worker
// thread, reports each outcome in the file's Status cell and in the log text, and ends with the
// after-conversion action unless it was stopped.
//
// Threads. OnConvert runs on the interface thread and never waits for the worker. When it starts a
// run it hands the worker a RunPlan: copies of the options, the output mode, the destination text,
// the log settings and the rows (paths and `converted` marks). The worker owns the plan and works
// only on it; it touches the list, the buttons and the main window only through `view` and
// `mainWindow`, whose implementations carry each call out synchronously on the interface thread. The
// interface thread sees the run only through isRunning and isStopRequested. The rows' `converted`
// marks go back into the job list once, at the end of the run, before the run reads as no longer
// running; until then the page leaves the job list alone (it disables everything that could change it).
//
// Lifetime. The object must outlive its worker. The destructor requests a stop and joins the worker;
// waitForIdle joins it without a stop. Neither may be called on the interface thread while a run is
// active and the view marshals to that thread (the worker would wait for the interface thread,
// which would wait for the worker); at program end no run is active, because the main window
// refuses to close during one.
class ConversionRun {
  public:
    // The program's run: each file is converted in a worker process of its own by a
    // ChildProcessConverterInvoker that finds corvaset-worker beside the executable, so an engine
    // crash or endless loop fails only that file ("Failed: The converter stopped unexpectedly." or
    // "Failed: The conversion took too long and was stopped."). The file list page uses this one;
    // its target must put corvaset-worker beside the program. All three must outlive the run.
    ConversionRun(JobList& jobList, JobListView& view, MainWindow& mainWindow);
    // A run whose converter calls go through `invoker` (tests, tools); all four must outlive the run.
    ConversionRun(JobList& jobList, JobListView& view, MainWindow& mainWindow, ConverterInvoker& invoker);
    ~ConversionRun();
    ConversionRun(const ConversionRun&) = delete;
    ConversionRun& operator=(const ConversionRun&) = delete;

    // Interface thread, between runs: the page's copies of the conversion options and of the
    // settings log and logpath, as it last loaded them. The next run takes them at its start.
    void setOptions(const ConvertOptions& options);
    void setLogSettings(int logEnabled, const std::string& logFolder);
    const ConvertOptions& options() const { return options_; }
    // Interface thread, between runs: who hears of the runs' progress (see RunListener), or nullptr.
    // It must outlive the runs it hears of.
    void setRunListener(RunListener* listener);

    // Run state, for any thread. Running from the start of a run until its worker has made its last
    // call to the view and the main window; stop requested from Stop until the run has ended.
    bool isRunning() const { return running_.load() == 1; }
    bool isStopRequested() const { return stopRequested_.load() == 1; }

    // Interface thread, the Convert/Stop button. While a run is active: requests its stop (it takes
    // effect before the next file). Otherwise: takes the output mode from the radio buttons; refuses an
    // empty list ("Can't convert, please add files first!") and, in destination mode, a destination
    // text that is empty or only blanks (kNoDestination), each with an error box; a destination that
    // begins with "~/" lies in the home folder (ExpandHomeFolder); asks kAskContinue (Yes = continue)
    // when some but not all files are processed; for a new conversion resets every Status cell to "-"
    // and every `converted` mark; turns the button into "Stop" (icon 149), disables the page's editing
    // controls, sends WM_CONVERT_STATE 1 and starts the worker with its plan. Returns at once.
    void OnConvert();

    // Waits until the worker of the current run, if any, has ended. See Lifetime above.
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
    // PDF, the folder, then "-f" from "-l" to (range 1 only), "-r" dpi, "-opw" owner and "-upw" user
    // (each only when not empty; passwords whole). 5 to 13 entries.
    static std::vector<std::string> ConverterArguments(const std::string& pdfPath,
                                                       const std::string& outputFolder,
                                                       const ConvertOptions& options);

  private:
    // What one run works on, taken by OnConvert and owned by the worker from then on.
    struct RunPlan {
        ConvertOptions options;
        int outMode = 0;         // 0 beside each source file, 1 under the destination folder
        std::string destination; // the destination edit box's text at the start
        int logEnabled = 0;      // the settings log and logpath as the page last loaded them
        std::string logFolder;
        bool continueRun = false; // skip the files already processed
        std::vector<JobEntry> rows;
        std::string targetFolder; // the destination ("/" at the end), then what "Open Output" opens
        std::string logText;      // the run's log record
    };

    // The worker's body: the time line; in destination mode the destination (with "/" appended when
    // missing) becomes the target folder and is created with all its parents; then every row, stop
    // tested before each, is selected and, unless skipped by a continued run, set to "Converting...",
    // marked converted and converted (ConvertFile). Then the log is written and emptied (a log folder
    // that cannot be written is told to the listener, logNotWritten), the marks go back to the job
    // list; unless stopped, the setting `after` is read and performed with the target folder (in
    // same-folder mode the folder of the first row's path). Finally the button becomes "Convert" (icon
    // 150), the controls are enabled, WM_CONVERT_STATE 0 is sent and the flags are cleared.
    void ConvertAll(RunPlan& plan);

    // Converts row `row` of the plan into a fresh output folder (MakeOutputFolder), beside the source
    // or under the target folder, named like the PDF without its extension; writes its index.html
    // (opening FirstPageOfRange) whatever the converter's result; sets the Status cell and appends the
    // Input, Output and State lines. True when the file succeeded: the converter gave 0 and
    // index.html was written whole. When only index.html failed (a full disk), the file fails with
    // "Failed" and RunText::kStateIndexNotWritten.
    bool ConvertFile(RunPlan& plan, int row);

    // Enables (or disables) Add, the add-folder button, Remove, Up, Down, Settings and both output
    // radio buttons, in destination mode (`outMode` 1) also the destination edit box, its "..." and
    // Open; then sends WM_CONVERT_STATE with the run state: 0 when enabling (the run has ended), 1 when
    // disabling. The Convert button is left alone.
    void EnableRunControls(bool enable, int outMode);

    void finishRun(int outMode);

    // Hands the invoker's page reports to the run's listener.
    class ProgressRelay final : public ConversionProgress {
      public:
        explicit ProgressRelay(RunListener*& listener) : listener_(listener) {}
        void pagesPlanned(int pageCount, int pages) override { listener_->pagesPlanned(pageCount, pages); }
        void pageFinished() override { listener_->pageFinished(); }

      private:
        RunListener*& listener_;
    };

    JobList& jobList_;
    JobListView& view_;
    MainWindow& mainWindow_;
    std::unique_ptr<ConverterInvoker> ownInvoker_; // the program's invoker, when the run has its own
    ConverterInvoker& invoker_;
    std::thread worker_;

    // Interface thread only.
    ConvertOptions options_;
    int logEnabled_ = 0;
    std::string logFolder_;
    RunListener* listener_ = nullptr; // read by the worker during a run
    ProgressRelay relay_{listener_};

    // 1 from the start of a run until its worker has made its last call to the view and the main
    // window; set by the interface thread, cleared by the worker.
    std::atomic<int> running_{0};
    // Set by Stop, read by the worker before each file, cleared at the end of the run.
    std::atomic<int> stopRequested_{0};
};
