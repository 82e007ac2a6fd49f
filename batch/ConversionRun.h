#pragma once

#include "ConvertOptions.h"
#include "ConverterInvoker.h"
#include "JobList.h"
#include "JobListView.h"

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
// Threads. OnConvert runs on the interface thread and never waits for the worker. The worker touches
// the list, the buttons and the main window only through `view` and `mainWindow`, whose
// implementations carry each call out synchronously on the interface thread. During a run the
// interface thread leaves the job entries, `options`, `outMode`, `targetFolder`, `logText`,
// `logEnabled` and `logFolder` alone (the page disables everything that could change them); it only
// reads `running` and sets `stopRequested`.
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

    // Run state. `running` is 1 from the start of a run until its worker has made its last call to
    // the view and the main window; `stopRequested` is set by Stop and read before each file.
    std::atomic<int> running{0};
    std::atomic<int> stopRequested{0};
    bool continueRun = false; // this run skips the files already processed
    int outMode = 0;          // 0 beside each source file, 1 under the destination folder
    std::string targetFolder; // the destination folder ("/" at the end) during the run; afterwards the
                              // folder that "Open Output" opens
    ConvertOptions options;   // as the page last loaded them
    std::string logText;      // the run's log record
    int logEnabled = 0;       // copies of the settings log and logpath, loaded by the page
    std::string logFolder;
    MainWindow& mainWindow;
    std::vector<JobEntry>& jobs; // the job list's entries, index-aligned with the rows

    // Interface thread, the Convert/Stop button. While a run is active: requests its stop (it takes
    // effect before the next file). Otherwise: takes `outMode` from the radio buttons; refuses an empty
    // list ("Can't convert, please add files first!") and, in destination mode, an empty destination
    // text (kNoDestination), each with an error box; asks kAskContinue (Yes = continue) when some but
    // not all files are processed; for a new conversion resets every Status cell to "-" and every
    // `converted` mark; turns the button into "Stop" (icon 149), disables the page's editing controls,
    // sends WM_CONVERT_STATE 1 and starts the worker. Returns at once.
    void OnConvert();

    // The worker's body: the time line; in destination mode the destination text (with "/" appended
    // when missing) becomes `targetFolder` and is created with all its parents; then every row, stop
    // tested before each, is selected and, unless skipped by a continued run, set to "Converting...",
    // marked converted and converted (ConvertFile). Then the log is written and emptied; unless
    // stopped, the setting `after` is read and performed with `targetFolder` (in same-folder mode the
    // folder of the first row's path). Finally the button becomes "Convert" (icon 150), the controls
    // are enabled, WM_CONVERT_STATE 0 is sent and the flags are cleared.
    void ConvertAll();

    // Converts job `row` into a fresh output folder (MakeOutputFolder), beside the source or under
    // `targetFolder`, named like the PDF without its extension; writes its index.html whatever the
    // converter's result; sets the Status cell and appends the Input, Output and State lines.
    void ConvertFile(int row);

    // The output folder for `base` (a path without a trailing "/"): `base` itself when nothing exists
    // under that name, otherwise the first of base001, base002, ... (at least three digits, no upper
    // bound) under which nothing exists; with "/" appended. An existing folder is never reused, and a
    // file or link of that name is passed over as well.
    static std::string MakeOutputFolder(const std::string& base);

    // Enables (or disables) Add, the add-folder button, Remove, Up, Down, Settings and both output
    // radio buttons, in destination mode also the destination edit box, its "..." and Open; then
    // sends WM_CONVERT_STATE with the run state: 0 when enabling (the run has ended), 1 when disabling.
    // The Convert button is left alone.
    void EnableRunControls(bool enable);

    // Waits until the worker of the current run, if any, has ended. See Lifetime above.
    void waitForIdle();

    // The argument vector for converting `pdfPath` into `outputFolder` with `options`: "corvaset", the
    // PDF, the folder, then "-f" from "-l" to (range 1 only), "-r" dpi, "-opw" owner and "-upw" user
    // (each only when not empty; passwords whole). 5 to 13 entries.
    static std::vector<std::string> ConverterArguments(const std::string& pdfPath,
                                                       const std::string& outputFolder,
                                                       const ConvertOptions& options);

  private:
    void finishRun();

    JobList& jobList_;
    JobListView& view_;
    std::unique_ptr<ConverterInvoker> ownInvoker_; // the program's invoker, when the run has its own
    ConverterInvoker& invoker_;
    std::thread worker_;
};
