/*
 * Keeps the rows of a PDF batch list and tells listeners about each step of a change. Additions
 * from the dialog, a drop, a folder walk or another thread's batches pass through CheckPdf or its
 * callers, then AppendFound, which appends rows and selects the last one. The walk helpers touch
 * only the file system and hand each PDF to a callback, so one walk serves both FindPdfs and
 * AddFolder. Removing and reordering first clean the given selection with sorted, then work block
 * by block on the vector, and finally ask listeners to show the resulting selection.
 */
#include "JobList.h"

#include "SettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

bool hasPdfExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // The last dot must lie within the file name: in "/a.pdf/b" it belongs to a folder, so the
    // path is refused. A file named just ".pdf" passes.
    if (dot == std::string::npos || dot < nameStart) return false;
    static const char kPdf[] = ".pdf";
    if (path.size() - dot != sizeof kPdf - 1) return false;
    for (std::size_t i = 0; i < sizeof kPdf - 1; ++i) {
        char c = path[dot + i];
        // Only ASCII letters are folded, so the result does not depend on the locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kPdf[i]) return false;
    }
    return true;
}

// Opening does not block on a named pipe, and a folder (which Linux lets one open) is refused.
bool opensAsRegularFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // The type is read from the open descriptor, not from the path again, so it describes the very
    // file that was opened.
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
}

std::string withTrailingSlash(std::string folder) {
    // Empty text turns into "/", the root folder, which is why FindPdfs and AddFolder test for
    // empty text before they start a walk.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// Names of the entries of `folder` (ending in "/") that are folders (`folders` true) or are not, in
// byte order. Links count as what they point to. A folder that cannot be read yields what was read.
std::vector<std::string> folderEntries(const std::string& folder, bool folders) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        // The error code overload keeps a failing entry from throwing. Such an entry, like a
        // dangling link, counts as not a folder and is refused later, when CheckPdf cannot open
        // it.
        const bool isFolder = it->is_directory(typeError);
        if (isFolder == folders) names.push_back(it->path().filename().string());
    }
    // The system returns entries in no set order; sorting makes each addition of the same folder
    // give the same row order.
    std::sort(names.begin(), names.end());
    return names;
}

using FolderId = std::pair<dev_t, ino_t>;

// The PDFs lying directly in `folder`, in byte order of their names, to `found`; false once it said stop.
bool findFolderFiles(const std::string& folder, const std::function<bool(FoundPdf)>& found) {
    const std::string parent = withTrailingSlash(folder);
    for (const std::string& name : folderEntries(parent, false))
        if (std::optional<FoundPdf> pdf = JobList::CheckPdf(parent + name))
            if (!found(std::move(*pdf))) return false;
    return true;
}

// Recursive walk behind FindPdfs and AddFolderTree. False means only that `found` asked to stop,
// and each level passes it straight up; an unreadable or already walked folder returns true, so
// its siblings are still searched.
bool findFolderTree(const std::string& folder, std::set<FolderId>& walked,
                    const std::function<bool(FoundPdf)>& found) {
    struct stat info {};
    // Device and inode identify a folder whatever path led to it. The id goes in before the
    // descent, so a link inside "a" pointing back to "a" ends here, and a folder reached through
    // two links yields its files once. When stat fails nothing is recorded and the walk goes on.
    if (::stat(folder.c_str(), &info) == 0 && !walked.insert({info.st_dev, info.st_ino}).second) return true;
    if (!findFolderFiles(folder, found)) return false;
    const std::string parent = withTrailingSlash(folder);
    for (const std::string& name : folderEntries(parent, true))
        if (!findFolderTree(parent + name, walked, found)) return false;
    return true;
}

} // namespace

void JobList::addListener(JobListListener* listener) {
    // Only the pointer is kept, so a listener must be removed before it is destroyed. One added
    // twice is told twice.
    listeners_.push_back(listener);
}

void JobList::removeListener(JobListListener* listener) {
    // Drops every occurrence of the pointer; an unknown one changes nothing.
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

bool JobList::AddPdfFile(const std::string& path) {
    std::optional<FoundPdf> pdf = CheckPdf(path);
    if (!pdf) return false;
    AppendFound({std::move(*pdf)});
    return true;
}

std::optional<FoundPdf> JobList::CheckPdf(const std::string& path) {
    if (!hasPdfExtension(path) || !opensAsRegularFile(path)) return std::nullopt;
    return FoundPdf{path, FileSizeKb(path)};
}

void JobList::FindPdfs(const std::string& folder, bool includeSubfolders,
                       const std::function<bool(FoundPdf)>& found) {
    if (folder.empty()) return;
    if (!includeSubfolders) {
        findFolderFiles(folder, found);
        return;
    }
    std::set<FolderId> walked;
    findFolderTree(folder, walked, found);
}

void JobList::BeginAddition() {
    setBusy(true);
}

void JobList::AppendFound(std::vector<FoundPdf> pdfs) {
    // With no rows to add, appendJobs would announce a range whose last row lies before its first,
    // and the selection would jump for nothing.
    if (pdfs.empty()) return;
    std::vector<JobEntry> jobs;
    jobs.reserve(pdfs.size());
    for (FoundPdf& pdf : pdfs) {
        JobEntry job;
        job.path = std::move(pdf.path);
        job.sizeKb = pdf.sizeKb;
        jobs.push_back(std::move(job));
    }
    appendJobs(std::move(jobs));
    SelectSingleRow(rowCount() - 1);
}

void JobList::EndAddition() {
    // Busy ends first, so listeners hear busyChanged(false) before they are asked to take the
    // focus.
    setBusy(false);
    AfterAdding();
}

std::int64_t JobList::FileSizeKb(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || info.st_size < 0) return 0;
    // Adding half a KB before the division rounds to nearest: 1535 bytes give 2047 / 1024 = 1,
    // while 1536 give 2048 / 1024 = 2. A 100-byte file comes to 0 and is raised to 1 below, as is
    // an empty one.
    const std::int64_t kb = (static_cast<std::int64_t>(info.st_size) + 512) / 1024;
    return kb < 1 ? 1 : kb;
}

void JobList::AddFiles(const ChooseFiles& choose, const SettingsStore& settings) {
    const FileQuestion question{settings.readText(SettingKeys::OpenFile)};
    std::vector<std::string> chosen;
    if (choose(question, chosen) && !chosen.empty()) {
        setBusy(true);
        for (const std::string& path : chosen)
            AddPdfFile(path);
        const std::string& last = chosen.back();
        const std::size_t slash = last.rfind('/');
        // The slash is kept, since the dialog expects a folder ending in "/": "/docs/a.pdf" stores
        // "/docs/". A path without a slash leaves the setting as it was.
        if (slash != std::string::npos) settings.writeText(SettingKeys::OpenFile, last.substr(0, slash + 1));
        setBusy(false);
    }
    AfterAdding();
}

void JobList::AddFolder(const std::string& folder, bool includeSubfolders) {
    setBusy(true);
    if (!folder.empty()) {
        if (includeSubfolders)
            AddFolderTree(folder);
        else
            AddFolderFiles(folder);
    }
    setBusy(false);
}

void JobList::AddFolderFiles(const std::string& folder) {
    // The callback never returns false, so the walk runs to its end. Each PDF becomes a row of its
    // own at once, and the selection follows it.
    findFolderFiles(folder, [this](FoundPdf pdf) {
        AppendFound({std::move(pdf)});
        return true;
    });
}

void JobList::AddFolderTree(const std::string& folder) {
    std::set<FolderId> walked;
    findFolderTree(folder, walked, [this](FoundPdf pdf) {
        AppendFound({std::move(pdf)});
        return true;
    });
}

void JobList::AddDroppedFiles(const std::vector<std::string>& paths, bool runInProgress) {
    if (runInProgress || paths.empty()) return;
    setBusy(true);
    for (const std::string& path : paths) {
        std::error_code error;
        if (fs::exists(path, error) && !fs::is_directory(path, error)) AddPdfFile(path);
    }
    setBusy(false);
    AfterAdding();
}

void JobList::AfterAdding() {
    tellListeners([](JobListListener& listener) { listener.addingEnded(); });
    if (rowCount() > 0) tellListeners([](JobListListener& listener) { listener.focusAsked(); });
    RefreshCountHeader();
}

void JobList::RemoveSelected(const std::vector<int>& selected, const Confirm& confirm) {
    // Invalid and repeated rows are gone before counting, so the question depends on the rows that
    // would really go.
    const std::vector<int> rows = sorted(selected);
    if (!rows.empty()) {
        if (rows.size() >= 2 && !confirm(Question::RemoveSelected)) {
            RefreshCountHeader();
            return;
        }
        // From the last block to the first, so the indices still to come stay valid.
        forEachRowBlock(rows, BlockOrder::LastFirst,
                        [this](int first, int last) { removeRows(first, last); });
        if (rowCount() > 0) {
            // The row above the first removed one was not selected, so it still exists at the same
            // index. Removing 3, 4 and 7 takes out 7, then 3 to 4, and selects row 2.
            const int first = rows.front();
            SelectSingleRow(first == 0 ? 0 : first - 1);
        }
        // Also reached when the list is now empty, where SelectSingleRow has not asked for the
        // focus.
        tellListeners([](JobListListener& listener) { listener.focusAsked(); });
    }
    RefreshCountHeader();
}

void JobList::ClearAll(const Confirm& confirm) {
    if (rowCount() > 0 && confirm(Question::ClearAll)) {
        tellListeners([](JobListListener& listener) { listener.aboutToReset(); });
        jobs_.clear();
        tellListeners([](JobListListener& listener) { listener.reset(); });
        tellListeners([](JobListListener& listener) { listener.focusAsked(); });
    }
    RefreshCountHeader();
}

void JobList::MoveUp(const std::vector<int>& selected) {
    const std::vector<int> rows = sorted(selected);
    if (rows.empty()) return;
    // The rows ascend, so testing the smallest one is enough: if row 0 is selected, no block moves
    // at all. With rows 2, 3 and 5, row 1 goes to index 3 and then row 4 to index 5, leaving the
    // selection at 1, 2 and 4.
    if (rows.front() > 0) {
        // Each block of adjacent selected rows moves up as one: the row above it goes below it.
        forEachRowBlock(rows, BlockOrder::FirstFirst,
                        [this](int first, int last) { moveRow(first - 1, last); });
        RowSelection moved;
        for (const int row : rows)
            moved.rows.push_back(row - 1);
        moved.current = moved.scrollTo = moved.rows.front();
        tellListeners([&moved](JobListListener& listener) { listener.selectionAsked(moved); });
    }
    tellListeners([](JobListListener& listener) { listener.focusAsked(); });
}

void JobList::MoveDown(const std::vector<int>& selected) {
    const std::vector<int> rows = sorted(selected);
    if (rows.empty()) return;
    // Mirror of MoveUp, testing the largest row. With rows 1, 2 and 4 of six, row 5 goes to index
    // 4, then row 3 to index 1, and the selection becomes 2, 3 and 5.
    if (rows.back() < rowCount() - 1) {
        // Each block of adjacent selected rows moves down as one: the row below it goes above it.
        forEachRowBlock(rows, BlockOrder::LastFirst,
                        [this](int first, int last) { moveRow(last + 1, first); });
        RowSelection moved;
        for (const int row : rows)
            moved.rows.push_back(row + 1);
        moved.current = moved.scrollTo = moved.rows.front();
        tellListeners([&moved](JobListListener& listener) { listener.selectionAsked(moved); });
    }
    tellListeners([](JobListListener& listener) { listener.focusAsked(); });
}

void JobList::SelectAll() {
    // The current row and scroll target keep their -1, so the view stays where it is.
    RowSelection all;
    for (int row = 0; row < rowCount(); ++row)
        all.rows.push_back(row);
    tellListeners([&all](JobListListener& listener) { listener.selectionAsked(all); });
    tellListeners([](JobListListener& listener) { listener.focusAsked(); });
}

void JobList::SelectSingleRow(int row) {
    tellListeners([](JobListListener& listener) { listener.focusAsked(); });
    const RowSelection single{{row}, row, row};
    tellListeners([&single](JobListListener& listener) { listener.selectionAsked(single); });
}

void JobList::RefreshCountHeader() {
    // A stored copy, not a live count: while rows are being appended the header keeps its old
    // number until this runs.
    countShown_ = rowCount();
    tellListeners([](JobListListener& listener) { listener.countHeaderChanged(); });
}

void JobList::setStatus(int row, const std::string& status) {
    // A row outside the list throws std::out_of_range; a negative one becomes a huge index and
    // throws too.
    JobEntry& job = jobs_.at(static_cast<std::size_t>(row));
    // Unchanged text is not announced, which spares the listeners a needless update.
    if (job.status == status) return;
    job.status = status;
    tellListeners([row](JobListListener& listener) { listener.statusChanged(row); });
}

void JobList::setOutcome(int row, const std::string& outcome) {
    JobEntry& job = jobs_.at(static_cast<std::size_t>(row));
    if (job.outcome == outcome) return;
    job.outcome = outcome;
    tellListeners([row](JobListListener& listener) { listener.statusChanged(row); });
}

void JobList::setResultFolder(int row, const std::string& folder) {
    JobEntry& job = jobs_.at(static_cast<std::size_t>(row));
    if (job.resultFolder == folder) return;
    job.resultFolder = folder;
    tellListeners([row](JobListListener& listener) { listener.statusChanged(row); });
}

void JobList::setConverted(int row, bool converted) {
    // Unlike the three setters above, this tells no listener.
    jobs_.at(static_cast<std::size_t>(row)).converted = converted;
}

void JobList::appendJobs(std::vector<JobEntry> jobs) {
    const int first = rowCount();
    // Inclusive, as listeners expect: two jobs added to three rows give 3 to 4.
    const int last = first + static_cast<int>(jobs.size()) - 1;
    tellListeners([first, last](JobListListener& listener) { listener.rowsAboutToBeInserted(first, last); });
    jobs_.insert(jobs_.end(), std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
    tellListeners([](JobListListener& listener) { listener.rowsInserted(); });
}

void JobList::removeRows(int first, int last) {
    tellListeners([first, last](JobListListener& listener) { listener.rowsAboutToBeRemoved(first, last); });
    // `last` is inclusive but erase takes an end past the range, hence the + 1.
    jobs_.erase(jobs_.begin() + first, jobs_.begin() + last + 1);
    tellListeners([](JobListListener& listener) { listener.rowsRemoved(); });
}

void JobList::moveRow(int from, int to) {
    tellListeners([from, to](JobListListener& listener) { listener.rowAboutToMove(from, to); });
    const auto at = [this](int row) { return jobs_.begin() + row; };
    // Rotating by one shifts the rows between and keeps their order. In A B C D, moving 1 to 3
    // gives A C D B, and moving 3 to 1 gives A D B C.
    if (from < to)
        std::rotate(at(from), at(from) + 1, at(to) + 1);
    else
        std::rotate(at(to), at(from), at(from) + 1);
    tellListeners([](JobListListener& listener) { listener.rowMoved(); });
}

void JobList::setBusy(bool busy) {
    // Set before the listeners are told, so one that calls isBusy sees the new state.
    busy_ = busy;
    tellListeners([busy](JobListListener& listener) { listener.busyChanged(busy); });
}

std::vector<int> JobList::sorted(std::vector<int> rows) const {
    rows.erase(
        std::remove_if(rows.begin(), rows.end(), [this](int row) { return row < 0 || row >= rowCount(); }),
        rows.end());
    // Must come before unique, which drops only adjacent repeats; forEachRowBlock also relies on
    // this order. In a list of five, {4, -1, 2, 4, 9} becomes {2, 4}.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}
