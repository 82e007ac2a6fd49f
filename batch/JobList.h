#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class SettingsStore;

// One file of the job list.
struct JobEntry {
    std::string path;         // the path as it was added, whole (full for files from the dialog or a drop)
    std::int64_t sizeKb = 0;  // the file's size in KB (JobList::FileSizeKb), as the Size cell shows it
    std::string status = "-"; // the Status cell: "-" when added, then what a run says of the file
    std::string outcome;      // how the file's last conversion went, as the log's State line says it
                              // ("Succeed", "Failed: ..."); empty until a run has finished the file,
                              // and again while a run works on it or once a new conversion reset it
    std::string resultFolder; // the output folder (ending in "/") of the file's last conversion when it
                              // succeeded; empty when it failed, and from the moment a run starts on it
    bool converted = false;   // set once a run has started on the file; cleared by a new conversion
};

// A PDF the list takes, as found on any thread: its path and its size in KB (JobList::FileSizeKb).
struct FoundPdf {
    std::string path;
    std::int64_t sizeKb = 0;
};

enum class BlockOrder { FirstFirst, LastFirst };

// Calls `visit(first, last)` for each block of adjacent rows among `rows` (ascending, each once), from
// the first block to the last or the other way round.
template <class Visit> void forEachRowBlock(const std::vector<int>& rows, BlockOrder order, Visit visit) {
    std::vector<std::pair<int, int>> blocks;
    for (std::size_t begin = 0; begin < rows.size();) {
        std::size_t end = begin + 1;
        while (end < rows.size() && rows[end] == rows[end - 1] + 1)
            ++end;
        blocks.emplace_back(rows[begin], rows[end - 1]);
        begin = end;
    }
    if (order == BlockOrder::LastFirst) std::reverse(blocks.begin(), blocks.end());
    for (const auto& [first, last] : blocks)
        visit(first, last);
}

// What the job list asks of the rows a view shows selected: exactly `rows` (ascending), `current`
// as the current row (-1: leave it), and `scrollTo` scrolled into view (-1: none).
struct RowSelection {
    std::vector<int> rows;
    int current = -1;
    int scrollTo = -1;
};

// What a job list tells about its changes, on the interface thread, as they happen. A row change
// comes as a pair: "about to" before the rows change, then its end once they have. Every method does
// nothing unless overridden, so a listener hears only what it shows.
class JobListListener {
  public:
    virtual ~JobListListener() = default;

    // Rows first..last (inclusive) are inserted / removed.
    virtual void rowsAboutToBeInserted(int /*first*/, int /*last*/) {}
    virtual void rowsInserted() {}
    virtual void rowsAboutToBeRemoved(int /*first*/, int /*last*/) {}
    virtual void rowsRemoved() {}
    // Row `from` moves to index `to` (its index once moved).
    virtual void rowAboutToMove(int /*from*/, int /*to*/) {}
    virtual void rowMoved() {}
    // Every row goes at once.
    virtual void aboutToReset() {}
    virtual void reset() {}
    // Row `row`'s status text, outcome or result folder changed.
    virtual void statusChanged(int /*row*/) {}
    // The row count the list's header shows (countShown) changed.
    virtual void countHeaderChanged() {}

    // The list asks the view to show `selection` / to take the keyboard focus.
    virtual void selectionAsked(const RowSelection& /*selection*/) {}
    virtual void focusAsked() {}
    // An addition has ended (AfterAdding), whether or not it added rows.
    virtual void addingEnded() {}
    // A long addition starts (true) or has ended (false): meanwhile the page takes no input.
    virtual void busyChanged(bool /*busy*/) {}
};

// The ordered list of PDF files a conversion run works through. It owns the rows — path, size,
// status, outcome, result folder and converted mark — and the rules for adding, removing, reordering and
// selecting them; its listeners show it (which of the page's buttons may be pressed is the page's).
//
// Nothing tests for duplicates and nothing sorts. The selection lives in the view: the operations
// that work on it are handed the selected rows, and ask for the selection they leave. Questions to
// the user (before removing rows, the files to add) are answered by functions handed in. All
// operations run on the interface thread and never while a run is in progress (the page disables
// them); a run reports to the page, which sets the statuses and marks (see RunEvents).
class JobList {
  public:
    // What the list asks the user before it removes rows.
    enum class Question {
        RemoveSelected, // two or more selected rows are to go
        ClearAll,       // every row is to go
    };
    // Asks the user `question`; true when the answer is OK.
    using Confirm = std::function<bool(Question question)>;

    // The open-file dialog's question: several PDFs may be chosen, each must exist; it opens in
    // `initialFolder`, which ends in "/".
    struct FileQuestion {
        std::string initialFolder;
    };
    // Shows the open-file dialog; false when it was cancelled, else `chosen` holds the full paths of
    // the chosen files in the dialog's order.
    using ChooseFiles = std::function<bool(const FileQuestion& question, std::vector<std::string>& chosen)>;

    JobList() = default;
    JobList(const JobList&) = delete;
    JobList& operator=(const JobList&) = delete;

    void addListener(JobListListener* listener);
    void removeListener(JobListListener* listener);

    const std::vector<JobEntry>& jobs() const { return jobs_; }
    int rowCount() const { return static_cast<int>(jobs_.size()); }
    // While files or folders are being added (found on another thread and handed to the list in
    // batches, so other events are handled meanwhile): nothing else may change the list.
    bool isBusy() const { return busy_; }
    // The row count the list's header shows: as of the last RefreshCountHeader; 0 before.
    int countShown() const { return countShown_; }

    // Appends `path` when it opens for reading as a regular file and its name ends in ".pdf" in any
    // letter case (A.PDF yes; a.pdf.bak, a folder or a name without extension no), with status "-",
    // and makes it the only selected row. Anything else is skipped silently. Returns whether it was added.
    bool AddPdfFile(const std::string& path);

    // `path` with its size when the list takes it (see AddPdfFile), else nothing. Reads only the file
    // system: any thread may call it.
    static std::optional<FoundPdf> CheckPdf(const std::string& path);

    // The PDFs AddFolder(folder, includeSubfolders) adds, in its order, each handed to `found` as soon
    // as it is found; the search ends early when `found` returns false. Any thread may call it.
    static void FindPdfs(const std::string& folder, bool includeSubfolders,
                         const std::function<bool(FoundPdf)>& found);

    // A long addition whose files another thread finds (CheckPdf, FindPdfs): BeginAddition makes the
    // list busy, AppendFound adds each batch found (rows with status "-", the last of them then the only
    // selected row), EndAddition ends it with AfterAdding.
    void BeginAddition();
    void AppendFound(std::vector<FoundPdf> pdfs);
    void EndAddition();

    // Size of the file in KB rounded to the nearest whole KB (halves up), at least 1 for a file that
    // exists; 0 when its size cannot be read. The whole 64-bit length counts.
    static std::int64_t FileSizeKb(const std::string& path);

    // The open-file dialog through `choose`, starting in the setting OpenFile (default: the home folder
    // with a trailing "/"); adds the chosen PDFs in the dialog's order and stores the folder of the last
    // chosen file, taken or not, as OpenFile. Ends with AfterAdding, also when the dialog is cancelled.
    void AddFiles(const ChooseFiles& choose, const SettingsStore& settings);

    // Adds the PDFs of `folder`, with those of all folders below it when `includeSubfolders` is set,
    // as a long addition. An empty folder text adds nothing. The caller follows it with AfterAdding.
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

    // Common tail of every add: tells that the addition ended and, on a non-empty list, asks for the
    // list's focus; then RefreshCountHeader.
    // row count; then RefreshCountHeader.
    void AfterAdding();

    // Removes the rows `selected` (any order); asks Question::RemoveSelected through `confirm` first when two
    // or more are selected. Afterwards the row above the first removed one (or row 0) is the only selection.
    void RemoveSelected(const std::vector<int>& selected, const Confirm& confirm);

    // Asks Question::ClearAll through `confirm` and on OK removes every row.
    void ClearAll(const Confirm& confirm);

    // Moves every row of `selected` one place up (down); nothing moves when one of them is already the
    // first (last) row. Moved rows keep their cells and mark, and stay selected.
    void MoveUp(const std::vector<int>& selected);
    void MoveDown(const std::vector<int>& selected);

    // Selects every row and asks for the list's focus.
    void SelectAll();

    // Focuses the list, makes `row` the only selected (and the current) row and scrolls it into view.
    void SelectSingleRow(int row);

    // Makes the header show the row count now.
    void RefreshCountHeader();

    // What a run changes: a row's status text, outcome, result folder and its converted mark.
    void setStatus(int row, const std::string& status);
    void setOutcome(int row, const std::string& outcome);
    void setResultFolder(int row, const std::string& folder);
    void setConverted(int row, bool converted);

  private:
    // Calls `tell` on every listener.
    template <class Tell> void tellListeners(Tell tell) const {
        for (JobListListener* listener : listeners_)
            tell(*listener);
    }
    void appendJobs(std::vector<JobEntry> jobs);
    void removeRows(int first, int last);
    // Moves row `from` to index `to`.
    void moveRow(int from, int to);
    void setBusy(bool busy);
    // The valid rows of `rows`, ascending, each once.
    std::vector<int> sorted(std::vector<int> rows) const;

    std::vector<JobEntry> jobs_;
    std::vector<JobListListener*> listeners_;
    int countShown_ = 0;
    bool busy_ = false;
};
