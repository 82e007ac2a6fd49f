/*
 * Runs Qt's own file dialogs modally and translates between the program's byte-string paths and
 * filter text and the forms Qt takes. Each dialog is a local object whose selection is read only
 * after it was accepted; a cancelled one gives nullopt.
 */
#include "FileDialogs.h"

#include "FileSystem.h"
#include "ModalWindows.h"
#include "TextBytes.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>

namespace FileDialogs {

std::optional<QString> chooseFolder(QWidget* owner, const QString& title, const char* objectName,
                                    const std::string& startFolder) {
    QString start = startFolder.empty() ? QString() : fromBytes(ExpandHomeFolder(startFolder));
    // Climbs one folder per turn: with "/home/a/gone/deep" where "gone" does not exist, it tries
    // "/home/a/gone", then "/home/a". A relative name without a slash has "." above it and the
    // root has itself; both empty `start`, which ends the loop and leaves the home folder.
    while (!start.isEmpty() && !QFileInfo(start).isDir()) {
        const QString above = QFileInfo(QDir::cleanPath(start)).path();
        start = above == start || above == QLatin1String(".") ? QString() : above;
    }
    QFileDialog dialog(owner, title, start.isEmpty() ? QDir::homePath() : start);
    dialog.setObjectName(QLatin1String(objectName));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (ModalWindows::exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString folder = dialog.selectedFiles().constFirst();
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

std::optional<std::vector<std::string>> chooseFilesToOpen(QWidget* owner, const QString& title,
                                                          const std::string& filter,
                                                          const std::string& initialFolder) {
    QFileDialog dialog(owner, title, fromBytes(initialFolder));
    dialog.setObjectName(QStringLiteral("openFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(qtNameFilters(filter));
    // The detail view's columns as wide as their contents, so that sizes and types show whole.
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        // Starts at 1, so column 0 keeps its own resize mode. The view is looked up by the name Qt
        // gives it inside the dialog; if it is not found, the dialog just keeps its default
        // widths.
        for (int column = 1; column < details->header()->count(); ++column)
            details->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    if (ModalWindows::exec(dialog) != QDialog::Accepted) return std::nullopt;
    std::vector<std::string> chosen;
    for (const QString& file : dialog.selectedFiles())
        chosen.push_back(toBytes(file));
    return chosen;
}

// "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*||" splits into six parts, the last two empty. It
// gives "PDF Files (*.pdf)" and "All Files (*)", then stops at the empty label. A last label
// without patterns after it is dropped.
QStringList qtNameFilters(const std::string& filter) {
    QStringList filters;
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        if (label.isEmpty()) break; // the extra "|" that ends the list
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // Qt would match "*.*" only against names that contain a dot, hiding files without an
        // extension.
        for (QString& pattern : patterns)
            if (pattern.trimmed() == QLatin1String("*.*")) pattern = QStringLiteral("*");
        // A label that shows its patterns in parentheses shows Qt's form of them instead.
        const qsizetype open = label.lastIndexOf(QLatin1Char('('));
        // The test is for more than 0, so a label that is nothing but a parenthesis keeps its
        // text.
        if (open > 0 && label.endsWith(QLatin1Char(')'))) label = label.left(open).trimmed();
        filters << QStringLiteral("%1 (%2)").arg(label, patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

} // namespace FileDialogs
