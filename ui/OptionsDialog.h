#pragma once

#include "ConvertOptions.h"

#include <QDialog>

#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The conversion options dialog: the PDF's user and owner passwords, the resolution of the page
// images and the page range (all pages, or the pages from one number to another). It shows the
// options it is given and returns what the user chose: OK (or Enter) returns the options as entered,
// Cancel (or Escape) nothing; the caller stores them.
//
// The numbers are returned as typed (digits only), an emptied box as an empty text; their readers
// supply the defaults and limits. range is the radio choice: 0 "All Pages", 1 "Selected Pages", -1
// neither (which also means all pages). From and To are enabled unless "All Pages" is chosen, and are
// returned either way. Each box gives at most its first 255 bytes of text.
//
// The passwords show only masked (an emptied box removes the password; the caller stores them in
// their protected form); they appear nowhere else: not in a title, a tooltip or what accessibility
// tools are told about the boxes. When a password is typed but no per-user key can be had to protect
// it (its folder cannot be made: a file in its place, a read-only folder, a full disk), OK says so in
// a message box of the dialog's own, with where and why and what to do, and the dialog stays open.
//
// The dialog opens with the focus on OK, its first stop; Tab goes on to Cancel, the page range, the
// passwords and the resolution.
class OptionsDialog final : public QDialog {
    Q_OBJECT
  public:
    // A dialog owned by `parent` that shows `options`.
    explicit OptionsDialog(const EnteredOptions& options, QWidget* parent = nullptr);

    // Runs the dialog modally; the options as entered when it was closed with OK, nothing after Cancel.
    std::optional<EnteredOptions> ask();

    // The options as the dialog shows them now.
    EnteredOptions entered();

  public slots:
    // OK: closes the dialog with the result Accepted; or, when a password cannot be stored, tells the
    // user and stays open (see above).
    void accept() override;

  private:
    void createControls();
    // Fills the controls from the options the dialog was given and puts the focus on OK.
    void showOptions();
    // The range choice of the radio buttons (0 "All Pages", 1 "Selected Pages", -1 neither), and
    // checking the button a choice names (neither for any other value).
    int shownRangeChoice() const;
    void showRangeChoice(int choice);
    void setRangeBoxesEnabled(bool enabled);

    EnteredOptions options_;

    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QGroupBox* rangeGroup_ = nullptr;
    QRadioButton* allPagesRadio_ = nullptr;
    QRadioButton* selectedPagesRadio_ = nullptr;
    QLabel* fromLabel_ = nullptr;
    QLabel* toLabel_ = nullptr;
    QLineEdit* fromEdit_ = nullptr;
    QLineEdit* toEdit_ = nullptr;
    QGroupBox* passwordGroup_ = nullptr;
    QLabel* userLabel_ = nullptr;
    QLineEdit* userPasswordEdit_ = nullptr;
    QLabel* ownerLabel_ = nullptr;
    QLineEdit* ownerPasswordEdit_ = nullptr;
    QGroupBox* dpiGroup_ = nullptr;
    QLineEdit* dpiEdit_ = nullptr;
};
