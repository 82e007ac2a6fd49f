#pragma once

#include "JobListView.h"

#include <cstdint>
#include <string>
#include <vector>

// One file of the job list.
struct JobEntry {
    std::string path;     // the path as it was added, whole (full for files from the dialog or a drop)
    std::string sizeText; // the Size cell, "<KB> KB"
    int converted = 0;    // 1 once a run has started on the file; cleared by a new conversion
};

// The ordered list of PDF files a conversion run works through, and the rules for adding, removing,
// reordering and selecting them, including which of the page's buttons each rule enables.
//
// `jobs` and the view's rows always have the same length and row i shows jobs[i]: every operation
// that inserts, removes or moves a row does the same to the job at that index. Nothing tests for
// duplicates and nothing sorts. All operations run on the interface thread and never while a run is
// in progress (the page disables them); the run itself only reads paths, sets Status cells and the
// `converted` marks, and calls SelectSingleRow.
class JobList {
  public:
    explicit JobList(JobListView& view) : view_(view) {}
    JobList(const JobList&) = delete;
    JobList& operator=(const JobList&) = delete;

    std::vector<JobEntry> jobs;

    // Appends `path` when it opens for reading as a regular file and its name ends in ".pdf" in any
    // letter case (A.PDF yes; a.pdf.bak, a folder or a name without extension no), with status "-",
    // and makes it the only selected row. Anything else is skipped silently. Returns whether it was added.
    bool AddPdfFile(const std::string& path);

    // Size of the file in KB rounded to the nearest whole KB (halves up), at least 1 for a file that
    // exists; 0 when its size cannot be read. The whole 64-bit length counts.
    static std::int64_t FileSizeKb(const std::string& path);

    // The open-file dialog, starting in the setting OpenFile (default: the home folder with a trailing
    // "/"); adds the chosen PDFs in the dialog's order and stores the folder of the last chosen file,
    // taken or not, as OpenFile. Ends with AfterAdding, also when the dialog is cancelled.
    void AddFiles();

    // Adds the PDFs of `folder`, with those of all folders below it when `includeSubfolders` is set,
    // with the page disabled meanwhile. An empty folder text adds nothing. The caller follows it with
    // AfterAdding.
    void AddFolder(const std::string& folder, bool includeSubfolders);

    // Adds the PDFs lying directly in `folder`, in byte order of their names. Sub-folders and a folder
    // that cannot be read add nothing.
    void AddFolderFiles(const std::string& folder);

    // Depth first: the PDFs of `folder` (as AddFolderFiles), then each sub-folder's tree in byte order
    // of the names. Links to folders are followed, but no folder is walked twice, so link loops end.
    void AddFolderTree(const std::string& folder);

    // Adds the dropped files that are PDFs, in drop order; dropped folders are passed over. Does
    // nothing at all while a run is in progress or when `paths` is empty; otherwise ends with AfterAdding.
    void AddDroppedFiles(const std::vector<std::string>& paths, bool runInProgress);

    // Common tail of every add: on a non-empty list enables Convert and calls UpdateEditButtons with the
    // row count; then RefreshCountHeader.
    void AfterAdding();

    // Removes the selected rows; asks "Are you sure to delete selected item(s)?" first when two or more
    // are selected. Afterwards the row above the first removed one (or row 0) is the only selection.
    void RemoveSelected();

    // Asks "Are you sure to clear all items?" and on OK removes every row.
    void ClearAll();

    // Moves every selected row one place up (down); nothing moves when a selected row is already the
    // first (last) row. Moved rows keep their cells, their job and its `converted` mark, and stay selected.
    void MoveUp();
    void MoveDown();

    // Selects every row; Remove, Up and Down are enabled exactly when the list has rows.
    void SelectAll();

    // Enables Remove, Up and Down when `count` > 0, else disables them; focuses the list.
    void UpdateEditButtons(int count);

    // Focuses the list, makes `row` the only selected (and the focused) row and scrolls it into view.
    void SelectSingleRow(int row);

    // Sets the first column's header to "PDF Files (<row count>)".
    void RefreshCountHeader();

  private:
    void moveRow(int from, int to);
    void setEditButtonsEnabled(bool enabled);
    std::vector<int> selectedRows() const;

    JobListView& view_;
};
