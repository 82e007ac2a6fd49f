#pragma once

#include "UpdateChecker.h"
#include "WindowPage.h"

#include <QString>

#include <memory>
#include <string>

class LinkLabel;
class QLabel;
class QPushButton;

// The help and about page, the main window's third page: the program's name and version, the maker's
// notice, the maker's home page and support e-mail address as links, "Check for Updates..." and
// Help, which opens the user guide "help.html" beside the executable in the browser. The page holds
// no settings but the update server it asks (UpdateHost); its texts are set once, when it is made.
//
// While the update check waits for the server, every window goes on painting but the program takes
// no input and no window closes, so neither a second check nor a run can start under it; the pointer
// shows it is busy. The answer then shows in the update dialog (UpdateDialog), owned by the main window.
class AboutPage final : public WindowPage {
    Q_OBJECT
  public:
    AboutPage(QWidget* host, const PageServices& services);
    ~AboutPage() override;

    // "Brindlex Lumarch  -  Version: 5.0", the page's title line.
    static QString titleLine();

    // The user guide: "help.html" in the executable's folder (never the current folder); empty when
    // that folder cannot be found.
    static std::string helpFile();

    // Opens the user guide with the desktop's default handler (DesktopOpener); a missing guide or a
    // failing handler leaves the page as it was.
    void openHelp();

    // Starts the update check; the update dialog shows its answer once it has come.
    void checkForUpdates();

    UpdateChecker& updateChecker() { return checker_; }

  private:
    class InputBlock;

    void createControls();
    void showProductDetails();
    void showUpdateAnswer(const UpdateChecker::Result& result);

    const SettingsStore& settings_;
    UpdateChecker checker_;
    std::unique_ptr<InputBlock> waiting_; // while the check waits for the server
    QLabel* title_ = nullptr;
    QPushButton* updateButton_ = nullptr;
    LinkLabel* homePageLink_ = nullptr;
    LinkLabel* emailLink_ = nullptr;
    QPushButton* helpButton_ = nullptr;
};
