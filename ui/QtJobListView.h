#pragma once

#include "ConversionRun.h"
#include "JobListView.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <type_traits>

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
// Long additions. Between setPageEnabled(false) and setPageEnabled(true) the page takes no input and
// the list's selection is changed quietly: the view is repainted and the last selected row scrolled
// into view only when events are pumped (at most every 15 ms) and at the end, so that adding ten
// thousand files is not slowed by a repaint per file while the window keeps painting.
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
    // Repaints the list and scrolls to the row waiting for it; see Long additions.
    void flushQuietChanges();

    CMainDlg& page_;
    JobListCtrl& list_;
    JobListModel& rows_;
    bool quiet_ = false; // a long addition is going on
    int pendingScrollRow_ = -1;
    QElapsedTimer sinceLastPump_;
};
