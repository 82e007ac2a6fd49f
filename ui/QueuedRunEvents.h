#pragma once

#include "AsyncTask.h"
#include "RunEvents.h"

// A run's events handed from its worker to the interface thread: each call is posted (AsyncTask) to
// run there on `target`, in the order the run made them, and the worker goes on at once. Calls that
// arrive after `context` is gone are dropped. Made on the interface thread.
class QueuedRunEvents final : public RunEvents {
  public:
    // `target` hears the events on the interface thread; it lives as long as `context`.
    QueuedRunEvents(RunEvents& target, QObject* context) : target_(target), context_(context) {}

    void runStarted(const std::vector<std::int64_t>& fileBytes) override {
        AsyncTask::postToUi(context_, [this, fileBytes] { target_.runStarted(fileBytes); });
    }
    void rowReached(int row) override {
        AsyncTask::postToUi(context_, [this, row] { target_.rowReached(row); });
    }
    void fileStarted(int row, int file, const std::string& path) override {
        AsyncTask::postToUi(context_, [this, row, file, path] { target_.fileStarted(row, file, path); });
    }
    void pagesPlanned(int row, int pageCount, int pages) override {
        AsyncTask::postToUi(context_,
                            [this, row, pageCount, pages] { target_.pagesPlanned(row, pageCount, pages); });
    }
    void pageFinished(int row) override {
        AsyncTask::postToUi(context_, [this, row] { target_.pageFinished(row); });
    }
    void fileFinished(int row, int result, const RunOutcome& outcome) override {
        AsyncTask::postToUi(context_,
                            [this, row, result, outcome] { target_.fileFinished(row, result, outcome); });
    }
    void logNotWritten(const std::string& folder, const std::string& reason) override {
        AsyncTask::postToUi(context_, [this, folder, reason] { target_.logNotWritten(folder, reason); });
    }
    void destinationNotWritten(const std::string& folder, const std::string& reason) override {
        AsyncTask::postToUi(context_,
                            [this, folder, reason] { target_.destinationNotWritten(folder, reason); });
    }
    void runEnded(const RunSummary& summary) override {
        AsyncTask::postToUi(context_, [this, summary] { target_.runEnded(summary); });
    }

  private:
    RunEvents& target_;
    const AsyncTask::UiContext context_;
};
