#pragma once

#include "AfterActions.h"
#include "BatchTestSupport.h"
#include "ConversionRun.h"
#include "FileSystem.h"
#include "JobList.h"
#include "JobListView.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Fakes for the conversion run's tests. The run calls the view and the main window from its worker
// thread while the test thread waits or requests a stop, so every fake guards its state with a mutex.

// The file list page as the run sees it: rows, selection, control texts, icons, enabled states, the
// output radio buttons, and scripted answers for message boxes.
class FakeRunView : public JobListView {
  public:
    struct Row {
        RowCells cells;
        bool selected = false;
        bool focused = false;
    };
    struct Box {
        std::string text, caption;
        MessageIcon icon;
        MessageButtons buttons;
    };

    int rowCount() const override {
        std::lock_guard lock(mutex_);
        return static_cast<int>(rows_.size());
    }
    void insertRow(int row, const RowCells& cells) override {
        std::lock_guard lock(mutex_);
        rows_.insert(rows_.begin() + row, Row{cells});
    }
    void deleteRow(int row) override {
        std::lock_guard lock(mutex_);
        rows_.erase(rows_.begin() + row);
    }
    void deleteAllRows() override {
        std::lock_guard lock(mutex_);
        rows_.clear();
    }
    std::string cellText(int row, int column) const override {
        std::lock_guard lock(mutex_);
        return rows_.at(row).cells.at(column);
    }
    void setCellText(int row, int column, const std::string& text) override {
        std::lock_guard lock(mutex_);
        rows_.at(row).cells.at(column) = text;
    }
    bool isRowSelected(int row) const override {
        std::lock_guard lock(mutex_);
        return rows_.at(row).selected;
    }
    void setRowSelected(int row, bool selected) override {
        std::lock_guard lock(mutex_);
        rows_.at(row).selected = selected;
    }
    void setRowFocused(int row, bool focused) override {
        std::lock_guard lock(mutex_);
        if (focused)
            for (Row& other : rows_)
                other.focused = false;
        rows_.at(row).focused = focused;
    }
    void clearSelection() override {
        std::lock_guard lock(mutex_);
        for (Row& row : rows_)
            row.selected = row.focused = false;
    }
    void ensureVisible(int row) override {
        std::lock_guard lock(mutex_);
        scrolledTo_.push_back(row);
    }
    void focusList() override {}
    void setPathHeader(const std::string&) override {}
    void setControlEnabled(int controlId, bool enabled) override {
        std::lock_guard lock(mutex_);
        enabled_[controlId] = enabled;
        enableCalls_.push_back({controlId, enabled});
    }
    bool isControlChecked(int controlId) const override {
        std::lock_guard lock(mutex_);
        return controlId == (destinationMode_ ? PageControl::DestinationRadio : PageControl::SameFolderRadio);
    }
    std::string controlText(int controlId) const override {
        std::lock_guard lock(mutex_);
        auto it = texts_.find(controlId);
        return it == texts_.end() ? std::string() : it->second;
    }
    void setControlText(int controlId, const std::string& text) override {
        std::lock_guard lock(mutex_);
        texts_[controlId] = text;
        if (controlId == PageControl::Convert) convertTexts_.push_back(text);
    }
    void setControlIcon(int controlId, int iconId) override {
        std::lock_guard lock(mutex_);
        if (controlId == PageControl::Convert) convertIcons_.push_back(iconId);
    }
    void setPageEnabled(bool) override {}
    void pumpEvents() override {}
    bool chooseFilesToOpen(const std::string&, const std::string&, const std::string&,
                           std::vector<std::string>&) override {
        return false;
    }
    MessageResult messageBox(const std::string& text, const std::string& caption, MessageIcon icon,
                             MessageButtons buttons) override {
        std::lock_guard lock(mutex_);
        boxes_.push_back({text, caption, icon, buttons});
        return boxAnswer_;
    }

    // Test side.
    void setDestinationMode(bool on, const std::string& destination = "") {
        std::lock_guard lock(mutex_);
        destinationMode_ = on;
        texts_[PageControl::DestinationEdit] = destination;
    }
    void answerBoxesWith(MessageResult answer) {
        std::lock_guard lock(mutex_);
        boxAnswer_ = answer;
    }
    std::vector<std::string> statuses() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> result;
        for (const Row& row : rows_)
            result.push_back(row.cells[JobColumn::Status]);
        return result;
    }
    void setStatus(int row, const std::string& text) { setCellText(row, JobColumn::Status, text); }
    std::vector<Box> boxes() const {
        std::lock_guard lock(mutex_);
        return boxes_;
    }
    void clearBoxes() {
        std::lock_guard lock(mutex_);
        boxes_.clear();
    }
    std::vector<int> scrolledTo() const {
        std::lock_guard lock(mutex_);
        return scrolledTo_;
    }
    std::vector<int> selectedRows() const {
        std::lock_guard lock(mutex_);
        std::vector<int> result;
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].selected) result.push_back(static_cast<int>(i));
        return result;
    }
    std::map<int, bool> enabled() const {
        std::lock_guard lock(mutex_);
        return enabled_;
    }
    std::vector<std::pair<int, bool>> enableCalls() const {
        std::lock_guard lock(mutex_);
        return enableCalls_;
    }
    std::vector<std::string> convertTexts() const {
        std::lock_guard lock(mutex_);
        return convertTexts_;
    }
    std::vector<int> convertIcons() const {
        std::lock_guard lock(mutex_);
        return convertIcons_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Row> rows_;
    std::vector<int> scrolledTo_;
    std::map<int, bool> enabled_;
    std::vector<std::pair<int, bool>> enableCalls_;
    std::map<int, std::string> texts_;
    std::vector<std::string> convertTexts_;
    std::vector<int> convertIcons_;
    bool destinationMode_ = false;
    MessageResult boxAnswer_ = MessageResult::Ok;
    std::vector<Box> boxes_;
};

// Records every WM_CONVERT_STATE.
class FakeMainWindow : public MainWindow {
  public:
    void sendConvertState(int running) override {
        std::lock_guard lock(mutex_);
        states_.push_back(running);
    }
    std::vector<int> states() const {
        std::lock_guard lock(mutex_);
        return states_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<int> states_;
};

// Records the argument vectors and answers with scripted result codes. With hold() a chosen call
// waits inside the converter until release(), so a test can act while a file is converting.
class FakeInvoker : public ConverterInvoker {
  public:
    // Called inside each conversion (on the worker thread) before the result is returned.
    std::function<void(const std::vector<std::string>&)> onConvert;

    int convert(const std::vector<std::string>& args) override {
        std::unique_lock lock(mutex_);
        calls_.push_back(args);
        hints_ += 'c';
        const auto it = results_.find(args.at(1));
        const int result = it == results_.end() ? 0 : it->second;
        if (heldCall_ == static_cast<int>(calls_.size()) - 1) {
            inside_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
            inside_ = false;
        }
        auto callback = onConvert;
        lock.unlock();
        if (callback) callback(args);
        return result;
    }

    void expectAnother(bool another) override {
        std::lock_guard lock(mutex_);
        hints_ += another ? '+' : '-';
    }
    // The calls in order: "c" a conversion, "+" and "-" expectAnother(true) and (false).
    std::string hints() const {
        std::lock_guard lock(mutex_);
        return hints_;
    }

    void setResult(const std::string& pdfPath, int result) {
        std::lock_guard lock(mutex_);
        results_[pdfPath] = result;
    }
    // Makes call number `call` (0-based, counted over the invoker's life) wait for release().
    void hold(int call) {
        std::lock_guard lock(mutex_);
        heldCall_ = call;
        released_ = false;
    }
    // Waits until a held call has entered the converter.
    void waitUntilInside() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return inside_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    std::vector<std::vector<std::string>> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, int> results_;
    std::vector<std::vector<std::string>> calls_;
    std::string hints_;
    int heldCall_ = -1;
    bool inside_ = false;
    bool released_ = true;
};

// Records what the after-conversion actions would do; with `whenExiting` it runs a check at the
// moment the program would end.
class RecordingRunLauncher final : public SystemLauncher {
  public:
    std::function<void()> whenExiting;

    void start(const std::vector<std::string>& argv) override {
        std::lock_guard lock(mutex_);
        started_.push_back(argv);
    }
    void exitProcess(int code) override {
        if (whenExiting) whenExiting();
        std::lock_guard lock(mutex_);
        exitCodes_.push_back(code);
    }
    std::vector<std::vector<std::string>> started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }
    std::vector<int> exitCodes() const {
        std::lock_guard lock(mutex_);
        return exitCodes_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::vector<std::string>> started_;
    std::vector<int> exitCodes_;
};

// What a run test sets up around the run: a scratch folder with a settings file of its own, the fake
// page, main window and launcher, and a job list on the page. The settings file and the launcher are
// put back at the end.
class RunFixture : public testing::Test {
  protected:
    RunFixture() {
        g_szIniFile = dir / "Settings.ini";
        SetSystemLauncher(&launcher);
    }
    ~RunFixture() override {
        SetSystemLauncher(nullptr);
        g_szIniFile = savedIni;
    }

    // Creates `relative` (and its folders) under the scratch folder with `content` and adds it to the list.
    std::string addPdf(const std::string& relative, const std::string& content = "%PDF-1.4\n") {
        const std::string path = dir / relative;
        CreateFolderPath(path);
        writeWholeFile(path, content);
        EXPECT_TRUE(list.AddPdfFile(path)) << path;
        return path;
    }

    std::string savedIni = g_szIniFile;
    ScratchFolder dir;
    FakeRunView view;
    FakeMainWindow window;
    RecordingRunLauncher launcher;
    JobList list{view};
};
