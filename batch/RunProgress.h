#pragma once

#include <chrono>
#include <optional>
#include <string>

// The figures of a run's progress, worked out from what the run tells (RunEvents): the file and page
// being converted, the part of the whole run done and an estimate of the time left. Plain data; whoever
// owns it calls it from one thread.
class RunProgress {
  public:
    using Clock = std::chrono::steady_clock;

    void start(int files, Clock::time_point now);
    void startFile(int file);
    void planPages(int pageCount, int pages);
    void finishPage();
    void finishFile();

    int fileCount() const { return files_; }
    // The file being converted, 1-based; 0 before the first.
    int fileNumber() const { return file_ + 1; }
    // The pages of the current file's range; 0 while unknown.
    int pageTotal() const { return pages_; }
    // The page being converted among them, 1-based (the last one once all are done); 0 while unknown.
    int pageNumber() const;
    // The part of the run done, 0 to 1: the files done and the part of the current one done.
    double fraction() const;
    // The time left, extrapolated from the time so far and the part done; none while too little is
    // done to tell (less than kMinimumElapsed gone, or nothing finished yet).
    std::optional<std::chrono::seconds> timeLeft(Clock::time_point now) const;

    static constexpr std::chrono::seconds kMinimumElapsed{3};

  private:
    int files_ = 0;
    int file_ = -1;
    int filesDone_ = 0;
    int pages_ = 0;
    int pagesDone_ = 0;
    Clock::time_point started_{};
};

// "File 2 of 5", "Page 3 of 10" (empty while the page count is unknown), and "About 40 s left",
// "About 3 min left", "About 2 h 5 min left" (empty when there is no estimate).
std::string FileProgressText(const RunProgress& progress);
std::string PageProgressText(const RunProgress& progress);
std::string TimeLeftText(std::optional<std::chrono::seconds> left);
