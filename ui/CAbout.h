#pragma once

#include "CPage.h"

#include <QString>
#include <string>

class HyperLink;
class QLabel;
class QPushButton;

// The help and about page, the main window's third page: the program's name and version, the maker's
// notice, the maker's home page and support e-mail address as links, "Check for Updates..." (the
// update dialog, CUpDlg) and Help, which opens the user guide "help.html" beside the executable in the
// browser. The page holds no settings; its texts are set once, when it is made.
class CAbout final : public CPage {
    Q_OBJECT
  public:
    explicit CAbout(QWidget* host);

    // "Brindlex Lumarch  -  Version: 5.0", the page's title line.
    static QString titleLine();

    // The user guide: "help.html" in the executable's folder (never the current folder); empty when
    // that folder cannot be found.
    static std::string helpFile();

    // Opens the user guide with the desktop's default handler (DesktopOpener); a missing guide or a
    // failing handler leaves the page as it was.
    void OnHelp();

    // Runs the update dialog modally, owned by the main window, and destroys it when it closes.
    void OnCheckForUpdates();

  private:
    void createControls();
    void OnInitDialog();

    QLabel* title_ = nullptr;
    QPushButton* updateButton_ = nullptr;
    HyperLink* homePageLink_ = nullptr;
    HyperLink* emailLink_ = nullptr;
    QPushButton* helpButton_ = nullptr;
};
