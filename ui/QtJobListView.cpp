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
#include <QSignalBlocker>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kPumpIntervalMs = 15;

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

void QtJobListView::requireUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread())
        qFatal("QtJobListView: a widget of the file list page was touched off the interface thread");
}

QWidget* QtJobListView::control(int controlId) const {
    QWidget* widget = page_.control(controlId);
    if (widget == nullptr) qFatal("QtJobListView: the file list page has no control %d", controlId);
    return widget;
}

int QtJobListView::rowCount() const {
    return onUiThread([&] { return rows_.rows(); });
}

void QtJobListView::insertRow(int row, const RowCells& cells) {
    onUiThread([&] { rows_.insertRowCells(row, cells); });
}

void QtJobListView::deleteRow(int row) {
    onUiThread([&] { rows_.removeRowAt(row); });
}

void QtJobListView::deleteAllRows() {
    onUiThread([&] {
        pendingScrollRow_ = -1;
        rows_.removeAll();
    });
}

std::string QtJobListView::cellText(int row, int column) const {
    return onUiThread([&] { return rows_.cell(row, column); });
}

void QtJobListView::setCellText(int row, int column, const std::string& text) {
    onUiThread([&] { rows_.setCell(row, column, text); });
}

bool QtJobListView::isRowSelected(int row) const {
    return onUiThread([&] { return list_.selectionModel()->isRowSelected(row, QModelIndex()); });
}

void QtJobListView::setRowSelected(int row, bool selected) {
    onUiThread([&] {
        const QSignalBlocker quiet(quiet_ ? list_.selectionModel() : nullptr);
        list_.selectionModel()->select(
            rows_.index(row, 0), (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                     QItemSelectionModel::Rows);
    });
}

void QtJobListView::setRowFocused(int row, bool focused) {
    onUiThread([&] {
        QItemSelectionModel* selection = list_.selectionModel();
        const QSignalBlocker quiet(quiet_ ? selection : nullptr);
        if (focused)
            selection->setCurrentIndex(rows_.index(row, 0), QItemSelectionModel::NoUpdate);
        else if (selection->currentIndex().row() == row)
            selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    });
}

void QtJobListView::clearSelection() {
    onUiThread([&] {
        const QSignalBlocker quiet(quiet_ ? list_.selectionModel() : nullptr);
        list_.selectionModel()->clear();
    });
}

void QtJobListView::ensureVisible(int row) {
    onUiThread([&] {
        if (quiet_)
            pendingScrollRow_ = row;
        else
            list_.scrollTo(rows_.index(row, 0));
    });
}

void QtJobListView::focusList() {
    onUiThread([&] { list_.setFocus(Qt::OtherFocusReason); });
}

void QtJobListView::setPathHeader(const std::string& text) {
    onUiThread([&] { rows_.setPathHeader(QString::fromStdString(text)); });
}

void QtJobListView::setControlEnabled(int controlId, bool enabled) {
    onUiThread([&] { control(controlId)->setEnabled(enabled); });
}

bool QtJobListView::isControlChecked(int controlId) const {
    return onUiThread([&] {
        const auto* button = qobject_cast<const QAbstractButton*>(control(controlId));
        return button != nullptr && button->isChecked();
    });
}

std::string QtJobListView::controlText(int controlId) const {
    return onUiThread([&] {
        QWidget* widget = control(controlId);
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
        if (!enabled) {
            quiet_ = true;
            sinceLastPump_.start();
            page_.setInputBlocked(true);
            return;
        }
        quiet_ = false;
        flushQuietChanges();
        page_.setInputBlocked(false);
    });
}

void QtJobListView::pumpEvents() {
    onUiThread([&] {
        if (sinceLastPump_.isValid() && sinceLastPump_.elapsed() < kPumpIntervalMs) return;
        flushQuietChanges();
        QCoreApplication::processEvents();
        sinceLastPump_.start();
    });
}

void QtJobListView::flushQuietChanges() {
    if (pendingScrollRow_ >= 0 && pendingScrollRow_ < rows_.rows())
        list_.scrollTo(rows_.index(pendingScrollRow_, 0));
    pendingScrollRow_ = -1;
    list_.viewport()->update();
}

QStringList QtJobListView::qtNameFilters(const std::string& filter) {
    QStringList filters;
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        if (label.isEmpty()) break; // the extra "|" that ends the list
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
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
        QFileDialog dialog(&page_, QString::fromStdString(title), fromBytes(initialFolder));
        dialog.setObjectName(QStringLiteral("openFileDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setNameFilters(qtNameFilters(filter));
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
            ConvertStateEvent event(running);
            QCoreApplication::sendEvent(window, &event);
        }
    });
}
