#include "JobList.h"
#include "BatchTestSupport.h"
#include "SettingKeys.h"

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

// The page as the rules see it: rows with cells and marks, the header, control states, and scripted
// answers for the open-file dialog and message boxes.
class FakeView : public JobListView {
  public:
    struct Row {
        RowCells cells;
        bool selected = false;
        bool focused = false;
    };
    struct DialogCall {
        std::string title, filter, initialFolder;
    };
    struct BoxCall {
        std::string text, caption;
        MessageIcon icon;
        MessageButtons buttons;
    };

    std::vector<Row> rows;
    std::string header;
    std::map<int, bool> enabled;
    bool pageEnabled = true;
    bool pageWasEnabledAtInsert = false;
    int focusCalls = 0;
    int pumps = 0;
    std::vector<int> scrolledTo;

    bool dialogAccepts = true;
    std::vector<std::string> dialogChoice;
    std::vector<DialogCall> dialogCalls;

    MessageResult boxAnswer = MessageResult::Ok;
    std::vector<BoxCall> boxes;

    int rowCount() const override { return static_cast<int>(rows.size()); }
    void insertRow(int row, const RowCells& cells) override {
        pageWasEnabledAtInsert = pageWasEnabledAtInsert || pageEnabled;
        rows.insert(rows.begin() + row, Row{cells});
    }
    void deleteRow(int row) override { rows.erase(rows.begin() + row); }
    void deleteAllRows() override { rows.clear(); }
    std::string cellText(int row, int column) const override { return rows.at(row).cells.at(column); }
    void setCellText(int row, int column, const std::string& text) override {
        rows.at(row).cells.at(column) = text;
    }
    bool isRowSelected(int row) const override { return rows.at(row).selected; }
    void setRowSelected(int row, bool selected) override { rows.at(row).selected = selected; }
    void setRowFocused(int row, bool focused) override {
        if (focused)
            for (Row& other : rows)
                other.focused = false;
        rows.at(row).focused = focused;
    }
    void clearSelection() override {
        for (Row& row : rows)
            row.selected = row.focused = false;
    }
    void ensureVisible(int row) override { scrolledTo.push_back(row); }
    void focusList() override { ++focusCalls; }
    void setPathHeader(const std::string& text) override { header = text; }
    void setControlEnabled(int controlId, bool on) override { enabled[controlId] = on; }
    bool isControlChecked(int) const override { return false; }
    std::string controlText(int) const override { return {}; }
    void setControlText(int, const std::string&) override {}
    void setControlIcon(int, int) override {}
    void setPageEnabled(bool on) override { pageEnabled = on; }
    void pumpEvents() override { ++pumps; }
    bool chooseFilesToOpen(const std::string& title, const std::string& filter,
                           const std::string& initialFolder, std::vector<std::string>& chosen) override {
        dialogCalls.push_back({title, filter, initialFolder});
        if (dialogAccepts) chosen = dialogChoice;
        return dialogAccepts;
    }
    MessageResult messageBox(const std::string& text, const std::string& caption, MessageIcon icon,
                             MessageButtons buttons) override {
        boxes.push_back({text, caption, icon, buttons});
        return boxAnswer;
    }

    std::vector<int> selectedRows() const {
        std::vector<int> selected;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].selected) selected.push_back(static_cast<int>(i));
        return selected;
    }
    // Whether Convert, Remove, Up and Down are each in the state `on` (never touched counts as disabled).
    bool listButtons(bool convert, bool edit) const {
        auto state = [this](int id) {
            auto it = enabled.find(id);
            return it != enabled.end() && it->second;
        };
        return state(PageControl::Convert) == convert && state(PageControl::Remove) == edit &&
               state(PageControl::Up) == edit && state(PageControl::Down) == edit;
    }
};

class JobListTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(dir.path().empty()); }

    // Adds the files f0.pdf ... f<n-1>.pdf; returns their paths.
    std::vector<std::string> addFiles(int n) {
        std::vector<std::string> paths;
        for (int i = 0; i < n; ++i) {
            paths.push_back(file("f" + std::to_string(i) + ".pdf"));
            EXPECT_TRUE(list.AddPdfFile(paths.back()));
        }
        list.AfterAdding();
        return paths;
    }

    void select(const std::vector<int>& rows) {
        view.clearSelection();
        for (int row : rows)
            view.setRowSelected(row, true);
    }

    // File names of the rows, checking on the way that every row shows its job.
    std::vector<std::string> names() const {
        EXPECT_EQ(list.jobs.size(), view.rows.size());
        std::vector<std::string> result;
        for (std::size_t i = 0; i < view.rows.size() && i < list.jobs.size(); ++i) {
            EXPECT_EQ(view.rows[i].cells[0], list.jobs[i].path) << "row " << i;
            EXPECT_EQ(view.rows[i].cells[1], list.jobs[i].sizeText) << "row " << i;
            result.push_back(fs::path(list.jobs[i].path).filename().string());
        }
        return result;
    }

    // Creates the file `name` (parent folders included) with `bytes` bytes; returns its full path.
    std::string file(const std::string& name, std::size_t bytes = 100) const {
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

    ScratchFolder dir;
    FakeView view;
    JobList list{view};
};

using Names = std::vector<std::string>;
using Rows = std::vector<int>;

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
    const std::string path = file("large.pdf", 0);
    std::error_code error;
    fs::resize_file(path, std::uintmax_t{3} << 30, error);
    if (error) GTEST_SKIP() << "no sparse 3 GB file here: " << error.message();
    EXPECT_EQ(JobList::FileSizeKb(path), 3145728);
    ASSERT_TRUE(list.AddPdfFile(path));
    EXPECT_EQ(view.rows[0].cells[1], "3145728 KB");
}

TEST_F(JobListTest, TakesOnlyReadableFilesEndingInPdf) {
    folder("folder.pdf");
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
    EXPECT_EQ(names(), (Names{"Report.PDF", "report.pdf", "mixed.pDf"}));
}

TEST_F(JobListTest, AddedFileGetsItsCellsAndIsTheOnlySelectedRow) {
    const std::string first = file("first.pdf", 1536);
    const std::string second = file("second.pdf", 0);
    ASSERT_TRUE(list.AddPdfFile(first));
    ASSERT_TRUE(list.AddPdfFile(second));

    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(view.rows[0].cells, (RowCells{first, "2 KB", "-"}));
    EXPECT_EQ(view.rows[1].cells, (RowCells{second, "1 KB", "-"}));
    EXPECT_EQ(list.jobs[1].converted, 0);
    EXPECT_EQ(view.selectedRows(), Rows{1});
    EXPECT_TRUE(view.rows[1].focused);
    EXPECT_EQ(view.scrolledTo.back(), 1);
    EXPECT_GT(view.focusCalls, 0);
}

TEST_F(JobListTest, SameFileTwiceGivesTwoEqualRows) {
    const std::string path = file("twice.pdf");
    ASSERT_TRUE(list.AddPdfFile(path));
    ASSERT_TRUE(list.AddPdfFile(path));
    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(view.rows[0].cells, view.rows[1].cells);
    EXPECT_EQ(view.selectedRows(), Rows{1});
}

TEST_F(JobListTest, LongPathIsKeptWhole) {
    std::string folder;
    for (int i = 0; i < 12; ++i)
        folder += std::string(30, static_cast<char>('a' + i)) + "/";
    const std::string path = file(folder + "long.pdf");
    ASSERT_GT(path.size(), 300u);
    ASSERT_TRUE(list.AddPdfFile(path));
    EXPECT_EQ(list.jobs[0].path, path);
    EXPECT_EQ(view.rows[0].cells[0], path);
}

TEST_F(JobListTest, AfterAddingEnablesTheButtonsOnlyForANonEmptyList) {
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
    list.RemoveSelected();
    EXPECT_TRUE(view.boxes.empty());
    EXPECT_EQ(names(), (Names{"f0.pdf", "f2.pdf"}));
    EXPECT_EQ(view.selectedRows(), Rows{0});
    EXPECT_EQ(view.header, "PDF Files (2)");
}

TEST_F(JobListTest, RemovingSeveralRowsAsksOnceAndCancelKeepsTheList) {
    addFiles(4);
    select({1, 3});
    view.boxAnswer = MessageResult::Cancel;
    list.RemoveSelected();
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].text, "Are you sure to delete selected item(s)?");
    EXPECT_EQ(view.boxes[0].caption, "Lumarch");
    EXPECT_EQ(view.boxes[0].icon, MessageIcon::Warning);
    EXPECT_EQ(view.boxes[0].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(names(), (Names{"f0.pdf", "f1.pdf", "f2.pdf", "f3.pdf"}));
    EXPECT_EQ(view.selectedRows(), (Rows{1, 3}));

    view.boxAnswer = MessageResult::Ok;
    list.RemoveSelected();
    EXPECT_EQ(view.boxes.size(), 2u);
    EXPECT_EQ(names(), (Names{"f0.pdf", "f2.pdf"}));
}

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
        view = FakeView();
        list.jobs.clear();
        addFiles(c.rows);
        select(c.selected);
        list.RemoveSelected();
        EXPECT_EQ(names(), c.left);
        EXPECT_EQ(view.selectedRows(), Rows{c.selectedAfter});
        EXPECT_TRUE(view.listButtons(true, true));
        EXPECT_EQ(view.header, "PDF Files (" + std::to_string(c.left.size()) + ")");
    }
}

TEST_F(JobListTest, RemovingTheLastRowDisablesTheListButtons) {
    addFiles(1);
    list.RemoveSelected();
    EXPECT_TRUE(list.jobs.empty());
    EXPECT_TRUE(view.rows.empty());
    EXPECT_TRUE(view.listButtons(false, false));
    EXPECT_EQ(view.header, "PDF Files (0)");
}

TEST_F(JobListTest, RemovingWithoutSelectionDoesNothing) {
    addFiles(2);
    view.clearSelection();
    list.RemoveSelected();
    EXPECT_TRUE(view.boxes.empty());
    EXPECT_EQ(names(), (Names{"f0.pdf", "f1.pdf"}));
}

TEST_F(JobListTest, ClearAllAsksAndEmptiesTheListOnOk) {
    list.ClearAll();
    EXPECT_TRUE(view.boxes.empty());
    EXPECT_EQ(view.header, "PDF Files (0)");

    addFiles(3);
    view.boxAnswer = MessageResult::Cancel;
    list.ClearAll();
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].text, "Are you sure to clear all items?");
    EXPECT_EQ(view.boxes[0].caption, "Lumarch");
    EXPECT_EQ(view.boxes[0].icon, MessageIcon::Warning);
    EXPECT_EQ(view.boxes[0].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(names().size(), 3u);
    EXPECT_TRUE(view.listButtons(true, true));

    view.boxAnswer = MessageResult::Ok;
    list.ClearAll();
    EXPECT_TRUE(list.jobs.empty());
    EXPECT_TRUE(view.rows.empty());
    EXPECT_TRUE(view.listButtons(false, false));
    EXPECT_EQ(view.header, "PDF Files (0)");
}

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
        view = FakeView();
        list.jobs.clear();
        addFiles(5);
        select(c.selected);
        const auto buttons = view.enabled;
        c.up ? list.MoveUp() : list.MoveDown();
        EXPECT_EQ(names(), c.order);
        EXPECT_EQ(view.selectedRows(), c.selectedAfter);
        EXPECT_EQ(view.enabled, buttons);
    }
}

TEST_F(JobListTest, MovedRowsEndFocusedAndScrolledFromTheHighestIndexDown) {
    addFiles(5);
    select({2, 3});
    view.scrolledTo.clear();
    list.MoveUp();
    EXPECT_EQ(view.scrolledTo, (Rows{2, 1}));
    EXPECT_TRUE(view.rows[1].focused);

    view.scrolledTo.clear();
    list.MoveDown();
    EXPECT_EQ(view.scrolledTo, (Rows{3, 2}));
    EXPECT_TRUE(view.rows[2].focused);
}

TEST_F(JobListTest, MovingWithoutSelectionDoesNothing) {
    addFiles(3);
    view.clearSelection();
    const int focusCalls = view.focusCalls;
    list.MoveUp();
    list.MoveDown();
    EXPECT_EQ(names(), (Names{"f0.pdf", "f1.pdf", "f2.pdf"}));
    EXPECT_EQ(view.focusCalls, focusCalls);
}

TEST_F(JobListTest, ConvertedMarkAndStatusTravelWithTheRow) {
    addFiles(5);
    list.jobs[3].converted = 1;
    view.setCellText(3, JobColumn::Status, "Succeed");
    select({3});
    list.MoveUp();
    EXPECT_EQ(list.jobs[2].converted, 1);
    EXPECT_EQ(view.rows[2].cells[2], "Succeed");
    EXPECT_EQ(list.jobs[3].converted, 0);
    EXPECT_EQ(view.rows[3].cells[2], "-");

    list.MoveDown();
    list.MoveDown();
    EXPECT_EQ(names()[4], "f3.pdf");
    EXPECT_EQ(list.jobs[4].converted, 1);
    EXPECT_EQ(view.rows[4].cells[2], "Succeed");
}

TEST_F(JobListTest, SelectAllSelectsEveryRow) {
    list.SelectAll();
    EXPECT_TRUE(view.listButtons(false, false));

    addFiles(3);
    view.clearSelection();
    view.enabled.clear();
    list.SelectAll();
    EXPECT_EQ(view.selectedRows(), (Rows{0, 1, 2}));
    EXPECT_TRUE(view.listButtons(false, true));
}

TEST_F(JobListTest, UpdateEditButtonsFollowsTheCount) {
    list.UpdateEditButtons(2);
    EXPECT_TRUE(view.listButtons(false, true));
    list.UpdateEditButtons(0);
    EXPECT_TRUE(view.listButtons(false, false));
    EXPECT_EQ(view.focusCalls, 2);
}

TEST_F(JobListTest, DroppedFoldersAreIgnoredAndPdfsTakenInDropOrder) {
    const std::string dropped = folder("dropped");
    file("dropped/inside.pdf");
    list.AddDroppedFiles({dropped}, false);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(view.header, "PDF Files (0)");
    EXPECT_TRUE(view.listButtons(false, false));

    const std::string b = file("b.pdf");
    const std::string a = file("a.pdf");
    list.AddDroppedFiles({b, dropped, file("notes.txt"), dir.path() + "missing.pdf", a}, false);
    EXPECT_EQ(names(), (Names{"b.pdf", "a.pdf"}));
    EXPECT_EQ(view.selectedRows(), Rows{1});
    EXPECT_TRUE(view.listButtons(true, true));
    EXPECT_EQ(view.header, "PDF Files (2)");
    EXPECT_TRUE(view.pageEnabled);
    EXPECT_FALSE(view.pageWasEnabledAtInsert);
}

TEST_F(JobListTest, DropDuringARunOrWithoutPathsDoesNothing) {
    list.AddDroppedFiles({file("a.pdf")}, true);
    list.AddDroppedFiles({}, false);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_TRUE(view.header.empty());
}

TEST_F(JobListTest, FolderFilesAreTakenInNameOrderWithoutSubfolders) {
    file("docs/b.pdf");
    file("docs/B.pdf");
    file("docs/a.PDF");
    file("docs/notes.txt");
    file("docs/sub/deep.pdf");
    folder("docs/empty.pdf");
    list.AddFolderFiles(dir.path() + "docs");
    EXPECT_EQ(names(), (Names{"B.pdf", "a.PDF", "b.pdf"}));
    EXPECT_EQ(list.jobs[0].path, dir.path() + "docs/B.pdf");
    EXPECT_EQ(view.selectedRows(), Rows{2});
    EXPECT_EQ(view.pumps, 4);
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
    EXPECT_EQ(names(), (Names{"a.pdf", "z.pdf", "c.pdf", "z.pdf", "e.pdf", "g.pdf", "f.pdf"}));
    EXPECT_EQ(list.jobs[3].path, dir.path() + "root/b/z.pdf");
    EXPECT_EQ(list.jobs[5].path, dir.path() + "root/b/d/f/g.pdf");
    EXPECT_TRUE(view.pageEnabled);
    EXPECT_FALSE(view.pageWasEnabledAtInsert);
}

TEST_F(JobListTest, AddFolderHonoursTheSubfolderFlagAndSkipsEmptyOrMissingFolders) {
    file("root/top.pdf");
    file("root/sub/below.pdf");
    list.AddFolder(dir.path() + "root", false);
    EXPECT_EQ(names(), (Names{"top.pdf"}));
    list.AddFolder("", true);
    list.AddFolder(dir.path() + "missing", true);
    list.AddFolderFiles(dir.path() + "missing");
    EXPECT_EQ(names(), (Names{"top.pdf"}));
    EXPECT_TRUE(view.pageEnabled);
}

TEST_F(JobListTest, FolderTreeWalkEndsInLinkLoops) {
    file("root/a.pdf");
    file("root/sub/b.pdf");
    std::error_code error;
    fs::create_directory_symlink(dir.path() + "root", dir.path() + "root/sub/back", error);
    ASSERT_FALSE(error) << error.message();
    list.AddFolderTree(dir.path() + "root");
    EXPECT_EQ(names(), (Names{"a.pdf", "b.pdf"}));
}

// The settings file and the home folder live in the scratch folder.
class AddFilesTest : public JobListTest {
  protected:
    void SetUp() override {
        JobListTest::SetUp();
        g_szIniFile = dir / "Settings.ini";
    }
    void TearDown() override { g_szIniFile = savedIni; }

    std::string savedIni = g_szIniFile;
    ScopedEnv home{"HOME", dir / "home"};
};

TEST_F(AddFilesTest, AddsTheChosenPdfsAndRemembersTheFolderOfTheLastFile) {
    view.dialogChoice = {file("in/one.pdf"), file("in/two.txt"), file("in/three.PDF"), file("in/four.pdf"),
                         file("last/five.doc")};
    list.AddFiles();

    ASSERT_EQ(view.dialogCalls.size(), 1u);
    EXPECT_EQ(view.dialogCalls[0].title, "Lumarch");
    EXPECT_EQ(view.dialogCalls[0].filter, "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*||");
    EXPECT_EQ(view.dialogCalls[0].initialFolder, dir.path() + "home/");
    EXPECT_EQ(names(), (Names{"one.pdf", "three.PDF", "four.pdf"}));
    EXPECT_EQ(view.selectedRows(), Rows{2});
    EXPECT_EQ(view.pumps, 5);
    EXPECT_FALSE(view.pageWasEnabledAtInsert);
    EXPECT_TRUE(view.pageEnabled);
    EXPECT_TRUE(view.listButtons(true, true));
    EXPECT_EQ(view.header, "PDF Files (3)");
    EXPECT_EQ(ReadSettingText("OpenFile", "unset"), dir.path() + "last/");

    view.dialogChoice.clear();
    list.AddFiles();
    EXPECT_EQ(view.dialogCalls[1].initialFolder, dir.path() + "last/");
}

TEST_F(AddFilesTest, StartsInTheStoredFolder) {
    WriteSettingText("OpenFile", "/srv/papers/");
    view.dialogAccepts = false;
    list.AddFiles();
    ASSERT_EQ(view.dialogCalls.size(), 1u);
    EXPECT_EQ(view.dialogCalls[0].initialFolder, "/srv/papers/");
}

TEST_F(AddFilesTest, CancelAddsNothingAndKeepsTheStoredFolder) {
    view.dialogAccepts = false;
    view.dialogChoice = {file("a.pdf")};
    list.AddFiles();
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(ReadSettingText("OpenFile", "unset"), "unset");
    EXPECT_EQ(view.header, "PDF Files (0)");
    EXPECT_TRUE(view.listButtons(false, false));

    // A cancelled dialog still refreshes the buttons of a non-empty list.
    ASSERT_TRUE(list.AddPdfFile(file("b.pdf")));
    list.AddFiles();
    EXPECT_TRUE(view.listButtons(true, true));
    EXPECT_EQ(view.header, "PDF Files (1)");
}

} // namespace
