#pragma once

#include "ConversionRun.h"
#include "JobListView.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <type_traits>
#include <vector>

class CMainDlg;
class JobListCtrl;
class JobListModel;

// The file list page as the job list and the conversion run see it (JobListView), and the run's
// notification of the main window (MainWindow, WM_CONVERT_STATE), over the page's Qt widgets.
//
// Threads. Every widget belongs to the interface thread. A call made there runs at once; a call from
// any other thread (the run's worker) is carried to the interface thread with a blocking queued
// invocation and returns when it has been carried out there, with its result. Whatever touches a
// widget checks that it runs on the interface thread and ends the program with a message when not.
// The interface thread must not wait for the worker while a run is active (it never does: the main
// window refuses to close during a run, and the page drains a run before it goes).
//
// Selection, focus and scrolling. The job list marks rows one at a time (Select All marks every row,
// each addition clears every mark and marks one row). The adapter keeps such changes aside and hands
// them to the view at once — the marks as ranges of adjacent rows, the focused row, the last row to
// scroll to — when the current event has been handled, before events are pumped or a modal window
// runs, and whenever the page asks (applyDeferredChanges). So a list of ten thousand rows is selected,
// cleared and emptied in time proportional to its length, not to its square.
//
// Long additions. Between setPageEnabled(false) and setPageEnabled(true) the page takes no input, and
// pumpEvents lets the window paint at most every 15 ms.
class QtJobListView final : public JobListView, public MainWindow {
  public:
    QtJobListView(CMainDlg& page, JobListCtrl& list);

    // JobListView.
    int rowCount() const override;
    void insertRow(int row, const RowCells& cells) override;
    void deleteRow(int row) override;
    void deleteAllRows() override;
    std::string cellText(int row, int column) const override;
    void setCellText(int row, int column, const std::string& text) override;
    bool isRowSelected(int row) const override;
    void setRowSelected(int row, bool selected) override;
    void setRowFocused(int row, bool focused) override;
    void clearSelection() override;
    void ensureVisible(int row) override;
    void focusList() override;
    void setPathHeader(const std::string& text) override;
    void setControlEnabled(int controlId, bool enabled) override;
    bool isControlChecked(int controlId) const override;
    std::string controlText(int controlId) const override;
    void setControlText(int controlId, const std::string& text) override;
    void setControlIcon(int controlId, int iconId) override;
    void setPageEnabled(bool enabled) override;
    void pumpEvents() override;
    bool chooseFilesToOpen(const std::string& title, const std::string& filter,
                           const std::string& initialFolder, std::vector<std::string>& chosen) override;
    MessageResult messageBox(const std::string& text, const std::string& caption, MessageIcon icon,
                             MessageButtons buttons) override;

    // MainWindow: WM_CONVERT_STATE, sent synchronously to the window the page lives in.
    void sendConvertState(int running) override;

    // Hands the changes kept aside to the view now (see Selection above). Interface thread only.
    void applyDeferredChanges();

    // The open-file dialog's filter, "label|patterns|...|" ended by an extra "|", as Qt name filters:
    // each label with its patterns in parentheses, "*.*" (every file) written "*".
    static QStringList qtNameFilters(const std::string& filter);

  private:
    // Runs `work` on the interface thread and returns its result; see Threads above.
    template <class Work> auto onUiThread(Work work) const {
        using Result = std::invoke_result_t<Work>;
        QObject* context = contextObject();
        if (QThread::currentThread() == context->thread()) {
            requireUiThread();
            return work();
        }
        if constexpr (std::is_void_v<Result>) {
            QMetaObject::invokeMethod(
                context,
                [&] {
                    requireUiThread();
                    work();
                },
                Qt::BlockingQueuedConnection);
        } else {
            Result result{};
            QMetaObject::invokeMethod(
                context,
                [&] {
                    requireUiThread();
                    result = work();
                },
                Qt::BlockingQueuedConnection);
            return result;
        }
    }
    QObject* contextObject() const;
    static void requireUiThread();

    QWidget* control(int controlId) const;

    // The changes kept aside; see Selection above. Interface thread only.
    void deferSelection(); // starts keeping the marks aside, from the view's present selection
    void deferApply();     // makes sure the changes are handed over once the current event is done
    void shiftDeferredRows(int row, int by);

    CMainDlg& page_;
    JobListCtrl& list_;
    JobListModel& rows_;
    QObject applyContext_; // owns the posted hand-over, which goes with the adapter
    bool applyPosted_ = false;
    bool deferring_ = false;  // the marks below stand for the view's selection
    std::vector<char> marks_; // per row: selected
    std::vector<int> marked_; // rows marked since the marks were last cleared (some may be unmarked again)
    int focusedRow_ = -1;     // the focused row, -1 none
    int scrollRow_ = -1;      // the row to scroll into view, -1 none
    QElapsedTimer sinceLastPump_; // while a long addition goes on
};
