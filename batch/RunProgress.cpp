/*
 * Turns the events of a conversion run into a fraction done, an estimate of the time left and the
 * short texts that show them. Progress is weighed in pages: a planned file counts its planned
 * pages, the others a guess. start comes first, as it sizes the list that later calls index by
 * file; then files are started, planned, advanced page by page and finished. sample works out the
 * time left from the pages done, and timeLeft counts it down between samples.
 */
#include "RunProgress.h"

#include <algorithm>

void RunProgress::start(std::vector<std::int64_t> fileBytes, Clock::time_point now) {
    *this = RunProgress();
    files_.resize(fileBytes.size());
    for (std::size_t i = 0; i < fileBytes.size(); ++i)
        files_[i].bytes = std::max<std::int64_t>(fileBytes[i], 0);
    started_ = now;
}

void RunProgress::startFile(int file) {
    if (file < 0 || file >= fileCount()) return;
    files_[static_cast<std::size_t>(file)].started = true;
    current_ = file;
}

void RunProgress::planPages(int pageCount, int pages) {
    planPages(current_, pageCount, pages);
}

void RunProgress::planPages(int fileNumber, int pageCount, int pages) {
    if (fileNumber < 0 || fileNumber >= fileCount()) return;
    File& file = files_[static_cast<std::size_t>(fileNumber)];
    file.pageCount = std::max(pageCount, 0);
    file.pages = std::max(pages, 0);
    file.pagesDone = 0;
    changed_ = true;
}

void RunProgress::finishPage() {
    finishPage(current_);
}

void RunProgress::finishPage(int fileNumber) {
    if (fileNumber < 0 || fileNumber >= fileCount()) return;
    File& file = files_[static_cast<std::size_t>(fileNumber)];
    // A page reported before the plan is not counted, and the cap keeps extra ones from passing
    // it.
    if (file.pages >= 0) file.pagesDone = std::min(file.pagesDone + 1, file.pages);
    changed_ = true;
}

void RunProgress::finishFile() {
    finishFile(current_);
}

void RunProgress::finishFile(int fileNumber) {
    if (fileNumber < 0 || fileNumber >= fileCount()) return;
    File& file = files_[static_cast<std::size_t>(fileNumber)];
    file.finished = true;
    if (file.pages < 0) file.pages = 1; // it never opened: one step of the run all the same
    // A file that broke off after 4 of 10 pages counts as 10, so the run can still reach its end.
    // pageCount is left alone, which keeps a file that never opened out of the rates in
    // pagesInAll.
    file.pagesDone = file.pages;
    changed_ = true;
    // The file shown ended while others go on: the latest of them is shown instead.
    if (fileNumber != current_) return;
    // With no other file running, current_ stays on the one just ended.
    for (int other = fileCount() - 1; other >= 0; --other) {
        const File& candidate = files_[static_cast<std::size_t>(other)];
        if (candidate.started && !candidate.finished) {
            current_ = other;
            return;
        }
    }
}

int RunProgress::pageTotal() const {
    if (current_ < 0 || current_ >= fileCount()) return 0;
    const File& file = files_[static_cast<std::size_t>(current_)];
    return file.pageCount < 0 ? 0 : file.pages;
}

// The page in work, not the pages done: after 3 of 10 it is 4, and after the last it stays 10.
int RunProgress::pageNumber() const {
    if (pageTotal() == 0) return 0;
    const File& file = files_[static_cast<std::size_t>(current_)];
    return std::min(file.pagesDone + 1, file.pages);
}

double RunProgress::pagesInAll() const {
    // Pages per byte of the files opened so far, and the average of their pages. A file that failed
    // to open tells nothing of either.
    std::int64_t openedBytes = 0;
    double openedPages = 0.0;
    int known = 0;
    double knownPages = 0.0;
    for (const File& file : files_) {
        if (file.pageCount < 0) continue;
        ++known;
        knownPages += file.pages;
        if (file.bytes > 0) {
            openedBytes += file.bytes;
            openedPages += file.pages;
        }
    }
    const double perByte = openedBytes > 0 ? openedPages / static_cast<double>(openedBytes) : 0.0;
    const double average = known > 0 ? knownPages / known : 1.0;

    // If the opened files gave 10 pages in 1000 bytes, an unopened one of 500 bytes adds 5, and
    // one of 20 bytes adds 1 rather than 0.2. Before any file is opened, each adds 1.
    double pages = 0.0;
    for (const File& file : files_) {
        if (file.pages >= 0)
            pages += file.pages;
        else if (openedBytes > 0) // an empty file, or one gone, still takes a step
            pages += std::max(1.0, static_cast<double>(file.bytes) * perByte);
        else
            pages += std::max(1.0, average);
    }
    return pages;
}

double RunProgress::pagesDone() const {
    double pages = 0.0;
    for (const File& file : files_)
        pages += file.pagesDone;
    return pages;
}

// The total moves as files open, so the fraction can fall as well as rise.
double RunProgress::fraction() const {
    const double all = pagesInAll();
    if (all > 0.0) return std::min(1.0, pagesDone() / all);
    // Only files of no pages at all (empty ranges): they count by files.
    if (files_.empty()) return 0.0;
    const auto finished =
        std::count_if(files_.begin(), files_.end(), [](const File& file) { return file.finished; });
    return static_cast<double>(finished) / static_cast<double>(files_.size());
}

void RunProgress::sample(Clock::time_point now) {
    // Without an estimate it keeps trying even when no page was added, since time alone may carry
    // the run past kMinimumElapsed.
    if (!changed_ && estimate_) return;
    const double done = pagesDone();
    const Clock::duration elapsed = now - started_;
    if (done <= 0.0 || elapsed < kMinimumElapsed) return;
    const double left = std::max(0.0, pagesInAll() - done);
    // With 20 pages done in 40 s and 30 left, this gives 40 * 30 / 20 = 60 s.
    estimate_ =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(elapsed) * (left / done));
    estimatedAt_ = now;
    changed_ = false;
}

std::optional<std::chrono::seconds> RunProgress::timeLeft(Clock::time_point now) const {
    if (!estimate_) return std::nullopt;
    // An estimate of 60 s taken 10 s ago reads 50 s; one that has run out stays at zero.
    const Clock::duration left = std::max(Clock::duration::zero(), *estimate_ - (now - estimatedAt_));
    return std::chrono::round<std::chrono::seconds>(left);
}

std::string FileProgressText(const RunProgress& progress) {
    if (progress.fileNumber() < 1) return {};
    return "File " + std::to_string(progress.fileNumber()) + " of " + std::to_string(progress.fileCount());
}

std::string PageProgressText(const RunProgress& progress) {
    if (progress.pageTotal() == 0) return {};
    return "Page " + std::to_string(progress.pageNumber()) + " of " + std::to_string(progress.pageTotal());
}

std::string TimeLeftText(std::optional<std::chrono::seconds> left) {
    if (!left) return {};
    const long long seconds = left->count();
    if (seconds < 60) {
        // In steps of five seconds, so the figure does not flicker; never "0 s".
        const long long shown = std::max(5LL, (seconds + 4) / 5 * 5);
        return "About " + std::to_string(shown) + " s left";
    }
    // Rounded up, so 61 s reads 2 min, while 3541 s already makes 60 and reads 1 h 0 min.
    const long long minutes = (seconds + 59) / 60;
    if (minutes < 60) return "About " + std::to_string(minutes) + " min left";
    return "About " + std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min left";
}

std::string RunSummaryText(const RunSummary& summary) {
    if (summary.refused) return {};
    std::string text = summary.stopped ? "Stopped. " : "";
    // A full example: "Stopped. Converted 3 of 5 files; 1 failed. Output: beside each PDF".
    text +=
        "Converted " + std::to_string(summary.succeeded) + " of " + std::to_string(summary.files) + " files";
    if (summary.failed > 0) text += "; " + std::to_string(summary.failed) + " failed";
    text += ". Output: " + (summary.besideSources ? std::string("beside each PDF") : summary.targetFolder);
    return text;
}
