#include "RunProgress.h"

#include <algorithm>

void RunProgress::start(int files, Clock::time_point now) {
    *this = RunProgress();
    files_ = std::max(files, 0);
    started_ = now;
}

void RunProgress::startFile(int file) {
    file_ = file;
    pages_ = 0;
    pagesDone_ = 0;
}

void RunProgress::planPages(int /*pageCount*/, int pages) {
    pages_ = std::max(pages, 0);
    pagesDone_ = 0;
}

void RunProgress::finishPage() {
    ++pagesDone_;
}

void RunProgress::finishFile() {
    filesDone_ = std::min(filesDone_ + 1, files_);
    pagesDone_ = pages_;
}

int RunProgress::pageNumber() const {
    if (pages_ == 0) return 0;
    return std::min(pagesDone_ + 1, pages_);
}

double RunProgress::fraction() const {
    if (files_ == 0) return 0.0;
    double current = 0.0;
    // The current file counts by its pages until it is done; finishFile has counted it already then.
    if (file_ >= filesDone_ && pages_ > 0) current = std::min(1.0, static_cast<double>(pagesDone_) / pages_);
    return std::min(1.0, (filesDone_ + current) / files_);
}

std::optional<std::chrono::seconds> RunProgress::timeLeft(Clock::time_point now) const {
    const double done = fraction();
    const Clock::duration elapsed = now - started_;
    if (done <= 0.0 || elapsed < kMinimumElapsed) return std::nullopt;
    const double seconds = std::chrono::duration<double>(elapsed).count() * (1.0 - done) / done;
    return std::chrono::seconds(static_cast<long long>(seconds + 0.5));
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
    const long long minutes = (seconds + 59) / 60;
    if (minutes < 60) return "About " + std::to_string(minutes) + " min left";
    return "About " + std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min left";
}
