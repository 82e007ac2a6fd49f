#pragma once

#include "RunEvents.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The figures of a run's progress, worked out from what the run tells (RunEvents): the file and page
// being converted, the part of the whole run done and an estimate of the time left. Plain data; whoever
// owns it calls it from one thread.
//
// The run is measured in pages, so that a long file weighs as much as its pages: a file counts with
// its range's pages once the converter has told them (planPages). A file not opened yet is estimated
// from its size, at the pages per byte of the files opened so far, and as 1 page at least (an empty
// or missing file too); while no opened file has a size, at the average of the pages known, or 1
// page. A file that ends without telling its pages (it failed to open) counts as 1 page.
class RunProgress {
  public:
    using Clock = std::chrono::steady_clock;

    // A run of the files whose sizes in bytes are `fileBytes`, in the order they are converted.
    void start(std::vector<std::int64_t> fileBytes, Clock::time_point now);
    // With several files converted at once, each is named by its place among the run's files
    // (0-based, as fileStarted tells it).
    void startFile(int file);
    void planPages(int file, int pageCount, int pages);
    void finishPage(int file);
    void finishFile(int file);
    // The same for the file started last (one file at a time).
    void planPages(int pageCount, int pages);
    void finishPage();
    void finishFile();

    int fileCount() const { return static_cast<int>(files_.size()); }
    // The file shown, 1-based: the one started last, or, once that has ended, the latest of those still
    // being converted; 0 before the first. Its pages are pageTotal and pageNumber.
    int fileNumber() const { return current_ + 1; }
    // The pages of the current file's range; 0 while unknown.
    int pageTotal() const;
    // The page being converted among them, 1-based (the last one once all are done); 0 while unknown.
    int pageNumber() const;
    // The run's pages, as far as they are known or estimated, and those done.
    double pagesInAll() const;
    double pagesDone() const;
    // The part of the run done, 0 to 1: the pages done of the pages in all.
    double fraction() const;

    // Takes a new estimate of the time left, from the rate of the pages done so far, when something
    // was done since the last one (or none was taken yet) and there is a basis for it: at least a page
    // done and kMinimumElapsed gone. Called at every report of the run and on a clock.
    void sample(Clock::time_point now);
    // The last estimate, counted down by the time gone since it was taken (never below 0); none while
    // no estimate has been taken.
    std::optional<std::chrono::seconds> timeLeft(Clock::time_point now) const;

    static constexpr std::chrono::seconds kMinimumElapsed{2};

  private:
    struct File {
        std::int64_t bytes = 0;
        int pageCount = -1; // the document's pages once told; -1 before
        int pages = -1;     // the pages of its range once told; -1 before
        int pagesDone = 0;
        bool started = false;
        bool finished = false;
    };
    std::vector<File> files_;
    int current_ = -1;
    Clock::time_point started_{};
    bool changed_ = false; // something was done since the last estimate
    std::optional<Clock::duration> estimate_;
    Clock::time_point estimatedAt_{};
};

// "File 2 of 5", "Page 3 of 10" (empty while the page count is unknown), and "About 40 s left",
// "About 3 min left", "About 2 h 5 min left" (empty when there is no estimate).
std::string FileProgressText(const RunProgress& progress);
std::string PageProgressText(const RunProgress& progress);
std::string TimeLeftText(std::optional<std::chrono::seconds> left);

// The line a run leaves where its progress showed: "Converted 2 of 3 files; 1 failed. Output: <folder>",
// without "; <k> failed" when none failed, with "Output: beside each PDF" in same-folder mode, and
// beginning with "Stopped. " after a stop. Empty for a run refused before its first file.
std::string RunSummaryText(const RunSummary& summary);
