// The conversion options dialog, opened from the file list page's Settings button: what it shows of the
// stored options, what OK writes and in which order, what the page and the next run make of it, Cancel,
// the keys, the digits-only boxes, and that the passwords show nowhere but masked.

#include "OptionsDialog.h"
#include "FaultyStorage.h"
#include "FileListPage.h"
#include "MainWindow.h"
#include "PasswordProtection.h"
#include "Settings.h"
#include "UiTestSupport.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#ifndef FAKE_CORVASET_WORKER
#error "FAKE_CORVASET_WORKER must name the stand-in worker"
#endif

namespace {

// Two minutes is a ceiling, not a delay: the wait in convertEcho() returns as soon as its
// condition holds, so the full time passes only when a run does not end.
constexpr int kRunTimeoutMs = 120000;

// Decodes UTF-8 and keeps NUL characters inside the text, which converterVector() relies on to
// split the worker's arguments.
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Reads in binary mode so that every byte arrives unchanged, NULs included. A file that cannot be
// opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The settings file's lines.
QStringList lines(const std::string& content) {
    // SkipEmptyParts drops the empty piece after the final newline, and any blank line with it, so
    // comparisons made through this helper do not see blank lines.
    return q(content).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Everything accessibility tools can read of `widget`: its name, description, value and help, and
// the text of a text field, whole and word by word.
QStringList accessibleTexts(QWidget* widget) {
    // A widget without an accessible interface gives an empty list. The masking test also looks
    // for the box's name in the list, so such a widget fails there and does not pass for one that
    // reveals nothing.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    if (accessible == nullptr) return {};
    QStringList texts;
    for (QAccessible::Text kind :
         {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
        texts << accessible->text(kind);
    if (QAccessibleTextInterface* text = accessible->textInterface()) {
        texts << text->text(0, text->characterCount());
        // Asks at each offset for the word and the line around it, because a screen reader can
        // fetch text that way as well as whole. Texts repeat in the list, which does not matter to
        // a search; start and end are required by the call and not used.
        for (int offset = 0; offset < text->characterCount(); ++offset) {
            int start = 0, end = 0;
            texts << text->textAtOffset(offset, QAccessible::WordBoundary, &start, &end);
            texts << text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
        }
    }
    if (QAccessibleValueInterface* value = accessible->valueInterface())
        texts << value->currentValue().toString();
    return texts;
}

} // namespace

// Each test writes a settings file in a scratch folder, builds the main window on it with open(),
// works the dialog inside withOptionsDialog(), and then compares the file, a reopened dialog or
// the arguments the worker received. Settings are written before open() so that the window starts
// with them. A failed QVERIFY or QCOMPARE returns only from the function or lambda it stands in,
// so a failure in a helper marks the test as failed but does not stop it.
class OptionsDialogTest : public QObject {
    Q_OBJECT

  private:
    // The window is built on this object's store, so scratch has to outlive frame; cleanup() keeps
    // that order.
    std::unique_ptr<UiScratch> scratch;
    std::unique_ptr<MainWindow> frame;
    // Null when the variable was not set at all, which differs from set but empty; cleanup() needs
    // the difference to restore it exactly.
    QByteArray savedConfigHome;

    // The worker path is left empty by the tests that never convert. Those that do must pass one,
    // since the arguments they check come from a file the worker leaves.
    void open(const std::string& worker = {}) {
        frame = openMainWindow(scratch->store(), worker);
        QVERIFY(frame);
    }
    // Opens the options dialog from the Settings button and hands it to `handle`, which must close it.
    void withOptionsDialog(std::function<void(OptionsDialog*)> handle) {
        // Turns true only when the dialog really came up. Without it, a Settings button that
        // opened nothing would let the test pass with none of the checks in the handler run.
        bool opened = false;
        // The answer has to be arranged before the click, because the dialog is handled while the
        // click is still being processed and opened is checked straight after it.
        answerNext<OptionsDialog>([&](OptionsDialog* dialog) {
            opened = true;
            // A failed check inside handle skips the rest of that lambda, including the click that
            // would have closed the dialog.
            handle(dialog);
            if (dialog->isVisible()) dialog->reject(); // a check inside failed: the test goes on to fail
        });
        QTest::mouseClick(child<QPushButton>(frame.get(), "settingsButton"), Qt::LeftButton);
        QVERIFY(opened);
    }
    // What the dialog shows: the five boxes' texts, then the radio buttons' and boxes' states.
    static QStringList shown(OptionsDialog* dialog) {
        QStringList texts;
        // Callers cut the list by position: mid(0, 2) is the two passwords, mid(2) is dpi, From
        // and To, and mid(0, 3) is the passwords and dpi.
        for (const char* name : {"userPasswordEdit", "ownerPasswordEdit", "dpiEdit", "fromEdit", "toEdit"})
            texts << child<QLineEdit>(dialog, name)->text();
        return texts;
    }
    static QLineEdit* box(OptionsDialog* dialog, const char* name) { return child<QLineEdit>(dialog, name); }
    // Types key by key, so the box's own input rules apply to each character as they would for a
    // user. The keys go straight to the box without moving the focus, and a disabled box takes
    // none. An empty text just empties the box.
    static void retype(OptionsDialog* dialog, const char* name, const QString& text) {
        box(dialog, name)->clear();
        QTest::keyClicks(box(dialog, name), text);
    }
    // The dialog may still be open afterwards, as OK can refuse what was typed; tests that care
    // check isVisible() next.
    static void clickOk(OptionsDialog* dialog) {
        QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
    }
    // The argument vector the stand-in worker received for docs/echo.pdf in the last run.
    QStringList converterVector() const {
        const std::string vector = readFile(scratch->path("docs/echo/vector"));
        // Each argument ends with a NUL, so splitting leaves one empty piece at the end: "-r",
        // NUL, "150", NUL gives "-r", "150" and "". Only that last piece is removed, so an empty
        // argument in the middle would stay visible.
        QStringList arguments = q(vector).split(QLatin1Char('\0'));
        if (!arguments.isEmpty() && arguments.last().isEmpty()) arguments.removeLast();
        // Leaves out the first three entries, so that the tests compare only the options, such as
        // "-r", "150". A shorter list gives an empty one.
        return arguments.mid(3);
    }
    void convertEcho() {
        // Removes the previous run's output, so that converterVector() cannot read old arguments
        // when a test converts more than once. On the first run there is nothing to remove, which
        // is no error.
        std::filesystem::remove_all(scratch->path("docs/echo"));
        auto* convert = child<QToolButton>(frame.get(), "convertButton");
        QTest::mouseClick(convert, Qt::LeftButton);
        // The button reading "Convert" again is taken as the end of the run. The macro keeps the
        // event loop going while it waits, which the window needs in order to follow the run.
        QTRY_COMPARE_WITH_TIMEOUT(convert->text(), QStringLiteral("Convert"), kRunTimeoutMs);
    }

  private slots:
    // Runs before every test function and again before every data row, so no row sees the settings
    // or the key of another.
    void init() {
        scratch = std::make_unique<UiScratch>();
        // The per-user key that protects the passwords goes into the scratch folder too.
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        // aPasswordThatCannotBeStoredIsNotDroppedSilently() puts its obstacles at this same path,
        // so the two must change together.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(scratch->path("config")));
    }

    void cleanup() {
        // The window goes first, while the store it was opened on still exists.
        frame.reset();
        scratch.reset();
        // Unset and empty are restored differently: writing back an empty value would leave the
        // variable defined where it had not been.
        if (savedConfigHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfigHome);
    }

    void opensWithTheStoredOptionsAndOkStoresThemAsShown_data() {
        QTest::addColumn<QString>("range");
        QTest::addColumn<QList<bool>>("radios"); // All Pages, Selected Pages checked
        QTest::addColumn<bool>("rangeBoxesEnabled");
        QTest::addColumn<QString>("stored");
        QTest::newRow("all pages") << "0" << QList<bool>{true, false} << false << "0";
        QTest::newRow("selected pages") << "1" << QList<bool>{false, true} << true << "1";
        // 2 matches neither button, so both open unchecked. The range boxes are enabled as they
        // are for 1, and OK writes the missing choice as -1, not as the 2 it found.
        QTest::newRow("neither") << "2" << QList<bool>{false, false} << true << "-1";
    }

    void opensWithTheStoredOptionsAndOkStoresThemAsShown() {
        QFETCH(QString, range);
        QFETCH(QList<bool>, radios);
        QFETCH(bool, rangeBoxesEnabled);
        QFETCH(QString, stored);
        // 3, 7 and 200 all differ from the defaults 1, 10 and 150, so a dialog that ignored the
        // file could not pass.
        scratch->writeSettings("[Settings]\nfrom=3\nto=7\ndpi=200\nrange=" + range.toStdString() + "\n");
        open();
        withOptionsDialog([&](OptionsDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Dialog"));
            QCOMPARE(dialog->size(), QSize(447, 271)); // a row taller for "Faithful pages"
            QCOMPARE(shown(dialog), (QStringList{"", "", "200", "3", "7"}));
            QCOMPARE((QList<bool>{child<QRadioButton>(dialog, "allPagesRadio")->isChecked(),
                                  child<QRadioButton>(dialog, "selectedPagesRadio")->isChecked()}),
                     radios);
            QCOMPARE(box(dialog, "fromEdit")->isEnabled(), rangeBoxesEnabled);
            QCOMPARE(box(dialog, "toEdit")->isEnabled(), rangeBoxesEnabled);
            for (const char* name : {"userPasswordEdit", "ownerPasswordEdit"})
                QCOMPARE(box(dialog, name)->echoMode(), QLineEdit::Password);
            clickOk(dialog);
        });
        // Keys already in the file keep their places and take the new values, while user, owner
        // and faithful, which were not there, are added at the end.
        QCOMPARE(scratch->settings(), "[Settings]\nfrom=3\nto=7\ndpi=200\nrange=" + stored.toStdString() +
                                          "\nuser=\nowner=\nfaithful=0\n");
    }

    void numbersOutsideTheDigitsOnlyBoxesShowAsTheyMeanToTheConverter() {
        // A hand-edited settings file: a page number below 0 means the same as 0 (the first page for
        // From, the last for To), which the boxes can hold.
        scratch->writeSettings("[Settings]\nfrom=-2147483648\nto=-7\nrange=1\n");
        open();
        withOptionsDialog([&](OptionsDialog* dialog) {
            // -2147483648 is the smallest 32-bit integer, so this covers the far end of the range
            // as well as an ordinary negative number.
            QCOMPARE(box(dialog, "fromEdit")->text(), QStringLiteral("0"));
            QCOMPARE(box(dialog, "toEdit")->text(), QStringLiteral("0"));
            // Setting a text from code bypasses a line edit's validator, so it is checked
            // separately that the shown 0 is also something the box would accept.
            QVERIFY(box(dialog, "fromEdit")->hasAcceptableInput());
            clickOk(dialog);
        });
    }

    void theRadioButtonsSwitchTheRangeBoxes() {
        scratch->writeSettings("[Settings]\nrange=1\nfrom=2\nto=4\n");
        open();
        withOptionsDialog([&](OptionsDialog* dialog) {
            QTest::mouseClick(child<QRadioButton>(dialog, "allPagesRadio"), Qt::LeftButton);
            QVERIFY(!box(dialog, "fromEdit")->isEnabled());
            QVERIFY(!box(dialog, "toEdit")->isEnabled());
            QCOMPARE(box(dialog, "fromEdit")->text(), QStringLiteral("2")); // the texts stay
            QTest::mouseClick(child<QRadioButton>(dialog, "selectedPagesRadio"), Qt::LeftButton);
            QVERIFY(box(dialog, "fromEdit")->isEnabled());
            QVERIFY(box(dialog, "toEdit")->isEnabled());
            // All Pages is chosen again so that OK is pressed with both range boxes disabled;
            // their 2 and 4 still have to reach the file.
            QTest::mouseClick(child<QRadioButton>(dialog, "allPagesRadio"), Qt::LeftButton);
            retype(dialog, "dpiEdit", "300");
            clickOk(dialog);
        });
        // The six keys in the order the dialog writes them; From and To although all pages are chosen.
        QCOMPARE(lines(scratch->settings()), (QStringList{"[Settings]", "range=0", "from=2", "to=4",
                                                          "user=", "owner=", "dpi=300", "faithful=0"}));
    }

    void theNumbersAreStoredAsTypedAndCorrectedWhenRead_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("readBack"); // as the dialog shows it when opened again
        // An empty value reads as the default 150; it is not taken as 0 and raised to 72.
        QTest::newRow("emptied") << ""
                                 << "150";
        // A number outside 72 to 600 moves to the nearer limit: 30 becomes 72 and 1200 becomes
        // 600.
        QTest::newRow("below 72") << "30"
                                  << "72";
        QTest::newRow("above 600") << "1200"
                                   << "600";
        QTest::newRow("within") << "96"
                                << "96";
    }

    void theNumbersAreStoredAsTypedAndCorrectedWhenRead() {
        QFETCH(QString, typed);
        QFETCH(QString, readBack);
        open();
        withOptionsDialog([&](OptionsDialog* dialog) {
            retype(dialog, "dpiEdit", typed);
            // Emptied boxes are stored as empty values and not as 0, which would mean something
            // else: for To, 0 is the last page.
            retype(dialog, "fromEdit", QString());
            retype(dialog, "toEdit", QString());
            clickOk(dialog);
        });
        const QStringList stored = lines(scratch->settings());
        // The file keeps the raw text, for example dpi=1200. The correction to 600 is made when
        // the value is read, so only the reopened dialog shows it.
        QVERIFY(stored.contains("dpi=" + typed));
        QVERIFY(stored.contains("from="));
        QVERIFY(stored.contains("to="));
        // The page has read the options again: the dialog now opens with what they read as.
        withOptionsDialog([&](OptionsDialog* dialog) {
            // mid(2) skips the passwords. For the "below 72" row this expects 72, 1 and 10, the
            // last two being what empty From and To read as.
            QCOMPARE(shown(dialog).mid(2), (QStringList{readBack, "1", "10"}));
            dialog->reject();
        });
    }

    // Selected pages from 5 to 2: OK says what to change and keeps the dialog open; nothing is stored
    // until the range is mended. All Pages, or a To of 0 (the last page), is no such range.
    void aRangeThatEndsBeforeItBeginsIsRefused() {
        const std::string before = "[Settings]\nrange=1\nfrom=1\nto=10\n";
        scratch->writeSettings(before);
        open();
        // Has to exist before OK is pressed, since the warning waits for an answer. It lives until
        // the end of the test, so its count covers both openings of the dialog.
        MessageBoxAnswerer answerer;
        withOptionsDialog([&](OptionsDialog* dialog) {
            retype(dialog, "fromEdit", QStringLiteral("5"));
            retype(dialog, "toEdit", QStringLiteral("2"));
            clickOk(dialog);
            QVERIFY(dialog->isVisible());
            QCOMPARE(scratch->settings(), before);
            QCOMPARE(dialog->focusWidget(), box(dialog, "fromEdit"));
            // From 5 to 0 passes although 0 is smaller than 5, because 0 stands for the last page.
            retype(dialog, "toEdit", QStringLiteral("0"));
            clickOk(dialog);
            QVERIFY(!dialog->isVisible());
        });
        // Two presses of OK and one box: the second press raised no warning.
        QCOMPARE(answerer.boxes().size(), 1);
        QCOMPARE(answerer.boxes()[0].text,
                 QStringLiteral("The page range ends before it begins: From is 5 and To is 2. Make From no "
                                "larger than To, or choose All Pages."));
        QCOMPARE(answerer.boxes()[0].icon, QMessageBox::Warning);
        QCOMPARE(ReadSettingText("to", "", scratch->settingsFile()), std::string("0"));

        withOptionsDialog([&](OptionsDialog* dialog) {
            // The dialog opens with From 5, so this makes the refused range again. To is typed
            // before All Pages is clicked, because that click disables the box and a disabled box
            // takes no keys.
            retype(dialog, "toEdit", QStringLiteral("2"));
            QTest::mouseClick(child<QRadioButton>(dialog, "allPagesRadio"), Qt::LeftButton);
            clickOk(dialog);
            QVERIFY(!dialog->isVisible());
        });
        // Still the one box from before, so with All Pages chosen the reversed range is not
        // complained about.
        QCOMPARE(answerer.boxes().size(), 1);
    }

    void cancelAndEscapeWriteNothing() {
        const std::string before = "[Settings]\ndpi=200\nrange=1\nfrom=2\nto=3\nuser=secret\n";
        scratch->writeSettings(before);
        open();
        // Changes a password, a number and a radio button, so that each kind of control would show
        // up in the file or the reopened dialog if cancelling kept anything.
        const auto edit = [&](OptionsDialog* dialog) {
            retype(dialog, "userPasswordEdit", "other");
            retype(dialog, "dpiEdit", "300");
            QTest::mouseClick(child<QRadioButton>(dialog, "allPagesRadio"), Qt::LeftButton);
        };
        withOptionsDialog([&](OptionsDialog* dialog) {
            edit(dialog);
            QTest::mouseClick(child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
        });
        withOptionsDialog([&](OptionsDialog* dialog) {
            // Reopening shows that Cancel left no trace in the options the page holds, which the
            // file alone would not prove.
            QCOMPARE(shown(dialog), (QStringList{"secret", "", "200", "2", "3"}));
            edit(dialog);
            // The key is sent to a text box, as when a user is typing there; the box leaves Escape
            // unhandled and it passes up to the dialog.
            QTest::keyClick(box(dialog, "dpiEdit"), Qt::Key_Escape);
            QVERIFY(!dialog->isVisible());
        });
        // Compares the whole file, so even the plain password must stay as it was and not be
        // rewritten in its protected form.
        QCOMPARE(scratch->settings(), before);
        withOptionsDialog([&](OptionsDialog* dialog) {
            QCOMPARE(shown(dialog), (QStringList{"secret", "", "200", "2", "3"}));
            QVERIFY(child<QRadioButton>(dialog, "selectedPagesRadio")->isChecked());
            dialog->reject();
        });
    }

    void enterIsOk() {
        open();
        withOptionsDialog([&](OptionsDialog* dialog) {
            retype(dialog, "dpiEdit", "96");
            QTest::keyClick(box(dialog, "dpiEdit"), Qt::Key_Return);
            QVERIFY(!dialog->isVisible());
            // The dialog being closed would also fit a cancel; the result tells the two apart.
            QCOMPARE(dialog->result(), int(QDialog::Accepted));
        });
        // This test writes no settings beforehand, so the lines stand in the order in which OK
        // writes them: user, owner, dpi, from, to, range, faithful.
        QCOMPARE(lines(scratch->settings()), (QStringList{"[Settings]", "user=", "owner=", "dpi=96", "from=1",
                                                          "to=10", "range=0", "faithful=0"}));
    }

    void faithfulPagesAreChosenWithTheirCheckBoxAndReachTheConverter_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("checked");
        QTest::newRow("missing") << "" << false;
        QTest::newRow("0") << "faithful=0\n" << false;
        QTest::newRow("1") << "faithful=1\n" << true;
        // Among these rows only 1 checks the box. 2, -1 and a word are not read as "anything but 0
        // is on".
        QTest::newRow("2") << "faithful=2\n" << false;
        QTest::newRow("-1") << "faithful=-1\n" << false;
        QTest::newRow("word") << "faithful=yes\n" << false;
    }

    void faithfulPagesAreChosenWithTheirCheckBoxAndReachTheConverter() {
        QFETCH(QString, stored);
        QFETCH(bool, checked);
        scratch->writeSettings("[Settings]\n" + stored.toStdString());
        // Each conversion after the first converts the list anew.
        MessageBoxAnswerer answerer(QMessageBox::No);
        open(FAKE_CORVASET_WORKER);
        frame->fileListPage()->addDroppedFiles({scratch->writePdf("docs/echo.pdf")});
        convertEcho();
        // Converts before the dialog is ever opened, so the stored value has to reach the
        // converter from the file, not by way of OK.
        QCOMPARE(converterVector().contains(QStringLiteral("-faithful")), checked);

        // Checked in the dialog, it is stored as 1 and passed to the converter last.
        withOptionsDialog([&](OptionsDialog* dialog) {
            auto* check = child<QCheckBox>(dialog, "faithfulCheck");
            QCOMPARE(check->text(),
                     QStringLiteral("Faithful pages (the PDF's fonts, positions, links and bookmarks)"));
            QCOMPARE(check->isChecked(), checked);
            // A click toggles the box, so it is made only when the box starts unchecked; every row
            // then goes on from the checked state.
            if (!checked) QTest::mouseClick(check, Qt::LeftButton);
            QVERIFY(check->isChecked());
            clickOk(dialog);
        });
        QVERIFY(lines(scratch->settings()).contains("faithful=1"));
        convertEcho();
        // Comparing the whole list pins the place of the option, after the resolution, and that it
        // appears once.
        QCOMPARE(converterVector(), (QStringList{"-r", "150", "-faithful"}));

        // Unchecked, it is stored as 0 and no longer passed.
        withOptionsDialog([&](OptionsDialog* dialog) {
            // The previous step left the box checked in every row, so one click unchecks it.
            QTest::mouseClick(child<QCheckBox>(dialog, "faithfulCheck"), Qt::LeftButton);
            clickOk(dialog);
        });
        QVERIFY(lines(scratch->settings()).contains("faithful=0"));
        convertEcho();
        QCOMPARE(converterVector(), (QStringList{"-r", "150"}));
    }

    void theNumberBoxesTakeDigitsOnly() {
        // With All Pages the From and To boxes would be disabled and take no keys, so selected
        // pages are stored first.
        scratch->writeSettings("[Settings]\nrange=1\n");
        open();
        withOptionsDialog([&](OptionsDialog* dialog) {
            for (const char* name : {"dpiEdit", "fromEdit", "toEdit"}) {
                // Each character is judged on its own: the letter, signs, space and point are
                // refused and the digits around them stay, which leaves 12345.
                retype(dialog, name, QStringLiteral("1a2-3 +4.5"));
                // insert() puts the text in at once, much as pasting does, and not as a key press.
                // The character is a digit by Unicode, so this shows that only 0 to 9 are
                // accepted.
                box(dialog, name)->insert(QStringLiteral("\u0663")); // an Arabic-Indic three
                QCOMPARE(box(dialog, name)->text(), QStringLiteral("12345"));
            }
            dialog->reject();
        });
    }

    void passwordsAreStoredProtectedAndAClearedBoxRemovesItsPassword() {
        // One password is stored protected and the other plain, so the run that follows shows that
        // both forms are read.
        WriteSettingPassword("user", "user-secret", scratch->settingsFile());
        WriteSettingText("owner", "owner-secret", scratch->settingsFile()); // plain, as written by hand
        open(FAKE_CORVASET_WORKER);
        frame->fileListPage()->addDroppedFiles({scratch->writePdf("docs/echo.pdf")});
        convertEcho();
        QCOMPARE(converterVector(),
                 (QStringList{"-r", "150", "-opw", "owner-secret", "-upw", "user-secret"}));

        withOptionsDialog([&](OptionsDialog* dialog) {
            QCOMPARE(shown(dialog).mid(0, 2), (QStringList{"user-secret", "owner-secret"}));
            // Only the user password is touched. The owner password is left as shown, and OK still
            // turns its plain entry into the protected form.
            box(dialog, "userPasswordEdit")->clear();
            clickOk(dialog);
        });
        // The owner password only in its protected form, the user password gone.
        const std::string stored = scratch->settings();
        // Both passwords contain "secret", so this one search covers them both.
        QVERIFY(stored.find("secret") == std::string::npos);
        // The newlines on both sides tie the match to a whole line: the key stays in the file with
        // nothing after it.
        QVERIFY(stored.find("\nuser=\n") != std::string::npos);
        QVERIFY(stored.find(std::string("\nowner=") + kPasswordMarker) != std::string::npos);
        QCOMPARE(ReadSettingPassword("owner", scratch->settingsFile()), std::string("owner-secret"));

        // The window has stayed open since the first run, so this shows that the page passes on
        // the changed options without a restart.
        convertEcho();
        QCOMPARE(converterVector(), (QStringList{"-r", "150", "-opw", "owner-secret"}));
    }

    void aPasswordGivesAtMostItsFirst255Bytes() {
        open();
        const QString accented(200, QChar(0x00E9)); // 400 bytes of UTF-8
        withOptionsDialog([&](OptionsDialog* dialog) {
            box(dialog, "userPasswordEdit")->setText(accented);
            box(dialog, "ownerPasswordEdit")->setText(QString(300, QLatin1Char('x')));
            clickOk(dialog);
        });
        // Each of these characters takes two bytes, so 127 of them make 254. A 128th would end at
        // byte 256, and it is left out whole instead of being cut in half at 255.
        QCOMPARE(q(ReadSettingPassword("user", scratch->settingsFile())), QString(127, QChar(0x00E9)));
        QCOMPARE(ReadSettingPassword("owner", scratch->settingsFile()), std::string(255, 'x'));
    }

    void thePasswordsShowOnlyMasked() {
        WriteSettingPassword("user", "user-secret", scratch->settingsFile());
        open();
        withOptionsDialog([&](OptionsDialog* dialog) {
            // The user password comes from the file and this one from the keyboard, so both ways
            // into a box are covered.
            QTest::keyClicks(box(dialog, "ownerPasswordEdit"), QStringLiteral("owner-secret"));
            for (const char* name : {"userPasswordEdit", "ownerPasswordEdit"}) {
                QLineEdit* password = box(dialog, name);
                QVERIFY(password->displayText().indexOf(QLatin1String("secret")) < 0);
                QVERIFY(password->toolTip().isEmpty());
                const QStringList texts = accessibleTexts(password);
                QVERIFY2(!texts.join(QLatin1Char('|')).contains(QLatin1String("secret")),
                         qPrintable(texts.join(QLatin1Char('|'))));
                // name is a plain character pointer; comparing it with a std::string compares the
                // text and not the addresses.
                QVERIFY(texts.contains(name == std::string("userPasswordEdit") ? "User Password"
                                                                               : "Owner Password"));
            }
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Dialog"));
            dialog->reject();
        });
    }

    // The key that protects the passwords cannot be made: OK says so, with where and why, in a box of
    // the dialog's own, and the dialog stays open with everything as typed; nothing is written, so
    // nothing is lost. Without the password OK stores the rest.
    void aPasswordThatCannotBeStoredIsNotDroppedSilently_data() {
        QTest::addColumn<QString>("blocker");
        QTest::newRow("a file in place of the key's folder") << "file";
        QTest::newRow("a read-only folder") << "read-only";
        QTest::newRow("a full disk") << "full";
    }

    void aPasswordThatCannotBeStoredIsNotDroppedSilently() {
        QFETCH(QString, blocker);
        const std::string config = scratch->path("config");
        // Held here so that the obstacle lasts for the whole test. Both objects are destroyed when
        // the function returns, also by QSKIP, and so before cleanup() removes the scratch folder.
        std::unique_ptr<UnwritableFolder> readOnly;
        std::unique_ptr<TinyFileSystem> disk;
        QString reason;
        if (blocker == "file") {
            scratch->writeFile("config", "a file where the configuration folder would be");
            reason = QString::fromLocal8Bit(std::strerror(ENOTDIR));
        } else if (blocker == "read-only") {
            readOnly = std::make_unique<UnwritableFolder>(config);
            if (!readOnly->usable()) QSKIP("no unwritable folder can be made here");
            // Permission bits do not stop the superuser, so under that account the refusal
            // expected is that of a read-only file system; other users are denied access.
            reason = QString::fromLocal8Bit(std::strerror(::geteuid() == 0 ? EROFS : EACCES));
        } else {
            if (::geteuid() != 0) QSKIP("mounting a small file system needs the superuser");
            // A file system can only be mounted on a folder that already exists.
            std::filesystem::create_directories(config);
            disk = std::make_unique<TinyFileSystem>(config, 64 * 1024);
            if (!disk->mounted()) QSKIP("no file system can be mounted here");
            QVERIFY(disk->fill());
            reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
        }
        const std::string before = "[Settings]\nuser=\nowner=\ndpi=300\n";
        scratch->writeSettings(before);
        open();

        MessageBoxAnswerer answerer;
        bool stayedOpen = false;
        withOptionsDialog([&](OptionsDialog* dialog) {
            retype(dialog, "userPasswordEdit", QStringLiteral("user-secret"));
            retype(dialog, "dpiEdit", QStringLiteral("200"));
            clickOk(dialog);
            // Noted between the two presses of OK, since the second one closes the dialog; it is
            // checked once the dialog is gone.
            stayedOpen = dialog->isVisible();
            // dpi is still 300 although 200 was typed: a password that cannot be stored holds back
            // the other values too.
            QCOMPARE(scratch->settings(), before);
            QCOMPARE(shown(dialog).mid(0, 3), (QStringList{"user-secret", "", "200"}));
            QCOMPARE(dialog->focusWidget(), box(dialog, "userPasswordEdit"));
            // Without the password the rest is stored.
            box(dialog, "userPasswordEdit")->clear();
            clickOk(dialog);
        });
        QVERIFY(stayedOpen);
        // The second press, with the box emptied, raised no warning, so storing an empty password
        // does not depend on the key.
        QCOMPARE(answerer.boxes().size(), 1);
        // From here on box is the answered message box and hides the helper function of the same
        // name.
        const AnsweredBox& box = answerer.boxes().front();
        QCOMPARE(box.caption, QStringLiteral("Lumarch"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.ownerName, QStringLiteral("optionsDialog"));
        QVERIFY2(box.text.startsWith(QLatin1String("The password cannot be stored")), qPrintable(box.text));
        QVERIFY2(box.text.contains(q(config + "/Lumarch/")), qPrintable(box.text));
        // The system's own words for the error are expected, built from the error number of each
        // row, so the message must carry the real cause.
        QVERIFY2(box.text.contains(reason), qPrintable(box.text));
        QVERIFY2(box.text.contains(QLatin1String("press OK again")), qPrintable(box.text));
        QVERIFY2(!box.text.contains(QLatin1String("secret")), qPrintable(box.text));
        QCOMPARE(ReadSettingInt("dpi", 0, scratch->settingsFile()), 200);
        // The fallback "missing" tells an absent key from an empty one: the result must be empty,
        // so the key is there without a value.
        QCOMPARE(ReadSettingText("user", "missing", scratch->settingsFile()), std::string());
    }

    // At the first opening, before any key, OK shows that it has the focus; so does Cancel once it has.
    void theFocusShowsFromTheFirstOpening() {
        open();
        withOptionsDialog([&](OptionsDialog* dialog) {
            auto* ok = child<QPushButton>(dialog, "okButton");
            auto* cancel = child<QPushButton>(dialog, "cancelButton");
            dialog->activateWindow();
            // A widget has the focus only while its window is active, so the checks wait for that;
            // otherwise they would depend on the window system's timing.
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            QTRY_VERIFY(ok->hasFocus());
            // Both pictures are taken before the focus moves. OK must then look different for
            // having lost it, and Cancel for having gained it.
            const QImage okFocused = ok->grab().toImage();
            const QImage cancelPlain = cancel->grab().toImage();
            cancel->setFocus(Qt::OtherFocusReason);
            QVERIFY(ok->grab().toImage() != okFocused);
            QVERIFY(cancel->grab().toImage() != cancelPlain);
            dialog->reject();
        });
    }

    void theKeyboardReachesEveryControlInTheDialogsOrder() {
        // Tab skips disabled controls, so selected pages are needed for From and To to be among
        // the stops.
        scratch->writeSettings("[Settings]\nrange=1\n");
        open();
        QStringList visited;
        withOptionsDialog([&](OptionsDialog* dialog) {
            QTRY_VERIFY(dialog->focusWidget() != nullptr);
            // There are nine stops, so ten Tabs go once round and one further. With the last
            // position noted after the loop this gives eleven names, and the repeated okButton and
            // cancelButton show that the order closes on itself.
            for (int i = 0; i < 10; ++i) {
                visited << dialog->focusWidget()->objectName();
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
            }
            visited << dialog->focusWidget()->objectName();
            // Every control has a name for accessibility tools.
            for (QWidget* control : dialog->findChildren<QWidget*>()) {
                QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
                // Labels and controls that are not visible are left out of the check for a name.
                if (qobject_cast<QLabel*>(control) != nullptr || !control->isVisible()) continue;
                QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
            }
            dialog->reject();
        });
        // The radio pair is one stop, at its checked button; the arrow keys move between its buttons.
        QCOMPARE(visited, (QStringList{"okButton", "cancelButton", "selectedPagesRadio", "fromEdit", "toEdit",
                                       "userPasswordEdit", "ownerPasswordEdit", "dpiEdit", "faithfulCheck",
                                       "okButton", "cancelButton"}));
    }
};

// The include after this line brings in the code moc generates for the class. It is needed because
// Q_OBJECT is used in a .cpp file, and it has to follow the class definition.
LUMARCH_UI_TEST_MAIN(OptionsDialogTest)
#include "OptionsDialogTest.moc"
