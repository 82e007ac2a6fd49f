#include "JobList.h"

#include "SettingKeys.h"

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

const char* const kProductName = "Lumarch";
const char* const kFileFilter = "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*||";
const char* const kAskRemove = "Are you sure to delete selected item(s)?";
const char* const kAskClear = "Are you sure to clear all items?";
const char* const kNewStatus = "-";

bool hasPdfExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return false;
    static const char kPdf[] = ".pdf";
    if (path.size() - dot != sizeof kPdf - 1) return false;
    for (std::size_t i = 0; i < sizeof kPdf - 1; ++i) {
        char c = path[dot + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kPdf[i]) return false;
    }
    return true;
}

// Opening does not block on a named pipe, and a folder (which Linux lets one open) is refused.
bool opensAsRegularFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
}

std::string withTrailingSlash(std::string folder) {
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
        const bool isFolder = it->is_directory(typeError);
        if (isFolder == folders) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

using FolderId = std::pair<dev_t, ino_t>;

void walkFolderTree(JobList& list, const std::string& folder, std::set<FolderId>& walked) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && !walked.insert({info.st_dev, info.st_ino}).second) return;
    list.AddFolderFiles(folder);
    const std::string parent = withTrailingSlash(folder);
    for (const std::string& name : folderEntries(parent, true))
        walkFolderTree(list, parent + name, walked);
}

} // namespace

bool JobList::AddPdfFile(const std::string& path) {
    if (!hasPdfExtension(path) || !opensAsRegularFile(path)) return false;

    JobEntry job;
    job.path = path;
    job.sizeText = std::to_string(FileSizeKb(path)) + " KB";
    jobs.push_back(job);

    const int row = view_.rowCount();
    view_.insertRow(row, {job.path, job.sizeText, kNewStatus});
    SelectSingleRow(row);
    return true;
}

std::int64_t JobList::FileSizeKb(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || info.st_size < 0) return 0;
    const std::int64_t kb = (static_cast<std::int64_t>(info.st_size) + 512) / 1024;
    return kb < 1 ? 1 : kb;
}

void JobList::AddFiles() {
    const std::string initialFolder = ReadKeyText(SettingKeys::OpenFile);
    std::vector<std::string> chosen;
    if (view_.chooseFilesToOpen(kProductName, kFileFilter, initialFolder, chosen) && !chosen.empty()) {
        view_.setPageEnabled(false);
        for (const std::string& path : chosen) {
            AddPdfFile(path);
            view_.pumpEvents();
        }
        const std::string& last = chosen.back();
        const std::size_t slash = last.rfind('/');
        if (slash != std::string::npos) WriteKeyText(SettingKeys::OpenFile, last.substr(0, slash + 1));
        view_.setPageEnabled(true);
    }
    AfterAdding();
}

void JobList::AddFolder(const std::string& folder, bool includeSubfolders) {
    view_.setPageEnabled(false);
    if (!folder.empty()) {
        if (includeSubfolders)
            AddFolderTree(folder);
        else
            AddFolderFiles(folder);
    }
    view_.setPageEnabled(true);
}

void JobList::AddFolderFiles(const std::string& folder) {
    const std::string parent = withTrailingSlash(folder);
    for (const std::string& name : folderEntries(parent, false)) {
        AddPdfFile(parent + name);
        view_.pumpEvents();
    }
}

void JobList::AddFolderTree(const std::string& folder) {
    std::set<FolderId> walked;
    walkFolderTree(*this, folder, walked);
}

void JobList::AddDroppedFiles(const std::vector<std::string>& paths, bool runInProgress) {
    if (runInProgress || paths.empty()) return;
    view_.setPageEnabled(false);
    for (const std::string& path : paths) {
        std::error_code error;
        if (fs::exists(path, error) && !fs::is_directory(path, error)) AddPdfFile(path);
    }
    view_.setPageEnabled(true);
    AfterAdding();
}

void JobList::AfterAdding() {
    const int count = view_.rowCount();
    if (count > 0) {
        view_.setControlEnabled(PageControl::Convert, true);
        UpdateEditButtons(count);
    }
    RefreshCountHeader();
}

void JobList::RemoveSelected() {
    const std::vector<int> selected = selectedRows();
    if (!selected.empty()) {
        if (selected.size() >= 2 && view_.messageBox(kAskRemove, kProductName, MessageIcon::Warning,
                                                     MessageButtons::OkCancel) != MessageResult::Ok) {
            RefreshCountHeader();
            return;
        }
        for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
            view_.deleteRow(*it);
            if (static_cast<std::size_t>(*it) < jobs.size()) jobs.erase(jobs.begin() + *it);
        }
        if (view_.rowCount() > 0) {
            const int first = selected.front();
            SelectSingleRow(first == 0 ? 0 : first - 1);
            setEditButtonsEnabled(true);
        } else {
            view_.setControlEnabled(PageControl::Convert, false);
            setEditButtonsEnabled(false);
        }
        view_.focusList();
    }
    RefreshCountHeader();
}

void JobList::ClearAll() {
    if (view_.rowCount() > 0 && view_.messageBox(kAskClear, kProductName, MessageIcon::Warning,
                                                 MessageButtons::OkCancel) == MessageResult::Ok) {
        jobs.clear();
        view_.deleteAllRows();
        view_.setControlEnabled(PageControl::Convert, false);
        setEditButtonsEnabled(false);
        view_.focusList();
    }
    RefreshCountHeader();
}

void JobList::MoveUp() {
    const std::vector<int> selected = selectedRows();
    if (selected.empty()) return;
    if (selected.front() == 0) {
        view_.focusList();
        return;
    }
    std::vector<int> moved;
    for (const int row : selected) {
        moveRow(row, row - 1);
        moved.push_back(row - 1);
    }
    view_.clearSelection();
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        view_.setRowSelected(*it, true);
        view_.setRowFocused(*it, true);
        view_.ensureVisible(*it);
    }
    view_.focusList();
}

void JobList::MoveDown() {
    const std::vector<int> selected = selectedRows();
    if (selected.empty()) return;
    if (selected.back() == view_.rowCount() - 1) {
        view_.focusList();
        return;
    }
    std::vector<int> moved;
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        moveRow(*it, *it + 1);
        moved.push_back(*it + 1);
    }
    view_.clearSelection();
    for (const int row : moved) {
        view_.setRowSelected(row, true);
        view_.setRowFocused(row, true);
        view_.ensureVisible(row);
    }
    view_.focusList();
}

void JobList::SelectAll() {
    const int count = view_.rowCount();
    for (int row = 0; row < count; ++row)
        view_.setRowSelected(row, true);
    setEditButtonsEnabled(count > 0);
    view_.focusList();
}

void JobList::UpdateEditButtons(int count) {
    setEditButtonsEnabled(count > 0);
    view_.focusList();
}

void JobList::SelectSingleRow(int row) {
    view_.focusList();
    view_.clearSelection();
    view_.setRowSelected(row, true);
    view_.setRowFocused(row, true);
    view_.ensureVisible(row);
}

void JobList::RefreshCountHeader() {
    view_.setPathHeader("PDF Files (" + std::to_string(view_.rowCount()) + ")");
}

void JobList::moveRow(int from, int to) {
    RowCells cells;
    for (int column = 0; column < JobColumn::Count; ++column)
        cells[column] = view_.cellText(from, column);
    view_.deleteRow(from);
    view_.insertRow(to, cells);
    if (static_cast<std::size_t>(std::max(from, to)) < jobs.size()) {
        JobEntry job = std::move(jobs[from]);
        jobs.erase(jobs.begin() + from);
        jobs.insert(jobs.begin() + to, std::move(job));
    }
}

void JobList::setEditButtonsEnabled(bool enabled) {
    view_.setControlEnabled(PageControl::Remove, enabled);
    view_.setControlEnabled(PageControl::Up, enabled);
    view_.setControlEnabled(PageControl::Down, enabled);
}

std::vector<int> JobList::selectedRows() const {
    std::vector<int> rows;
    const int count = view_.rowCount();
    for (int row = 0; row < count; ++row)
        if (view_.isRowSelected(row)) rows.push_back(row);
    return rows;
}
