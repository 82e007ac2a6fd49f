#pragma once

#include "AfterActions.h"
#include "BatchTestSupport.h"
#include "ConversionRun.h"
#include "FileSystem.h"
#include "JobList.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Fakes for the conversion run's tests. The run reports from its worker thread while the test thread
// waits or requests a stop, so what the events change is guarded by one mutex.

// What a view of the job list would show of the selection: the rows asked for, and every scroll.
class SelectionRecorder final : public JobListListener {
  public:
    std::vector<int> selected;
    std::vector<int> scrolledTo;

    void selectionAsked(const RowSelection& selection) override {
        selected = selection.rows;
        if (selection.scrollTo >= 0) scrolledTo.push_back(selection.scrollTo);
    }
};

// The page's part of a run, without a window: applies the events to the job list as the page does
// (JobListRunEvents) and keeps them as lines of text ("run 3", "file 0 a.pdf", "pages 4/2", "page",
// "ok", "failed 1", "log not written to <folder>: <reason>", "destination not written <folder>:
// <reason>", "end 2/1", "end 2/1 stopped", "end 0/0 refused").
class TestRunEvents final : public RunEvents {
  public:
    explicit TestRunEvents(JobList& list) : list_(list) {}

    // Runs when the run tells its end, before the end is recorded.
    std::function<void()> whenEnded;

    void runStarted(const std::vector<std::int64_t>& fileBytes) override {
        std::lock_guard lock(mutex_);
        events_.push_back("run " + std::to_string(fileBytes.size()));
        fileBytes_.push_back(fileBytes);
    }
    void rowReached(int row) override {
        std::lock_guard lock(mutex_);
        list_.rowReached(row);
    }
    void fileStarted(int row, int file, const std::string& path) override {
        std::lock_guard lock(mutex_);
        list_.fileStarted(row, file, path);
        events_.push_back("file " + std::to_string(file) + " " + path.substr(path.rfind('/') + 1));
    }
    void pagesPlanned(int, int pageCount, int pages) override {
        add("pages " + std::to_string(pageCount) + "/" + std::to_string(pages));
    }
    void pageFinished(int) override { add("page"); }
    void fileFinished(int row, int result, const RunOutcome& outcome) override {
        std::lock_guard lock(mutex_);
        list_.fileFinished(row, result, outcome);
        events_.push_back(std::string(outcome.status) == RunText::kStatusSucceed
                              ? std::string("ok")
                              : "failed " + std::to_string(result));
    }
    void logNotWritten(const std::string& folder, const std::string& reason) override {
        add("log not written to " + folder + ": " + reason);
    }
    void destinationNotWritten(const std::string& folder, const std::string& reason) override {
        add("destination not written " + folder + ": " + reason);
    }
    void runEnded(const RunSummary& summary) override {
        if (whenEnded) whenEnded();
        std::lock_guard lock(mutex_);
        events_.push_back("end " + std::to_string(summary.succeeded) + "/" + std::to_string(summary.failed) +
                          (summary.stopped ? " stopped" : "") + (summary.refused ? " refused" : ""));
        summaries_.push_back(summary);
    }

    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<RunSummary> summaries() const {
        std::lock_guard lock(mutex_);
        return summaries_;
    }
    // The sizes each runStarted told.
    std::vector<std::vector<std::int64_t>> fileBytes() const {
        std::lock_guard lock(mutex_);
        return fileBytes_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
        summaries_.clear();
        fileBytes_.clear();
    }
    // Runs `read` while no event changes the list.
    template <class Read> auto whileHeld(Read read) const {
        std::lock_guard lock(mutex_);
        return read();
    }

  private:
    void add(const std::string& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }

    mutable std::mutex mutex_;
    JobListRunEvents list_;
    std::vector<std::string> events_;
    std::vector<RunSummary> summaries_;
    std::vector<std::vector<std::int64_t>> fileBytes_;
};

// The start's message boxes: records what was said and asked, answers the question as scripted.
class FakeDialogue final : public RunDialogue {
  public:
    std::vector<std::string> refusals;
    std::vector<std::string> questions;
    ContinueAnswer answer = ContinueAnswer::Continue;

    void refuse(const std::string& message) override { refusals.push_back(message); }
    ContinueAnswer askContinue(const std::string& question) override {
        questions.push_back(question);
        return answer;
    }
};

// Records the argument vectors and answers with scripted result codes. With hold() chosen calls wait
// inside the converter until release() (or until their stop signal is raised: they then give
// kInvokerStopped), so a test can act while files are converting. Calls may come from several threads.
class FakeInvoker : public ConverterInvoker {
  public:
    using ConverterInvoker::convert;
    // Called inside each conversion (on the run's thread) before the result is returned.
    std::function<void(const std::vector<std::string>&)> onConvert;

    int convert(const std::vector<std::string>& args, const ConversionCall& call) override {
        std::unique_lock lock(mutex_);
        const int number = static_cast<int>(calls_.size());
        calls_.push_back(args);
        hadFolder_.push_back(call.outputFolderFd >= 0);
        hints_ += 'c';
        const auto it = results_.find(args.at(1));
        int result = it == results_.end() ? 0 : it->second;
        if (held_.count(number) != 0 || heldPdfs_.count(args.at(1)) != 0) {
            ++inside_;
            changed_.notify_all();
            while (!released_) {
                if (call.stop != nullptr && call.stop->raised()) {
                    result = kInvokerStopped;
                    break;
                }
                changed_.wait_for(lock, std::chrono::milliseconds(5));
            }
            --inside_;
        }
        auto callback = onConvert;
        lock.unlock();
        if (callback && result != kInvokerStopped) callback(args);
        return result;
    }

    void expectAnother(bool another) override {
        std::lock_guard lock(mutex_);
        hints_ += another ? '+' : '-';
    }
    // The calls in order: "c" a conversion, "+" and "-" expectAnother(true) and (false).
    std::string hints() const {
        std::lock_guard lock(mutex_);
        return hints_;
    }

    void setResult(const std::string& pdfPath, int result) {
        std::lock_guard lock(mutex_);
        results_[pdfPath] = result;
    }
    // Makes call number `call` (0-based, counted over the invoker's life) wait for release(); several
    // calls may be held.
    void hold(int call) {
        std::lock_guard lock(mutex_);
        held_.insert(call);
        released_ = false;
    }
    // Makes the call for the PDF `pdfPath` wait for release(), whenever it comes: with several files at
    // once, the calls need not come in the order of the list.
    void holdPdf(const std::string& pdfPath) {
        std::lock_guard lock(mutex_);
        heldPdfs_.insert(pdfPath);
        released_ = false;
    }
    // Waits until `count` held calls are inside the converter at once.
    void waitUntilInside(int count = 1) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this, count] { return inside_ >= count; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        held_.clear();
        heldPdfs_.clear();
        changed_.notify_all();
    }
    std::vector<std::vector<std::string>> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Whether each call came with an open output folder.
    std::vector<bool> hadFolder() const {
        std::lock_guard lock(mutex_);
        return hadFolder_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, int> results_;
    std::vector<std::vector<std::string>> calls_;
    std::vector<bool> hadFolder_;
    std::string hints_;
    std::set<int> held_;
    std::set<std::string> heldPdfs_;
    int inside_ = 0;
    bool released_ = true;
};

// Records what the after-conversion actions would do.
class RecordingRunLauncher final : public SystemLauncher {
  public:
    bool start(const std::vector<std::string>& argv) override {
        std::lock_guard lock(mutex_);
        started_.push_back(argv);
        return true;
    }
    std::vector<std::vector<std::string>> started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::vector<std::string>> started_;
};

// What a run test sets up around the run: a scratch folder, a job list with a recorder of its
// selection, the page's part of the events, the start's dialogue, the launcher, and the request the
// page would fill (`request`: same-folder mode, the default options, no log, no action). The launcher
// is put back at the end.
class RunFixture : public testing::Test {
  protected:
    RunFixture() {
        SetSystemLauncher(&launcher);
        list.addListener(&selection);
    }
    ~RunFixture() override { SetSystemLauncher(nullptr); }

    // Creates `relative` (and its folders) under the scratch folder with `content` and adds it to the list.
    std::string addPdf(const std::string& relative, const std::string& content = "%PDF-1.4\n") {
        const std::string path = dir / relative;
        CreateFolderPath(path);
        writeWholeFile(path, content);
        EXPECT_TRUE(list.AddPdfFile(path)) << path;
        return path;
    }

    // Convert pressed: the start's decisions on `request`, then the run on `run`, if it starts.
    // Returns whether it started.
    bool startRun(ConversionRun& run) {
        std::optional<RunRequest> prepared = PrepareRun(request, list, dialogue);
        if (prepared) run.start(*prepared, events);
        return prepared.has_value();
    }

    // One field of every row, read while the events are held.
    template <class Field> std::vector<Field> column(Field JobEntry::*field) const {
        return events.whileHeld([this, field] {
            std::vector<Field> result;
            for (const JobEntry& job : list.jobs())
                result.push_back(job.*field);
            return result;
        });
    }
    std::vector<std::string> statuses() const { return column(&JobEntry::status); }
    std::vector<std::string> outcomes() const { return column(&JobEntry::outcome); }
    std::vector<std::string> resultFolders() const { return column(&JobEntry::resultFolder); }
    // The converted marks as 1 and 0.
    std::vector<int> convertedMarks() const {
        std::vector<int> marks;
        for (const bool converted : column(&JobEntry::converted))
            marks.push_back(converted ? 1 : 0);
        return marks;
    }
    std::vector<int> selectedRows() const {
        return events.whileHeld([this] { return selection.selected; });
    }
    std::vector<int> scrolledTo() const {
        return events.whileHeld([this] { return selection.scrolledTo; });
    }

    ScratchFolder dir;
    RecordingRunLauncher launcher;
    JobList list;
    SelectionRecorder selection;
    TestRunEvents events{list};
    FakeDialogue dialogue;
    RunRequest request;
};
