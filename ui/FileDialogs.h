#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

class QWidget;

// The program's file and folder dialogs: its own (not the desktop's), so that their filters match
// names in any letter case (Report.PDF shows under "PDF Files (*.pdf)" like report.pdf) and they look
// the same on every desktop. Both run modally (ModalWindows), owned by `owner`.
namespace FileDialogs {

// Asks for one folder, starting in `startFolder` ("~/" standing for the home folder) or, when that is
// not an existing folder, in the nearest existing folder above it, else in the home folder; shows
// folders only. The dialog is named `objectName` and titled `title`. Returns the chosen folder's path
// (no "/" at its end, but for "/"), nothing when the dialog was cancelled or gave no folder.
std::optional<QString> chooseFolder(QWidget* owner, const QString& title, const char* objectName,
                                    const std::string& startFolder = {});

// Asks for existing files to open, several at a time, starting in `initialFolder`, with `filter`
// ("label|patterns|..." pairs ended by an extra "|", the first chosen at the start). Returns the full
// paths of the chosen files as the file system's bytes, in the dialog's order; nothing when cancelled.
std::optional<std::vector<std::string>> chooseFilesToOpen(QWidget* owner, const QString& title,
                                                          const std::string& filter,
                                                          const std::string& initialFolder);

// `filter` as Qt's name filters: each label with its patterns in parentheses, "*.*" (every file)
// written "*".
QStringList qtNameFilters(const std::string& filter);

} // namespace FileDialogs
