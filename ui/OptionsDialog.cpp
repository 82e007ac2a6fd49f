/*
 * Builds a fixed layout of passwords, resolution and page range, fills it from a copy of the
 * caller's options and reads the result back from the controls. The constructor creates the
 * controls before it fills them; ask() then runs the dialog and calls entered() only after
 * acceptance. OK passes through accept(), which first makes sure a key can be had when either
 * password box has text. The radio buttons' toggled signals keep the From and To boxes in step
 * with the choice.
 */
#include "OptionsDialog.h"

#include "DialogUnits.h"
#include "ModalWindows.h"
#include "PasswordProtection.h"
#include "TextBytes.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

namespace {

// Sizes and positions share one unit: the password group ends at 6 + 282 = 288 of 298 across, the
// buttons at 132 + 14 = 146 of 153 down.
constexpr int kWidthUnits = 298;
constexpr int kHeightUnits = 153;
// The limit counts UTF-8 bytes, not characters: 255 ASCII letters fit, but of letters that take
// two bytes each only 127 (254 bytes).
constexpr int kMaxBoxBytes = 255;

constexpr char kPasswordNotStored[] =
    "The password cannot be stored: the key that protects it cannot be kept in\n%1\n(%2).\n\n"
    "Make sure that folder can be made and written (no file in its place, a writable folder above "
    "it, room on the disk), then press OK again. To keep the other options without a password, "
    "empty the password boxes and press OK.";

// The pattern lets the box be empty and sets no range, so 9999 can be typed as a DPI; the
// validator is owned by the box and goes with it.
QLineEdit* makeNumberBox(QWidget* dialog, const char* objectName, const char* accessibleName, int x, int y,
                         int width, int height) {
    auto* box = DialogUnits::create<QLineEdit>(dialog, objectName, x, y, width, height);
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
    box->setAccessibleName(QLatin1String(accessibleName));
    return box;
}

QLineEdit* makePasswordBox(QWidget* dialog, const char* objectName, const char* accessibleName, int x, int y,
                           int width, int height) {
    auto* box = DialogUnits::create<QLineEdit>(dialog, objectName, x, y, width, height);
    box->setEchoMode(QLineEdit::Password);
    box->setAccessibleName(QLatin1String(accessibleName));
    return box;
}

} // namespace

OptionsDialog::OptionsDialog(const EnteredOptions& options, QWidget* parent)
    : QDialog(parent), options_(options) {
    DialogUnits::setUpDialog(this, "optionsDialog", QStringLiteral("Dialog"), kWidthUnits, kHeightUnits);
    createControls();
    showOptions();
}

void OptionsDialog::createControls() {
    using DialogUnits::create;
    okButton_ = create<QPushButton>(this, "okButton", QStringLiteral("OK"), 186, 132, 50, 14);
    okButton_->setDefault(true);
    cancelButton_ = create<QPushButton>(this, "cancelButton", QStringLiteral("Cancel"), 240, 132, 50, 14);

    rangeGroup_ = create<QGroupBox>(this, "pageRangeGroup", QStringLiteral("Page Range"), 78, 84, 210, 40);
    allPagesRadio_ =
        create<QRadioButton>(this, "allPagesRadio", QStringLiteral("All Pages"), 84, 102, 45, 10);
    selectedPagesRadio_ =
        create<QRadioButton>(this, "selectedPagesRadio", QStringLiteral("Selected Pages"), 132, 102, 65, 10);
    fromLabel_ = create<QLabel>(this, "fromLabel", QStringLiteral("From:"), 204, 97, 20, 8);
    toLabel_ = create<QLabel>(this, "toLabel", QStringLiteral("To:"), 204, 109, 12, 8);
    fromEdit_ = makeNumberBox(this, "fromEdit", "From", 234, 96, 40, 12);
    toEdit_ = makeNumberBox(this, "toEdit", "To", 234, 108, 40, 12);

    passwordGroup_ = create<QGroupBox>(this, "passwordGroup", QStringLiteral("PDF Passwords"), 6, 6, 282, 72);
    userLabel_ = create<QLabel>(this, "userPasswordLabel", QStringLiteral("User Password:"), 18, 18, 51, 8);
    userPasswordEdit_ = makePasswordBox(this, "userPasswordEdit", "User Password", 18, 30, 258, 12);
    ownerLabel_ =
        create<QLabel>(this, "ownerPasswordLabel", QStringLiteral("Owner Password:"), 18, 48, 58, 8);
    ownerPasswordEdit_ = makePasswordBox(this, "ownerPasswordEdit", "Owner Password", 18, 60, 258, 12);

    dpiGroup_ = create<QGroupBox>(this, "dpiGroup", QStringLiteral("DPI(72-600)"), 6, 84, 66, 40);
    dpiEdit_ = makeNumberBox(this, "dpiEdit", "DPI (72-600)", 18, 102, 42, 12);

    fromLabel_->setBuddy(fromEdit_);
    toLabel_->setBuddy(toEdit_);
    userLabel_->setBuddy(userPasswordEdit_);
    ownerLabel_->setBuddy(ownerPasswordEdit_);

    // The group boxes only frame their controls, which lie above them.
    for (QGroupBox* group : {rangeGroup_, passwordGroup_, dpiGroup_})
        group->lower();

    // Tab visits the controls in the order they are made above, which is the dialog's own: OK, Cancel,
    // the page range, the passwords, the resolution. The radio pair is one stop; the arrow keys move
    // between its buttons.
    QWidget* const tabOrder[] = {okButton_,           cancelButton_,      allPagesRadio_,
                                 selectedPagesRadio_, fromEdit_,          toEdit_,
                                 userPasswordEdit_,   ownerPasswordEdit_, dpiEdit_};
    // Each call places one control right after the one before it, so the pairs are linked from
    // first to last to form the whole chain.
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    connect(okButton_, &QPushButton::clicked, this, &OptionsDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &OptionsDialog::reject);
    // However a radio button comes to be checked (click, arrow key), the boxes follow it.
    connect(allPagesRadio_, &QRadioButton::toggled, this, [this](bool checked) {
        // A switch makes both buttons emit toggled, one with false and one with true; acting only
        // on true makes the order of the two signals irrelevant.
        if (checked) setRangeBoxesEnabled(false);
    });
    connect(selectedPagesRadio_, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) setRangeBoxesEnabled(true);
    });
}

void OptionsDialog::showOptions() {
    userPasswordEdit_->setText(QString::fromUtf8(options_.user));
    ownerPasswordEdit_->setText(QString::fromUtf8(options_.owner));
    dpiEdit_->setText(QString::fromStdString(options_.dpi));
    fromEdit_->setText(QString::fromStdString(options_.from));
    toEdit_->setText(QString::fromStdString(options_.to));
    showRangeChoice(options_.range);
    // With range -1 no button gets checked and no toggled(true) arrives, so the boxes are set here
    // as well: 0 disables them, 1 and -1 enable them.
    setRangeBoxesEnabled(options_.range != 0);
    okButton_->setFocus(); // the first stop
}

int OptionsDialog::shownRangeChoice() const {
    return allPagesRadio_->isChecked() ? 0 : selectedPagesRadio_->isChecked() ? 1 : -1;
}

void OptionsDialog::showRangeChoice(int choice) {
    if (choice == 0 || choice == 1) {
        QRadioButton* checked = choice == 0 ? allPagesRadio_ : selectedPagesRadio_;
        QRadioButton* other = choice == 0 ? selectedPagesRadio_ : allPagesRadio_;
        checked->setChecked(true);
        // Tab enters the pair at its checked button (later at the one that had the focus last).
        other->setFocusPolicy(static_cast<Qt::FocusPolicy>(other->focusPolicy() & ~Qt::TabFocus));
        return;
    }
    // Neither button may be checked: the pair stops excluding each other while both are cleared.
    for (QRadioButton* radio : {allPagesRadio_, selectedPagesRadio_}) {
        // Qt ignores setChecked(false) on the checked button of an exclusive pair, so exclusion
        // has to be off first; it is turned back on so that a later click again clears the other
        // button.
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
    }
}

std::optional<EnteredOptions> OptionsDialog::ask() {
    if (ModalWindows::exec(*this) != QDialog::Accepted) return std::nullopt;
    return entered();
}

// Reads the controls, not options_, so edits show at once. A disabled box still gives its text:
// From 3 and To 5 typed before a switch to All Pages come back with range 0.
EnteredOptions OptionsDialog::entered() {
    EnteredOptions options;
    options.user = utf8Prefix(userPasswordEdit_->text(), kMaxBoxBytes);
    options.owner = utf8Prefix(ownerPasswordEdit_->text(), kMaxBoxBytes);
    options.dpi = utf8Prefix(dpiEdit_->text(), kMaxBoxBytes);
    options.from = utf8Prefix(fromEdit_->text(), kMaxBoxBytes);
    options.to = utf8Prefix(toEdit_->text(), kMaxBoxBytes);
    options.range = shownRangeChoice();
    return options;
}

void OptionsDialog::accept() {
    // A password is stored only in its protected form. When no key can be had to protect it, the user
    // hears so and the dialog stays open with everything as typed: nothing is returned, and nothing
    // the settings held is lost.
    if (!userPasswordEdit_->text().isEmpty() || !ownerPasswordEdit_->text().isEmpty()) {
        // The key is asked for only when there is a password to protect, so with both boxes empty
        // OK goes through whatever the state of the key's folder.
        if (const auto problem = PreparePasswordKey()) {
            // Both values go into a single arg() call, because chained calls would take a %1 or %2
            // inside the folder's path for a placeholder.
            const QString text =
                QLatin1String(kPasswordNotStored)
                    .arg(fromBytes(problem->place), QString::fromLocal8Bit(problem->reason.c_str()));
            ModalWindows::message(this, QMessageBox::Warning, text);
            (userPasswordEdit_->text().isEmpty() ? ownerPasswordEdit_ : userPasswordEdit_)->setFocus();
            // Leaving before QDialog::accept() sets no result and hides nothing, so the exec()
            // that ask() waits in goes on.
            return;
        }
    }
    QDialog::accept();
}

// Disabling leaves the text in place, so a range typed earlier is there again after a switch to
// All Pages and back.
void OptionsDialog::setRangeBoxesEnabled(bool enabled) {
    fromEdit_->setEnabled(enabled);
    toEdit_->setEnabled(enabled);
}
