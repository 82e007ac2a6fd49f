/*
 * Drives the PDF list's rules without a window. Tests call JobList directly, and FakeView,
 * registered as its listener, builds a second copy of the rows from the notifications alone. The
 * JobListTest fixture ties the two together: select() sets the view's selection, the test hands
 * that selection to the list, and the list answers with notifications that update the view. Most
 * tests end in names(), which compares both copies before returning the file names. AddFilesTest
 * adds a settings file and a home folder of its own for the file dialog tests.
 */
#include "JobList.h"
#include "BatchTestSupport.h"
#include "ListButtons.h"
#include "Settings.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdlib.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The page as the rules see it: a view of the rows kept from what the list tells (so a wrong
// notification shows as rows that differ from the list's), the selection asked for, the header, the
// buttons, and scripted answers for the open-file dialog and the questions.
class FakeView : public JobListListener {
  public:
    struct DialogCall {
        std::string initialFolder;
    };

    // The list is told of the view in the body, when rows, pending_ and buttons are all built, so
    // no notification can reach a half-built view.
    explicit FakeView(JobList& list) : list_(list), buttons(list) { list.addListener(this); }

    std::vector<JobEntry> rows; // as the notifications built them
    // Serves both ways: the list's requests overwrite it, and tests pass it back as the selection
    // to move or remove.
    std::vector<int> selected;
    // Stays -1 until a selection request names a current row.
    int current = -1;
    // Keeps every scroll request in order, so a test can tell one scroll from several.
    std::vector<int> scrolledTo;
    std::string header;
    bool busy = false;
    // Sticky: one insertion outside a busy period sets it until forget(). Additions of many files
    // must keep it false.
    bool insertedWhileNotBusy = false;
    int focusCalls = 0;

    bool dialogAccepts = true;
    std::vector<std::string> dialogChoice;
    std::vector<DialogCall> dialogCalls;

    bool confirmAnswer = true;
    // Every question asked, in order, so a test can also prove that none was asked.
    std::vector<JobList::Question> questions;

    // Forgets what was seen, as a new page would.
    void forget() {
        // The rows are left alone on purpose: they may change only through notifications, or a
        // missing one would go unnoticed.
        selected.clear();
        current = -1;
        scrolledTo.clear();
        header.clear();
        focusCalls = 0;
        insertedWhileNotBusy = false;
        questions.clear();
    }

    // The returned function holds a pointer to this view and reads the scripted answer when it is
    // called, so a test may change the answer between calls. On cancel `chosen` is left untouched.
    JobList::ChooseFiles chooser() {
        return [this](const JobList::FileQuestion& question, std::vector<std::string>& chosen) {
            dialogCalls.push_back({question.initialFolder});
            if (dialogAccepts) chosen = dialogChoice;
            return dialogAccepts;
        };
    }
    JobList::Confirm confirmer() {
        return [this](JobList::Question question) {
            questions.push_back(question);
            return confirmAnswer;
        };
    }

    // Whether Convert and Remove, Up and Down are each in the state given.
    bool listButtons(bool convert, bool edit) const {
        return buttons.convertEnabled() == convert && buttons.editEnabled() == edit;
    }

    // Only the range, both ends included, can be noted here, as the list does not hold the new
    // rows yet. rowsInserted() fetches them.
    void rowsAboutToBeInserted(int first, int last) override { pending_ = {first, last}; }
    void rowsInserted() override {
        insertedWhileNotBusy = insertedWhileNotBusy || !busy;
        // Going upwards puts each row at its final index: for the range 2 to 3, row 2 goes in
        // first and row 3 right behind it. A range beyond the list's end throws in at().
        for (int row = pending_.first; row <= pending_.second; ++row)
            rows.insert(rows.begin() + row, list_.jobs().at(static_cast<std::size_t>(row)));
    }
    // Runs before the list drops the rows, which is enough because only the indexes are needed.
    // `last` is included, hence the + 1 for erase.
    void rowsAboutToBeRemoved(int first, int last) override {
        rows.erase(rows.begin() + first, rows.begin() + last + 1);
        std::vector<int> kept;
        // Selected rows inside the range are dropped and those below it shift up. Removing 1 to 2
        // from the selection {0, 2, 4} leaves {0, 2}, as 4 becomes 4 - 2.
        for (int row : selected)
            if (row < first || row > last) kept.push_back(row > last ? row - (last - first + 1) : row);
        selected = kept;
    }
    // Shares pending_ with insertions, so each announcement must be followed by its own completion
    // before the next one.
    void rowAboutToMove(int from, int to) override { pending_ = {from, to}; }
    void rowMoved() override {
        // Moves the view's own copy instead of reading the list again, so a cell that the list
        // lost during the move shows as a difference. `to` is the index after the row was taken
        // out: moving 1 to 2 in {a, b, c} gives {a, c, b}.
        JobEntry moved = rows.at(static_cast<std::size_t>(pending_.first));
        rows.erase(rows.begin() + pending_.first);
        rows.insert(rows.begin() + pending_.second, moved);
    }
    // A reset is taken to mean an emptied list: nothing is read back from it.
    void reset() override {
        rows.clear();
        selected.clear();
    }
    // One notification covers status, outcome and result folder. The converted mark is not copied,
    // so tests read that from the list itself.
    void statusChanged(int row) override {
        const JobEntry& job = list_.jobs()[row];
        JobEntry& shown = rows.at(static_cast<std::size_t>(row));
        shown.status = job.status;
        shown.outcome = job.outcome;
        shown.resultFolder = job.resultFolder;
    }
    // Uses the list's own count, not rows.size(), and is set only when told; an empty header
    // therefore proves that no refresh happened.
    void countHeaderChanged() override { header = "PDF Files (" + std::to_string(list_.countShown()) + ")"; }
    // The selected rows are always replaced, while a negative current or scrollTo means no request
    // and keeps what was recorded.
    void selectionAsked(const RowSelection& selection) override {
        selected = selection.rows;
        if (selection.current >= 0) current = selection.current;
        if (selection.scrollTo >= 0) scrolledTo.push_back(selection.scrollTo);
    }
    void focusAsked() override { ++focusCalls; }
    void busyChanged(bool isBusy) override { busy = isBusy; }

  private:
    JobList& list_;

  public:
    // The page's rules for its buttons, following the same list (told before this view).
    ListButtons buttons;

  private:
    // First and last row of an insertion, or source and target of a move. It has meaning only
    // between the announcement and its completion.
    std::pair<int, int> pending_{-1, -1};
};

class JobListTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no test creates files without a
    // scratch folder.
    void SetUp() override { ASSERT_FALSE(dir.path().empty()); }

    // Adds the files f0.pdf ... f<n-1>.pdf; returns their paths.
    std::vector<std::string> addFiles(int n) {
        std::vector<std::string> paths;
        for (int i = 0; i < n; ++i) {
            paths.push_back(file("f" + std::to_string(i) + ".pdf"));
            // EXPECT because ASSERT returns without a value, which does not compile in a function
            // that returns one.
            EXPECT_TRUE(list.AddPdfFile(paths.back()));
        }
        // Refreshes the header and the buttons, which tests rely on after this helper. The last
        // file added is left selected.
        list.AfterAdding();
        return paths;
    }

    // Changes only the view's record. Neither the list nor the buttons hear of it, so a test that
    // needs the buttons to follow must call selectionCounted() too.
    void select(const std::vector<int>& rows) { view.selected = rows; }

    // An empty list and a view that has seen nothing, for the next case of a table.
    void fresh() {
        // Answers yes by itself, so a scripted refusal cannot block the clearing. It must come
        // before forget(), because clearing sends notifications that would leave traces in the
        // view.
        list.ClearAll([](JobList::Question) { return true; });
        view.forget();
    }

    // File names of the rows, checking on the way that the view's rows are the list's.
    std::vector<std::string> names() const {
        // A difference in length is reported, and the loop then stops at the shorter of the two,
        // so neither is read past its end. Outcome and result folder are not compared here.
        EXPECT_EQ(view.rows.size(), list.jobs().size());
        std::vector<std::string> result;
        for (std::size_t i = 0; i < view.rows.size() && i < list.jobs().size(); ++i) {
            EXPECT_EQ(view.rows[i].path, list.jobs()[i].path) << "row " << i;
            EXPECT_EQ(view.rows[i].sizeKb, list.jobs()[i].sizeKb) << "row " << i;
            EXPECT_EQ(view.rows[i].status, list.jobs()[i].status) << "row " << i;
            result.push_back(fs::path(list.jobs()[i].path).filename().string());
        }
        return result;
    }

    // Creates the file `name` (parent folders included) with `bytes` bytes; returns its full path.
    std::string file(const std::string& name, std::size_t bytes = 100) const {
        // The content is only a run of x: the list accepts a file by its name and readability, not
        // by what is inside.
        const std::string full = dir / name;
        fs::create_directories(fs::path(full).parent_path());
        writeWholeFile(full, std::string(bytes, 'x'));
        return full;
    }

    // Creates the folder `name` with its parents; returns its full path without a trailing "/".
    std::string folder(const std::string& name) const {
        fs::create_directories(dir / name);
        return dir / name;
    }

    // The order of these three matters: the view needs a finished list to register with, and it is
    // destroyed before the list it refers to.
    ScratchFolder dir;
    JobList list;
    FakeView view{list};
};

using Names = std::vector<std::string>;
using Rows = std::vector<int>;

// Halves round up: 1535 bytes are just under 1.5 KB and give 1, while 1536 are exactly 1.5 and
// give 2. Sizes that would round to 0 are raised to 1, so 0 is left for a file that is missing.
TEST_F(JobListTest, FileSizeIsRoundedToTheNearestKbWithOneAtLeast) {
    const struct {
        std::size_t bytes;
        std::int64_t kb;
    } cases[] = {{0, 1}, {1, 1}, {511, 1}, {512, 1}, {1535, 1}, {1536, 2}, {2559, 2}, {1048576, 1024}};
    for (const auto& c : cases) {
        const std::string path = file("size" + std::to_string(c.bytes) + ".pdf", c.bytes);
        EXPECT_EQ(JobList::FileSizeKb(path), c.kb) << c.bytes << " bytes";
    }
    EXPECT_EQ(JobList::FileSizeKb(dir.path() + "missing.pdf"), 0);
}

TEST_F(JobListTest, FileSizeCountsTheWholeLengthOfLargeFiles) {
    // Starts empty and is then stretched, which takes hardly any disk space where sparse files are
    // supported.
    const std::string path = file("large.pdf", 0);
    std::error_code error;
    // 3 << 30 is 3221225472 bytes, more than a signed 32-bit number holds, and divided by 1024 it
    // gives 3145728. The shift needs the wide type for the same reason.
    fs::resize_file(path, std::uintmax_t{3} << 30, error);
    if (error) GTEST_SKIP() << "no sparse 3 GB file here: " << error.message();
    EXPECT_EQ(JobList::FileSizeKb(path), 3145728);
    ASSERT_TRUE(list.AddPdfFile(path));
    EXPECT_EQ(view.rows[0].sizeKb, 3145728);
}

TEST_F(JobListTest, TakesOnlyReadableFilesEndingInPdf) {
    // This folder keeps its place in the table: its case does not create a file, so a folder with
    // a fitting name is what gets refused.
    folder("folder.pdf");
    // Puts a dot in the folder's name only, so an extension looked for in the whole path would be
    // found in the wrong part.
    folder("dotted.d");
    const struct {
        std::string name;
        bool create;
        bool taken;
    } cases[] = {
        {"Report.PDF", true, true},      {"report.pdf", true, true},
        {"mixed.pDf", true, true},       {"report.pdf.txt", true, false},
        {"report.pdf.bak", true, false}, {"noextension", true, false},
        {"dotted.d/plain", true, false}, {"pdf", true, false},
        {"gone.pdf", false, false},      {"folder.pdf", false, false},
    };
    for (const auto& c : cases) {
        const std::string path = c.create ? file(c.name) : dir.path() + c.name;
        EXPECT_EQ(list.AddPdfFile(path), c.taken) << c.name;
    }
    // Also shows that a refused file left no row behind.
    EXPECT_EQ(names(), (Names{"Report.PDF", "report.pdf", "mixed.pDf"}));
}

TEST_F(JobListTest, AddedFileGetsItsCellsAndIsTheOnlySelectedRow) {
    // 1536 bytes show as 2 KB and the empty second file as 1 KB, the lower limit.
    const std::string first = file("first.pdf", 1536);
    const std::string second = file("second.pdf", 0);
    ASSERT_TRUE(list.AddPdfFile(first));
    ASSERT_TRUE(list.AddPdfFile(second));

    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(names(), (Names{"first.pdf", "second.pdf"}));
    EXPECT_EQ(list.jobs()[0].path, first);
    EXPECT_EQ(list.jobs()[0].sizeKb, 2);
    EXPECT_EQ(list.jobs()[0].status, "-");
    EXPECT_EQ(list.jobs()[1].sizeKb, 1);
    EXPECT_FALSE(list.jobs()[1].converted);
    EXPECT_EQ(view.selected, Rows{1});
    EXPECT_EQ(view.current, 1);
    EXPECT_EQ(view.scrolledTo.back(), 1);
    EXPECT_GT(view.focusCalls, 0);
}

TEST_F(JobListTest, SameFileTwiceGivesTwoEqualRows) {
    const std::string path = file("twice.pdf");
    ASSERT_TRUE(list.AddPdfFile(path));
    // The list does not look for duplicates: each addition makes a row of its own, and the newer
    // one is selected.
    ASSERT_TRUE(list.AddPdfFile(path));
    ASSERT_EQ(names().size(), 2u);
    EXPECT_EQ(list.jobs()[0].path, list.jobs()[1].path);
    EXPECT_EQ(list.jobs()[0].sizeKb, list.jobs()[1].sizeKb);
    EXPECT_EQ(view.selected, Rows{1});
}

TEST_F(JobListTest, LongPathIsKeptWhole) {
    std::string folder;
    for (int i = 0; i < 12; ++i)
        folder += std::string(30, static_cast<char>('a' + i)) + "/";
    // Twelve folders of 30 letters and a slash make 372 characters before the file name. Each
    // single name stays short enough for the file system; only the whole path is long.
    const std::string path = file(folder + "long.pdf");
    ASSERT_GT(path.size(), 300u);
    ASSERT_TRUE(list.AddPdfFile(path));
    EXPECT_EQ(list.jobs()[0].path, path);
    EXPECT_EQ(view.rows[0].path, path);
}

TEST_F(JobListTest, AfterAddingEnablesTheButtonsOnlyForANonEmptyList) {
    // Even with nothing added the header is written, so it reads 0 instead of staying empty.
    list.AfterAdding();
    EXPECT_TRUE(view.listButtons(false, false));
    EXPECT_EQ(view.header, "PDF Files (0)");

    addFiles(3);
    EXPECT_TRUE(view.listButtons(true, true));
    EXPECT_EQ(view.header, "PDF Files (3)");
}

TEST_F(JobListTest, RemovingOneRowAsksNothing) {
    addFiles(3);
    select({1});
    list.RemoveSelected(view.selected, view.confirmer());
    EXPECT_TRUE(view.questions.empty());
    EXPECT_EQ(names(), (Names{"f0.pdf", "f2.pdf"}));
    EXPECT_EQ(view.selected, Rows{0});
    EXPECT_EQ(view.header, "PDF Files (2)");
}

TEST_F(JobListTest, RemovingSeveralRowsAsksOnceAndCancelKeepsTheList) {
    addFiles(4);
    select({1, 3});
    view.confirmAnswer = false;
    list.RemoveSelected(view.selected, view.confirmer());
    EXPECT_EQ(view.questions, std::vector<JobList::Question>{JobList::Question::RemoveSelected});
    EXPECT_EQ(names(), (Names{"f0.pdf", "f1.pdf", "f2.pdf", "f3.pdf"}));
    // The question comes before any change, so a refusal keeps the selection as well as the rows.
    EXPECT_EQ(view.selected, (Rows{1, 3}));

    view.confirmAnswer = true;
    list.RemoveSelected(view.selected, view.confirmer());
    // The earlier refusal is not remembered: the second attempt asks again.
    EXPECT_EQ(view.questions.size(), 2u);
    EXPECT_EQ(names(), (Names{"f0.pdf", "f2.pdf"}));
}

// Removing rows 2 and 5 selects row 1, the one above the first of them. When row 0 goes there is
// none above, so the new row 0 is selected.
TEST_F(JobListTest, RemovalSelectsTheRowAboveTheFirstRemovedOne) {
    const struct {
        int rows;
        Rows selected;
        Names left;
        int selectedAfter;
    } cases[] = {
        {7, {2, 5}, {"f0.pdf", "f1.pdf", "f3.pdf", "f4.pdf", "f6.pdf"}, 1},
        {4, {0, 2}, {"f1.pdf", "f3.pdf"}, 0},
        {3, {0}, {"f1.pdf", "f2.pdf"}, 0},
        {3, {2}, {"f0.pdf", "f1.pdf"}, 1},
    };
    for (const auto& c : cases) {
        fresh();
        addFiles(c.rows);
        select(c.selected);
        list.RemoveSelected(view.selected, view.confirmer());
        EXPECT_EQ(names(), c.left);
        EXPECT_EQ(view.selected, Rows{c.selectedAfter});
        EXPECT_TRUE(view.listButtons(true, true));
        EXPECT_EQ(view.header, "PDF Files (" + std::to_string(c.left.size()) + ")");
    }
}

TEST_F(JobListTest, RemovingTheLastRowDisablesTheListButtons) {
    addFiles(1);
    // No select() is needed, since adding the file left its row selected.
    list.RemoveSelected(view.selected, view.confirmer());
    EXPECT_TRUE(list.jobs().empty());
    EXPECT_TRUE(view.rows.empty());
    EXPECT_TRUE(view.listButtons(false, false));
    EXPECT_EQ(view.header, "PDF Files (0)");
}

TEST_F(JobListTest, RemovingWithoutSelectionDoesNothing) {
    addFiles(2);
    select({});
    list.RemoveSelected(view.selected, view.confirmer());
    EXPECT_TRUE(view.questions.empty());
    EXPECT_EQ(names(), (Names{"f0.pdf", "f1.pdf"}));
}

TEST_F(JobListTest, ClearAllAsksAndEmptiesTheListOnOk) {
    // An empty list is cleared without a question, yet the header is still refreshed.
    list.ClearAll(view.confirmer());
    EXPECT_TRUE(view.questions.empty());
    EXPECT_EQ(view.header, "PDF Files (0)");

    addFiles(3);
    view.confirmAnswer = false;
    list.ClearAll(view.confirmer());
    EXPECT_EQ(view.questions, std::vector<JobList::Question>{JobList::Question::ClearAll});
    EXPECT_EQ(names().size(), 3u);
    EXPECT_TRUE(view.listButtons(true, true));

    view.confirmAnswer = true;
    list.ClearAll(view.confirmer());
    EXPECT_TRUE(list.jobs().empty());
    EXPECT_TRUE(view.rows.empty());
    EXPECT_TRUE(view.listButtons(false, false));
    EXPECT_EQ(view.header, "PDF Files (0)");
}

// If one selected row already stands at the edge, nothing moves: with {0, 3} going up, row 3 stays
// too. Otherwise each selected row passes its neighbour, so {1, 3} going up turns f0 f1 f2 f3 into
// f1 f0 f3 f2.
TEST_F(JobListTest, MovesSelectedRowsAsABlockOrNotAtAll) {
    const struct {
        bool up;
        Rows selected;
        Names order;
        Rows selectedAfter;
    } cases[] = {
        {true, {0, 3}, {"f0.pdf", "f1.pdf", "f2.pdf", "f3.pdf", "f4.pdf"}, {0, 3}},
        {true, {2, 3}, {"f0.pdf", "f2.pdf", "f3.pdf", "f1.pdf", "f4.pdf"}, {1, 2}},
        {true, {1, 3}, {"f1.pdf", "f0.pdf", "f3.pdf", "f2.pdf", "f4.pdf"}, {0, 2}},
        {false, {1, 4}, {"f0.pdf", "f1.pdf", "f2.pdf", "f3.pdf", "f4.pdf"}, {1, 4}},
        {false, {2, 3}, {"f0.pdf", "f1.pdf", "f4.pdf", "f2.pdf", "f3.pdf"}, {3, 4}},
        {false, {0, 2}, {"f1.pdf", "f0.pdf", "f3.pdf", "f2.pdf", "f4.pdf"}, {1, 3}},
    };
    for (const auto& c : cases) {
        fresh();
        addFiles(5);
        select(c.selected);
        const bool convert = view.buttons.convertEnabled();
        const bool edit = view.buttons.editEnabled();
        c.up ? list.MoveUp(view.selected) : list.MoveDown(view.selected);
        EXPECT_EQ(names(), c.order);
        EXPECT_EQ(view.selected, c.selectedAfter);
        // Moving changes neither the number of rows nor how many are selected, so the buttons must
        // be as they were before.
        EXPECT_TRUE(view.listButtons(convert, edit));
    }
}

TEST_F(JobListTest, MovedRowsEndFocusedAndScrolledFromTheHighestIndexDown) {
    addFiles(5);
    select({2, 3});
    // Adding the files has scrolled already; without clearing, those entries would mix with the
    // move's.
    view.scrolledTo.clear();
    list.MoveUp(view.selected);
    // One scroll for the whole block, to its topmost row: {2, 3} becomes {1, 2}, so row 1 is
    // scrolled to and made current.
    EXPECT_EQ(view.scrolledTo, (Rows{1}));
    EXPECT_EQ(view.current, 1);

    view.scrolledTo.clear();
    list.MoveDown(view.selected);
    EXPECT_EQ(view.scrolledTo, (Rows{2}));
    EXPECT_EQ(view.current, 2);
}

TEST_F(JobListTest, MovingWithoutSelectionDoesNothing) {
    addFiles(3);
    view.selected.clear();
    // Adding files asks for the focus, so the count is compared with its value before the moves
    // and not with zero.
    const int focusCalls = view.focusCalls;
    list.MoveUp(view.selected);
    list.MoveDown(view.selected);
    EXPECT_EQ(names(), (Names{"f0.pdf", "f1.pdf", "f2.pdf"}));
    EXPECT_EQ(view.focusCalls, focusCalls);
}

TEST_F(JobListTest, ConvertedMarkStatusAndOutcomeTravelWithTheRow) {
    addFiles(5);
    list.setConverted(3, 1);
    list.setStatus(3, "Succeed");
    list.setOutcome(3, "Succeed");
    list.setResultFolder(3, dir.path() + "f3/");
    select({3});
    list.MoveUp(view.selected);
    // f3 now stands at row 2, and f2, which it passed, must show at row 3 with its own untouched
    // cells.
    EXPECT_TRUE(list.jobs()[2].converted);
    EXPECT_EQ(view.rows[2].status, "Succeed");
    EXPECT_EQ(view.rows[2].outcome, "Succeed");
    EXPECT_EQ(view.rows[2].resultFolder, dir.path() + "f3/");
    EXPECT_FALSE(list.jobs()[3].converted);
    EXPECT_EQ(view.rows[3].status, "-");
    EXPECT_EQ(view.rows[3].outcome, "");
    EXPECT_EQ(view.rows[3].resultFolder, "");

    // The selection follows the row, so the same view.selected can be passed twice: f3 goes from 2
    // to 3 and then to 4.
    list.MoveDown(view.selected);
    list.MoveDown(view.selected);
    EXPECT_EQ(names()[4], "f3.pdf");
    EXPECT_TRUE(list.jobs()[4].converted);
    EXPECT_EQ(view.rows[4].status, "Succeed");
    EXPECT_EQ(view.rows[4].resultFolder, dir.path() + "f3/");

    // Each change is told, so a view keeps up with the outcome and the folder as with the status.
    list.setOutcome(4, "Failed: Other error.");
    list.setResultFolder(4, "");
    EXPECT_EQ(view.rows[4].outcome, "Failed: Other error.");
    EXPECT_EQ(view.rows[4].resultFolder, "");
}

TEST_F(JobListTest, SelectAllSelectsEveryRow) {
    list.SelectAll();
    EXPECT_TRUE(view.listButtons(false, false));

    addFiles(3);
    select({});
    // The list does not count the selection for the buttons; the page does, and the test takes its
    // part here and after SelectAll().
    view.buttons.selectionCounted(0);
    list.SelectAll();
    view.buttons.selectionCounted(list.rowCount()); // as the page tells it
    EXPECT_EQ(view.selected, (Rows{0, 1, 2}));
    EXPECT_TRUE(view.listButtons(true, true)); // Convert as it was
}

TEST_F(JobListTest, TheSelectionCountDecidesRemoveUpAndDown) {
    // The list is empty, yet the edit buttons turn on: they follow the count alone, while Convert
    // stays off without rows.
    view.buttons.selectionCounted(2);
    EXPECT_TRUE(view.listButtons(false, true));
    view.buttons.selectionCounted(0);
    EXPECT_TRUE(view.listButtons(false, false));
}

TEST_F(JobListTest, DroppedFoldersAreIgnoredAndPdfsTakenInDropOrder) {
    const std::string dropped = folder("dropped");
    file("dropped/inside.pdf");
    // A dropped folder is not searched, though it holds a PDF, but the drop still refreshes the
    // header.
    list.AddDroppedFiles({dropped}, false);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(view.header, "PDF Files (0)");
    EXPECT_TRUE(view.listButtons(false, false));

    const std::string b = file("b.pdf");
    const std::string a = file("a.pdf");
    list.AddDroppedFiles({b, dropped, file("notes.txt"), dir.path() + "missing.pdf", a}, false);
    // b.pdf stays ahead of a.pdf: a drop keeps its order, unlike the files of a folder, which are
    // sorted.
    EXPECT_EQ(names(), (Names{"b.pdf", "a.pdf"}));
    EXPECT_EQ(view.selected, Rows{1});
    EXPECT_TRUE(view.listButtons(true, true));
    EXPECT_EQ(view.header, "PDF Files (2)");
    EXPECT_TRUE(!view.busy);
    EXPECT_FALSE(view.insertedWhileNotBusy);
}

TEST_F(JobListTest, DropDuringARunOrWithoutPathsDoesNothing) {
    // The second argument says that a run is in progress, which refuses the drop even for a good
    // file.
    list.AddDroppedFiles({file("a.pdf")}, true);
    list.AddDroppedFiles({}, false);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_TRUE(view.header.empty()); // not even the header was refreshed
}

TEST_F(JobListTest, FolderFilesAreTakenInNameOrderWithoutSubfolders) {
    file("docs/b.pdf");
    file("docs/B.pdf");
    file("docs/a.PDF");
    file("docs/notes.txt");
    file("docs/sub/deep.pdf");
    folder("docs/empty.pdf");
    list.AddFolderFiles(dir.path() + "docs");
    // Names sort by character code, capitals first: B, a, b. The folder named empty.pdf and the
    // file in the subfolder are left out.
    EXPECT_EQ(names(), (Names{"B.pdf", "a.PDF", "b.pdf"}));
    EXPECT_EQ(list.jobs()[0].path, dir.path() + "docs/B.pdf");
    EXPECT_EQ(view.selected, Rows{2});
}

TEST_F(JobListTest, FolderTreeIsWalkedDepthFirst) {
    file("root/z.pdf");
    file("root/a.pdf");
    file("root/b/c.pdf");
    file("root/b/d/e.pdf");
    file("root/b/d/f/g.pdf");
    file("root/b/z.pdf");
    file("root/c/f.pdf");
    list.AddFolder(dir.path() + "root/", true);
    // A folder's own files come first, in name order, then each subfolder with everything below
    // it. So root gives a and z, b gives c and z, b/d gives e, b/d/f gives g, and c comes last
    // with f.
    EXPECT_EQ(names(), (Names{"a.pdf", "z.pdf", "c.pdf", "z.pdf", "e.pdf", "g.pdf", "f.pdf"}));
    EXPECT_EQ(list.jobs()[3].path, dir.path() + "root/b/z.pdf");
    EXPECT_EQ(list.jobs()[5].path, dir.path() + "root/b/d/f/g.pdf");
    EXPECT_TRUE(!view.busy);
    EXPECT_FALSE(view.insertedWhileNotBusy);
}

TEST_F(JobListTest, AddFolderHonoursTheSubfolderFlagAndSkipsEmptyOrMissingFolders) {
    file("root/top.pdf");
    file("root/sub/below.pdf");
    list.AddFolder(dir.path() + "root", false);
    EXPECT_EQ(names(), (Names{"top.pdf"}));
    // An empty name adds nothing; it is not read as the current folder.
    list.AddFolder("", true);
    list.AddFolder(dir.path() + "missing", true);
    list.AddFolderFiles(dir.path() + "missing");
    EXPECT_EQ(names(), (Names{"top.pdf"}));
    EXPECT_TRUE(!view.busy);
}

TEST_F(JobListTest, TheSearchOfAnotherThreadFindsWhatAnAdditionAddsAndStopsWhenAsked) {
    file("root/b.pdf", 1536);
    file("root/a.pdf");
    file("root/notes.txt");
    file("root/sub/c.pdf");
    std::vector<FoundPdf> found;
    // The search needs no JobList object: it hands each file to the callback, whose answer says
    // whether to go on.
    JobList::FindPdfs(dir.path() + "root", true, [&found](FoundPdf pdf) {
        found.push_back(std::move(pdf));
        return true;
    });
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].path, dir.path() + "root/a.pdf");
    EXPECT_EQ(found[1].path, dir.path() + "root/b.pdf");
    EXPECT_EQ(found[1].sizeKb, 2);
    EXPECT_EQ(found[2].path, dir.path() + "root/sub/c.pdf");

    int asked = 0;
    // The first file makes asked 1 and the answer true; the second makes it 2 and the answer
    // false, which leaves the third file unreported.
    JobList::FindPdfs(dir.path() + "root", true, [&asked](const FoundPdf&) { return ++asked < 2; });
    EXPECT_EQ(asked, 2); // nothing more after the search was told to stop

    // The batches found reach the list as one addition, in order, the last row selected.
    list.BeginAddition();
    EXPECT_TRUE(view.busy);
    // Sizes come along with the found files, so the 2 KB of b.pdf must arrive in its row.
    list.AppendFound({found[0], found[1]});
    list.AppendFound({found[2]});
    list.EndAddition();
    EXPECT_EQ(names(), (Names{"a.pdf", "b.pdf", "c.pdf"}));
    EXPECT_EQ(list.jobs()[1].sizeKb, 2);
    EXPECT_EQ(view.selected, Rows{2});
    EXPECT_FALSE(view.insertedWhileNotBusy);
    EXPECT_FALSE(view.busy);
    EXPECT_EQ(view.header, "PDF Files (3)");
    EXPECT_TRUE(view.listButtons(true, true));
}

TEST_F(JobListTest, FolderTreeWalkEndsInLinkLoops) {
    file("root/a.pdf");
    file("root/sub/b.pdf");
    std::error_code error;
    // The link leads from root/sub back to root. A walk that followed it without end would list
    // a.pdf and b.pdf again and again; each must appear once.
    fs::create_directory_symlink(dir.path() + "root", dir.path() + "root/sub/back", error);
    ASSERT_FALSE(error) << error.message();
    list.AddFolderTree(dir.path() + "root");
    EXPECT_EQ(names(), (Names{"a.pdf", "b.pdf"}));
}

// The settings file and the home folder live in the scratch folder.
class AddFilesTest : public JobListTest {
  protected:
    // "unset" is the default returned when there is no entry, which tells a folder never stored
    // from one that was.
    std::string openFile() const { return ReadSettingText("OpenFile", "unset", settings.path()); }

    SettingsStore settings{dir / "Settings.ini"};
    ScopedEnv home{"HOME", dir / "home"};
};

TEST_F(AddFilesTest, AddsTheChosenPdfsAndRemembersTheFolderOfTheLastFile) {
    // The last file chosen is no PDF and lies in another folder, which separates the two rules: it
    // gets no row, but its folder is the one remembered.
    view.dialogChoice = {file("in/one.pdf"), file("in/two.txt"), file("in/three.PDF"), file("in/four.pdf"),
                         file("last/five.doc")};
    list.AddFiles(view.chooser(), settings);

    ASSERT_EQ(view.dialogCalls.size(), 1u);
    // Nothing is stored yet, so the dialog starts in the home folder, with a slash added.
    EXPECT_EQ(view.dialogCalls[0].initialFolder, dir.path() + "home/");
    EXPECT_EQ(names(), (Names{"one.pdf", "three.PDF", "four.pdf"}));
    EXPECT_EQ(view.selected, Rows{2});
    EXPECT_FALSE(view.insertedWhileNotBusy);
    EXPECT_TRUE(!view.busy);
    EXPECT_TRUE(view.listButtons(true, true));
    EXPECT_EQ(view.header, "PDF Files (3)");
    EXPECT_EQ(openFile(), dir.path() + "last/");

    // An accepted dialog without files; this second call is made only to see the folder stored by
    // the first.
    view.dialogChoice.clear();
    list.AddFiles(view.chooser(), settings);
    EXPECT_EQ(view.dialogCalls[1].initialFolder, dir.path() + "last/");
}

TEST_F(AddFilesTest, StartsInTheStoredFolder) {
    // Written to the file after the settings store was built, so the value must be picked up when
    // the dialog is opened.
    WriteSettingText("OpenFile", "/srv/papers/", settings.path());
    view.dialogAccepts = false;
    list.AddFiles(view.chooser(), settings);
    ASSERT_EQ(view.dialogCalls.size(), 1u);
    EXPECT_EQ(view.dialogCalls[0].initialFolder, "/srv/papers/");
}

TEST_F(AddFilesTest, CancelAddsNothingAndKeepsTheStoredFolder) {
    view.dialogAccepts = false;
    // A choice is prepared although the dialog is cancelled; the chooser does not pass it on, so
    // neither a row nor a stored folder may come of it.
    view.dialogChoice = {file("a.pdf")};
    list.AddFiles(view.chooser(), settings);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(openFile(), "unset");
    EXPECT_EQ(view.header, "PDF Files (0)");
    EXPECT_TRUE(view.listButtons(false, false));

    // A cancelled dialog still refreshes the buttons of a non-empty list.
    ASSERT_TRUE(list.AddPdfFile(file("b.pdf")));
    // AddPdfFile() alone was called before, without AfterAdding(), so the new header and the
    // enabled buttons can be checked after the cancelled dialog.
    list.AddFiles(view.chooser(), settings);
    EXPECT_TRUE(view.listButtons(true, true));
    EXPECT_EQ(view.header, "PDF Files (1)");
}

} // namespace
