#pragma once

#include <chrono>
#include <optional>
#include <string>

// What a conversion run tells about its course besides the list's Status cells: how many files it
// converts, which one it is at, how many pages that one has, each finished page, and the outcome.
// The run calls a listener from its worker thread, in this order: runStarted; for each file
// fileStarted, pagesPlanned (when the converter reports it), pageFinished per page, fileFinished; then
// logNotWritten when the log could not be written, and runEnded. An implementation that shows it
// carries each call to its own thread.
class RunListener {
  public:
    virtual ~RunListener() = default;
    // The run converts `files` files (those a continued run skips are not counted).
    virtual void runStarted(int files) = 0;
    // File `file` (0-based among those converted) starts; `path` is the PDF.
    virtual void fileStarted(int file, const std::string& path) = 0;
    // The current file has `pageCount` pages, of which `pages` are converted.
    virtual void pagesPlanned(int pageCount, int pages) = 0;
    // One more page of the current file is done.
    virtual void pageFinished() = 0;
    // The current file is done; `succeeded` when its Status reads "Succeed".
    virtual void fileFinished(bool succeeded) = 0;
    // The run has ended, after the last file or a stop; `succeeded` and `failed` count its files.
    virtual void runEnded(int succeeded, int failed, bool stopped) = 0;
    // Logging is on but the run's log could not be written to `folder`, for `reason` (the system's
    // words, see LogFolderProblem). Heard once, after the last file and before runEnded.
    virtual void logNotWritten(const std::string& folder, const std::string& reason) {
        static_cast<void>(folder);
        static_cast<void>(reason);
    }
};

// The figures of a run's progress, worked out from what the run tells: the file and page being
// converted, the part of the whole run done and an estimate of the time left. Plain data; whoever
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
