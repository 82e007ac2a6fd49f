/*
 * Searches a folder on a detached thread and passes the finds to the list in batches. The thread
 * never changes the list itself: it posts batches to receive, which appends them on the interface
 * thread, and the one marked last leads to finish. Each search has its own shared cancel flag,
 * which stops the thread at its next find and makes batches still queued count for nothing.
 */
#include "BackgroundAddition.h"

#include "AsyncTask.h"

#include <chrono>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A batch goes to the interface thread when it holds this many files or is this old, whichever comes
// first, so rows appear steadily without an event per file.
constexpr std::size_t kBatchFiles = 512;
constexpr auto kBatchAge = std::chrono::milliseconds(50);

std::atomic<BackgroundAddition::BatchSentHook> g_batchSent{nullptr};

} // namespace

BackgroundAddition::BackgroundAddition(JobList& list, QObject* parent) : QObject(parent), list_(list) {}

BackgroundAddition::~BackgroundAddition() {
    if (cancelled_) *cancelled_ = true;
}

void BackgroundAddition::addFolder(const std::string& folder, bool includeSubfolders) {
    if (running_) return;
    running_ = true;
    added_ = 0;
    cancelled_ = std::make_shared<std::atomic<bool>>(false);
    list_.BeginAddition();

    const AsyncTask::UiContext context(this);
    // The thread keeps its own share of the flag, so it can still read it after this object is
    // gone.
    const std::shared_ptr<std::atomic<bool>> cancelled = cancelled_;
    auto search = [this, context, cancelled, folder, includeSubfolders] {
        std::vector<FoundPdf> batch;
        auto since = std::chrono::steady_clock::now();
        auto send = [&](bool last) {
            AsyncTask::postToUi(context, [this, batch = std::move(batch), last, cancelled]() mutable {
                receive(std::move(batch), last, cancelled);
            });
            batch.clear();
            if (const BatchSentHook sent = g_batchSent.load()) sent();
            since = std::chrono::steady_clock::now();
        };
        JobList::FindPdfs(folder, includeSubfolders, [&](FoundPdf pdf) {
            if (*cancelled) return false;
            batch.push_back(std::move(pdf));
            // For example, 600 PDFs found within 50 ms go out as 512 here and 88 with the last
            // batch.
            if (batch.size() >= kBatchFiles || std::chrono::steady_clock::now() - since >= kBatchAge)
                send(false);
            return true;
        });
        // Sent even when empty, since the last mark is what ends an uncancelled addition; without
        // it the list would stay busy.
        send(true);
    };
    try {
        std::thread(std::move(search)).detach();
    } catch (const std::system_error&) {
        finish(false); // no thread: nothing is added
    }
}

void BackgroundAddition::setBatchSentHook(BatchSentHook hook) {
    g_batchSent.store(hook);
}

void BackgroundAddition::cancel() {
    if (!running_) return;
    *cancelled_ = true;
    finish(true);
}

void BackgroundAddition::receive(std::vector<FoundPdf> batch, bool last,
                                 const std::shared_ptr<std::atomic<bool>>& cancelled) {
    if (*cancelled || cancelled != cancelled_) return; // a search that was cancelled, ended or replaced
    if (!batch.empty()) {
        added_ += static_cast<int>(batch.size());
        list_.AppendFound(std::move(batch));
        emit progressed(added_);
    }
    if (last) finish(false);
}

void BackgroundAddition::finish(bool cancelled) {
    // The flag and the list are both released before the signal, so a slot may start the next
    // addition.
    running_ = false;
    list_.EndAddition();
    emit finished(cancelled);
}
