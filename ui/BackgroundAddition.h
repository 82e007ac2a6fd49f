#pragma once

#include "JobList.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <string>

// Adds the PDFs of a folder to the job list while the interface goes on: the folder is searched on a
// thread of its own (JobList::FindPdfs), and what is found reaches the list on the interface thread
// in batches, in the order it was found. Meanwhile the list is busy, so the page takes no other
// addition or edit; cancelling ends the addition at once and keeps the rows added so far.
class BackgroundAddition final : public QObject {
    Q_OBJECT
  public:
    // Adds to `list`, which must outlive this.
    BackgroundAddition(JobList& list, QObject* parent);
    // Cancels a search still under way; the rows it found stay.
    ~BackgroundAddition() override;

    // Starts adding the PDFs of `folder`, with those of all folders below it when `includeSubfolders`
    // is set (JobList::AddFolder's order). Does nothing while an addition is under way.
    void addFolder(const std::string& folder, bool includeSubfolders);
    void cancel();
    bool isRunning() const { return running_; }
    // How many PDFs the addition under way (or the last one) has added.
    int added() const { return added_; }

    // Called on a search's thread after each batch it hands to the interface thread; nullptr (the
    // default) calls nothing. Tests hold a search back with it.
    using BatchSentHook = void (*)();
    static void setBatchSentHook(BatchSentHook hook);

  signals:
    // More PDFs were added; `added` in all so far.
    void progressed(int added);
    // The addition has ended, the list no longer busy: all was added, or it was cancelled.
    void finished(bool cancelled);

  private:
    // A batch found by the search whose cancel flag is `cancelled`; `last` ends that search.
    void receive(std::vector<FoundPdf> batch, bool last, const std::shared_ptr<std::atomic<bool>>& cancelled);
    void finish(bool cancelled);

    JobList& list_;
    bool running_ = false;
    int added_ = 0;
    std::shared_ptr<std::atomic<bool>> cancelled_; // of the search under way
};
