#pragma once

#include <cstdint>
#include <string>
#include <vector>

class JobList;

// A file's outcome as the run shows it: the Status cell and the log's State text, with the output
// folder the file was converted into.
struct RunOutcome {
    const char* status;
    std::string state;
    std::string outputFolder; // ends in "/"; empty when no output folder was made for the file
    // What the row says of the file where it knows more than the log's State text (which PDF could
    // not be opened, and why); empty when the row says the State text.
    std::string reason = {};
};

// How a run ended.
struct RunSummary {
    int succeeded = 0;    // files whose Status reads "Succeed"
    int failed = 0;       // files that failed (those ended by Stop Now are neither)
    bool stopped = false; // Stop or Stop Now was pressed; no after-conversion action follows
    bool refused = false; // the destination could not be written: no file was converted, no action follows
    int files = 0;        // the files the run set out to convert (a continued run: those left)
    bool besideSources = false; // same-folder mode: each file's output lies beside its PDF
    std::string
        targetFolder; // what "Open Output" opens (ends in "/"; empty in same-folder mode with no rows)
};

// What a conversion run tells of its course, in this order: runStarted; for each row in list order,
// rowReached (also for a row a continued run skips) and, unless skipped, fileStarted; for each file
// started, pagesPlanned (when the converter says it), pageFinished per page and fileFinished; then
// logNotWritten when the log could not be written, and runEnded. With several files at once, the
// events of the files in flight interleave (a later row may start, and end, before an earlier one
// ends), each naming its row; rowReached and fileStarted still come in list order. A run whose destination
// folder cannot be written tells only destinationNotWritten and runEnded (its summary refused). `row` is the
// row of the run's request, `file` the file's place among those converted (0-based).
//
// The run calls from its worker thread and never waits for whoever hears it; an implementation that
// shows the events hands each to its own thread (the desktop program posts them to the interface
// thread, where JobListRunEvents and the page apply them).
class RunEvents {
  public:
    virtual ~RunEvents() = default;
    // Every event does nothing here: a listener overrides those it hears.

    // The run converts files of the sizes `fileBytes` (in bytes; 0 for a file that cannot be looked
    // at), in the order it converts them; those a continued run skips are not among them.
    virtual void runStarted(const std::vector<std::int64_t>& /*fileBytes*/) {}
    // The run is at `row`: it is selected alone and scrolled into view.
    virtual void rowReached(int /*row*/) {}
    // File `file`, the PDF `path` of row `row`, starts: its Status reads "Converting..." and it counts
    // as processed.
    virtual void fileStarted(int /*row*/, int /*file*/, const std::string& /*path*/) {}
    // The file of `row` has `pageCount` pages, of which `pages` are converted.
    virtual void pagesPlanned(int /*row*/, int /*pageCount*/, int /*pages*/) {}
    // One more page of the file of `row` is done.
    virtual void pageFinished(int /*row*/) {}
    // The file of `row` is done with the converter's `result` code and `outcome`, whose status says
    // whether the file succeeded ("Succeed": the converter gave 0 and its index.html was written).
    virtual void fileFinished(int /*row*/, int /*result*/, const RunOutcome& /*outcome*/) {}
    // Logging is on but the run's log could not be written to `folder`, for `reason` (the system's
    // words, see LogFolderProblem).
    virtual void logNotWritten(const std::string& /*folder*/, const std::string& /*reason*/) {}
    // The destination folder `folder` (ending in "/") cannot be made or written to, for `reason` (the
    // system's words): the run ends before its first file.
    virtual void destinationNotWritten(const std::string& /*folder*/, const std::string& /*reason*/) {}
    // The run has ended, after the last file or a stop, its log written; an after-conversion action
    // follows unless it was stopped.
    virtual void runEnded(const RunSummary& /*summary*/) {}
};

// Hands every event to each of its listeners, in the order they were added: the one place where the
// events are passed on by name, so that a listener hears only what it overrides. Listeners live at
// least as long as the fan-out and are added before the run starts.
class RunEventsFanOut final : public RunEvents {
  public:
    void add(RunEvents& listener) { listeners_.push_back(&listener); }

    void runStarted(const std::vector<std::int64_t>& fileBytes) override {
        for (RunEvents* listener : listeners_)
            listener->runStarted(fileBytes);
    }
    void rowReached(int row) override {
        for (RunEvents* listener : listeners_)
            listener->rowReached(row);
    }
    void fileStarted(int row, int file, const std::string& path) override {
        for (RunEvents* listener : listeners_)
            listener->fileStarted(row, file, path);
    }
    void pagesPlanned(int row, int pageCount, int pages) override {
        for (RunEvents* listener : listeners_)
            listener->pagesPlanned(row, pageCount, pages);
    }
    void pageFinished(int row) override {
        for (RunEvents* listener : listeners_)
            listener->pageFinished(row);
    }
    void fileFinished(int row, int result, const RunOutcome& outcome) override {
        for (RunEvents* listener : listeners_)
            listener->fileFinished(row, result, outcome);
    }
    void logNotWritten(const std::string& folder, const std::string& reason) override {
        for (RunEvents* listener : listeners_)
            listener->logNotWritten(folder, reason);
    }
    void destinationNotWritten(const std::string& folder, const std::string& reason) override {
        for (RunEvents* listener : listeners_)
            listener->destinationNotWritten(folder, reason);
    }
    void runEnded(const RunSummary& summary) override {
        for (RunEvents* listener : listeners_)
            listener->runEnded(summary);
    }

  private:
    std::vector<RunEvents*> listeners_;
};

// The run's events as they change the job list: the row reached becomes the only selected row, a
// started file reads "Converting...", is marked processed and loses its earlier outcome and result
// folder; a finished one shows its status, keeps its State text as its outcome and, when it
// succeeded, its output folder as its result folder; one ended by Stop Now is unmarked again, so that a
// continued run converts it. The
// rows are the list's as they were when the run started (the page lets nothing change them during a
// run). Interface thread.
class JobListRunEvents final : public RunEvents {
  public:
    explicit JobListRunEvents(JobList& list) : list_(list) {}

    void rowReached(int row) override;
    void fileStarted(int row, int file, const std::string& path) override;
    void fileFinished(int row, int result, const RunOutcome& outcome) override;

  private:
    JobList& list_;
};
