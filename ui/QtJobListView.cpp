/*
 * Turns the job list's row, control and dialog calls into operations on the page's Qt widgets,
 * passing them through onUiThread so that the worker can make them too. Cell contents and row
 * counts change in the model at once, whereas selection, focus and scrolling gather in marks_,
 * marked_, focusedRow_ and scrollRow_. The first selection or focus change copies the view's
 * present state and posts one hand-over, which later changes join. Until applyDeferredChanges
 * writes them to the view, insertions and deletions must shift the kept row numbers, and anything
 * that runs an event loop hands them over first.
 */
#include "QtJobListView.h"

#include "CMainDlg.h"
#include "ConvertStateEvent.h"
#include "JobListCtrl.h"
#include "JobListModel.h"
#include "SkinArt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>

namespace {

constexpr int kPumpIntervalMs = 15;

// Used for text that is a path: it follows QFile's file name coding, while captions and messages
// go through fromStdString as UTF-8.
QString fromBytes(const std::string& text) {
    return QFile::decodeName(QByteArray::fromStdString(text));
}

std::string toBytes(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

} // namespace

QtJobListView::QtJobListView(CMainDlg& page, JobListCtrl& list)
    : page_(page), list_(list), rows_(list.rows()) {}

QObject* QtJobListView::contextObject() const {
    return &list_;
}

// Compares with the application's thread, not the list's, so the direct branch of onUiThread also
// notices a list that lives on another thread. With no application object there is no interface
// thread and the check fails too.
void QtJobListView::requireUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread())
        qFatal("QtJobListView: a widget of the file list page was touched off the interface thread");
}

// An unknown id ends the program, so callers use the result without testing it for null.
QWidget* QtJobListView::control(int controlId) const {
    QWidget* widget = page_.control(controlId);
    if (widget == nullptr) qFatal("QtJobListView: the file list page has no control %d", controlId);
    return widget;
}

int QtJobListView::rowCount() const {
    return onUiThread([&] { return rows_.rows(); });
}

void QtJobListView::insertRow(int row, const RowCells& cells) {
    onUiThread([&] {
        rows_.insertRowCells(row, cells);
        // Keeps marks_ exactly as long as the model, with the new row unselected. Marks 1 0 1 with
        // a row inserted at 1 become 1 0 0 1, and the entry 2 in marked_ becomes 3.
        if (deferring_) marks_.insert(marks_.begin() + row, 0);
        shiftDeferredRows(row, +1);
    });
}

void QtJobListView::deleteRow(int row) {
    onUiThread([&] {
        // Removing the focused row would make the view focus a neighbour and scroll to it, laying out
        // every row each time; the job list sets the focus itself afterwards.
        QItemSelectionModel* selection = list_.selectionModel();
        // NoUpdate moves only the current index and leaves the selection alone.
        if (selection->currentIndex().row() == row)
            selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        rows_.removeRowAt(row);
        if (deferring_) marks_.erase(marks_.begin() + row);
        shiftDeferredRows(row, -1);
    });
}

void QtJobListView::deleteAllRows() {
    onUiThread([&] {
        rows_.removeAll();
        // deferring_ stays as it is: an empty marks_ matches an empty model, so insertions that
        // follow can extend it from length zero.
        marks_.clear();
        marked_.clear();
        focusedRow_ = scrollRow_ = -1;
    });
}

std::string QtJobListView::cellText(int row, int column) const {
    return onUiThread([&] { return rows_.cell(row, column); });
}

void QtJobListView::setCellText(int row, int column, const std::string& text) {
    onUiThread([&] { rows_.setCell(row, column, text); });
}

bool QtJobListView::isRowSelected(int row) const {
    return onUiThread([&] {
        // While changes are kept aside the view's selection is out of date, so the marks give the
        // answer.
        if (deferring_) return marks_.at(static_cast<std::size_t>(row)) != 0;
        return list_.selectionModel()->isRowSelected(row, QModelIndex());
    });
}

void QtJobListView::setRowSelected(int row, bool selected) {
    onUiThread([&] {
        deferSelection();
        marks_.at(static_cast<std::size_t>(row)) = selected ? 1 : 0;
        // Unmarking leaves the row's entry in marked_, and marking twice adds a second one. Both
        // are harmless, because clearSelection merely writes 0 for each entry.
        if (selected) marked_.push_back(row);
    });
}

void QtJobListView::setRowFocused(int row, bool focused) {
    onUiThread([&] {
        deferSelection();
        // Taking the focus from a row counts only if that row has it: after row 5 is focused,
        // unfocusing row 3 leaves 5 focused.
        if (focused)
            focusedRow_ = row;
        else if (focusedRow_ == row)
            focusedRow_ = -1;
    });
}

void QtJobListView::clearSelection() {
    onUiThread([&] {
        deferSelection();
        // Visits only the rows marked since the last clearing, so adding many files one by one
        // does not sweep the whole list each time. Entries of deleted rows are -1 and are skipped
        // by the range test.
        for (const int row : marked_)
            if (row >= 0 && static_cast<std::size_t>(row) < marks_.size())
                marks_[static_cast<std::size_t>(row)] = 0;
        marked_.clear();
        focusedRow_ = -1;
    });
}

void QtJobListView::ensureVisible(int row) {
    onUiThread([&] {
        // A later call replaces the row. Scrolling alone needs no copy of the selection, hence
        // deferApply and not deferSelection.
        scrollRow_ = row;
        deferApply();
    });
}

void QtJobListView::focusList() {
    onUiThread([&] { list_.setFocus(Qt::OtherFocusReason); });
}

void QtJobListView::deferSelection() {
    deferApply();
    if (deferring_) return;
    deferring_ = true;
    // Starts from the view's own selection because the hand-over replaces it entirely: a row
    // selected earlier and not copied here would lose its selection when another row is marked.
    marks_.assign(static_cast<std::size_t>(rows_.rows()), 0);
    marked_.clear();
    for (const QModelIndex& index : list_.selectionModel()->selectedRows()) {
        marks_[static_cast<std::size_t>(index.row())] = 1;
        marked_.push_back(index.row());
    }
    const QModelIndex current = list_.selectionModel()->currentIndex();
    focusedRow_ = current.isValid() ? current.row() : -1;
}

void QtJobListView::deferApply() {
    // Many changes share one posted call. An early hand-over clears the flag while that call is
    // still queued; the call then applies whatever has gathered since, or nothing.
    if (applyPosted_) return;
    applyPosted_ = true;
    QMetaObject::invokeMethod(
        &applyContext_, [this] { applyDeferredChanges(); }, Qt::QueuedConnection);
}

void QtJobListView::shiftDeferredRows(int row, int by) {
    // A row inserted at `row` (by +1) or the row `row` deleted (by -1): the rows after it move.
    const auto shifted = [&](int at) {
        // With row 3 deleted, 2 stays, 3 becomes -1 and 5 becomes 4; with a row inserted at 3, 3
        // becomes 4. A value of -1 lies before every row and so stays -1.
        if (at < row) return at;
        if (by < 0 && at == row) return -1;
        return at + by;
    };
    if (deferring_)
        for (int& at : marked_)
            at = shifted(at);
    focusedRow_ = shifted(focusedRow_);
    scrollRow_ = shifted(scrollRow_);
}

void QtJobListView::applyDeferredChanges() {
    requireUiThread();
    applyPosted_ = false;
    if (deferring_) {
        deferring_ = false;
        QItemSelection selection;
        const int count = static_cast<int>(marks_.size());
        // Joins neighbouring marked rows into one range: marks 0 1 1 0 1 give the ranges 1 to 2
        // and 4 to 4. Setting first to last resumes the search behind the range.
        for (int first = 0; first < count; ++first) {
            if (marks_[static_cast<std::size_t>(first)] == 0) continue;
            int last = first;
            while (last + 1 < count && marks_[static_cast<std::size_t>(last + 1)] != 0)
                ++last;
            // Spans all columns, since isRowSelected and selectedRows count a row only when every
            // column of it is selected.
            selection.select(rows_.index(first, 0), rows_.index(last, JobColumn::Count - 1));
            first = last;
        }
        QItemSelectionModel* model = list_.selectionModel();
        model->select(selection, QItemSelectionModel::ClearAndSelect);
        // NoUpdate keeps the focused row from altering the selection just set. A focused row
        // outside the list gives no current row.
        model->setCurrentIndex(focusedRow_ >= 0 && focusedRow_ < rows_.rows() ? rows_.index(focusedRow_, 0)
                                                                              : QModelIndex(),
                               QItemSelectionModel::NoUpdate);
        marks_.clear();
        marked_.clear();
    }
    // Outside the block above, as ensureVisible may have been the only change, and after the focus
    // is set, so the requested row has the last word on the scroll position.
    if (scrollRow_ >= 0 && scrollRow_ < rows_.rows()) list_.scrollTo(rows_.index(scrollRow_, 0));
    scrollRow_ = -1;
}

void QtJobListView::setPathHeader(const std::string& text) {
    onUiThread([&] { rows_.setPathHeader(QString::fromStdString(text)); });
}

void QtJobListView::setControlEnabled(int controlId, bool enabled) {
    onUiThread([&] { control(controlId)->setEnabled(enabled); });
}

bool QtJobListView::isControlChecked(int controlId) const {
    return onUiThread([&] {
        // A control that is not a button counts as unchecked.
        const auto* button = qobject_cast<const QAbstractButton*>(control(controlId));
        return button != nullptr && button->isChecked();
    });
}

std::string QtJobListView::controlText(int controlId) const {
    return onUiThread([&] {
        QWidget* widget = control(controlId);
        // Text in an edit box is treated as a path, a button's caption as UTF-8; a widget of
        // another kind gives an empty string.
        if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return toBytes(edit->text());
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            return button->text().toStdString();
        return std::string();
    });
}

void QtJobListView::setControlText(int controlId, const std::string& text) {
    onUiThread([&] {
        QWidget* widget = control(controlId);
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            edit->setText(fromBytes(text));
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(QString::fromStdString(text));
    });
}

void QtJobListView::setControlIcon(int controlId, int iconId) {
    onUiThread([&] {
        if (auto* button = qobject_cast<QAbstractButton*>(control(controlId)))
            button->setIcon(iconResource(iconId));
    });
}

void QtJobListView::setPageEnabled(bool enabled) {
    onUiThread([&] {
        // Starting the timer here makes the first pumpEvents wait for a full interval. When the
        // page is enabled again, the kept changes reach the view before input does.
        if (!enabled) sinceLastPump_.start();
        if (enabled) applyDeferredChanges();
        page_.setInputBlocked(!enabled);
    });
}

void QtJobListView::pumpEvents() {
    onUiThread([&] {
        // A call 14 ms after the last pump returns, one at 15 ms goes on. A timer that was never
        // started does not hold the call back.
        if (sinceLastPump_.isValid() && sinceLastPump_.elapsed() < kPumpIntervalMs) return;
        applyDeferredChanges();
        QCoreApplication::processEvents();
        // Restarted after the events are handled, so slow painting does not use up the interval
        // meant for work.
        sinceLastPump_.start();
    });
}

QStringList QtJobListView::qtNameFilters(const std::string& filter) {
    QStringList filters;
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    // Takes label and patterns in pairs: "PDF Files (*.pdf)|*.pdf|All Files|*.*||" gives "PDF
    // Files (*.pdf)" and "All Files (*)". A last label without patterns is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        if (label.isEmpty()) break; // the extra "|" that ends the list
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // The dot in a Qt wildcard matches only a dot, so "*.*" would hide a file named README.
        for (QString& pattern : patterns)
            if (pattern.trimmed() == QLatin1String("*.*")) pattern = QStringLiteral("*");
        // A label that shows its patterns in parentheses shows Qt's form of them instead.
        const qsizetype open = label.lastIndexOf(QLatin1Char('('));
        if (open > 0 && label.endsWith(QLatin1Char(')'))) label = label.left(open).trimmed();
        filters << QStringLiteral("%1 (%2)").arg(label, patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

bool QtJobListView::chooseFilesToOpen(const std::string& title, const std::string& filter,
                                      const std::string& initialFolder, std::vector<std::string>& chosen) {
    return onUiThread([&] {
        // The program's own dialog, not the desktop's: its filters match names in any letter case, so
        // Report.PDF shows under "PDF Files (*.pdf)" like report.pdf.
        applyDeferredChanges();
        QFileDialog dialog(&page_, QString::fromStdString(title), fromBytes(initialFolder));
        dialog.setObjectName(QStringLiteral("openFileDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setNameFilters(qtNameFilters(filter));
        // Cancelling returns before chosen is cleared, so the caller's list keeps its contents.
        if (dialog.exec() != QDialog::Accepted) return false;
        chosen.clear();
        for (const QString& file : dialog.selectedFiles())
            chosen.push_back(toBytes(file));
        return true;
    });
}

MessageResult QtJobListView::messageBox(const std::string& text, const std::string& caption, MessageIcon icon,
                                        MessageButtons buttons) {
    return onUiThread([&] {
        QMessageBox::Icon qtIcon = QMessageBox::Information;
        if (icon == MessageIcon::Error) qtIcon = QMessageBox::Critical;
        if (icon == MessageIcon::Warning) qtIcon = QMessageBox::Warning;
        QMessageBox::StandardButtons qtButtons = QMessageBox::Ok;
        // The escape button is the answer given by Esc or by closing the box: the declining one
        // where there is a choice, otherwise Ok.
        QMessageBox::StandardButton escape = QMessageBox::Ok;
        if (buttons == MessageButtons::OkCancel) {
            qtButtons = QMessageBox::Ok | QMessageBox::Cancel;
            escape = QMessageBox::Cancel;
        } else if (buttons == MessageButtons::YesNo) {
            qtButtons = QMessageBox::Yes | QMessageBox::No;
            escape = QMessageBox::No;
        }
        QString shown = QString::fromStdString(text);
        shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        // exec runs an event loop, so the list behind the box must already show its current
        // selection.
        applyDeferredChanges();
        QMessageBox box(qtIcon, QString::fromStdString(caption), shown, qtButtons, &page_);
        box.setEscapeButton(escape);
        switch (box.exec()) {
        case QMessageBox::Ok:
            return MessageResult::Ok;
        case QMessageBox::Yes:
            return MessageResult::Yes;
        case QMessageBox::No:
            return MessageResult::No;
        case QMessageBox::Cancel:
            return MessageResult::Cancel;
        default:
            return buttons == MessageButtons::YesNo      ? MessageResult::No
                   : buttons == MessageButtons::OkCancel ? MessageResult::Cancel
                                                         : MessageResult::Ok;
        }
    });
}

void QtJobListView::sendConvertState(int running) {
    onUiThread([&] {
        if (QWidget* window = page_.mainWindow()) {
            // The event can live on the stack because sendEvent returns only after it has been
            // handled. A page without a main window sends nothing.
            ConvertStateEvent event(running);
            QCoreApplication::sendEvent(window, &event);
        }
    });
}
