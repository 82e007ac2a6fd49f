#pragma once

#include "UpdateChecker.h"

#include <QDialog>
#include <QString>

class LinkLabel;
class QLabel;
class QPushButton;

// The update check's answer: a small modal dialog that shows the running version, the version the
// update server publishes (UpdateChecker's result) and the verdict: a link to the download page
// (Product::kDownloadPage) when the published version is newer, "You are running the latest
// version." otherwise, "Cannot connect to remote server." when no answer came, "The update server
// answered with error <status>." for an error page and "The update server's answer was not a version
// number." for any other answer that is no version; those show no published version and no link.
// Nothing is downloaded or installed: the link only opens the page in the browser. OK, Enter and
// Escape close it.
class UpdateDialog final : public QDialog {
    Q_OBJECT
  public:
    // A dialog owned by `owner` (the main window) that shows `result`: the running version, and the
    // published one with the verdict, or the connection failure. Not shown yet.
    UpdateDialog(QWidget* owner, const UpdateChecker::Result& result);

    // Runs the dialog modally until OK, Enter, Escape or its close button ends it.
    int showModal();

    // "v 5.0": the version with one decimal, rounded as the C library's printf rounds (the exact value
    // of the float, a tie to the even digit), "." as the decimal point.
    static QString formatVersion(float version);

  private:
    void showAnswer();
    void createControls();

    UpdateChecker::Result result_;
    QLabel* runningVersion_ = nullptr;
    QLabel* latestVersion_ = nullptr;
    QLabel* verdict_ = nullptr;
    LinkLabel* downloadLink_ = nullptr;
    QPushButton* okButton_ = nullptr;
};
