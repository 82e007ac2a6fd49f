// The main window and the file list page for the keyboard and for screen readers: the skin's image
// buttons are buttons with names and descriptions, Tab goes through everything in a sensible order,
// the focused skin button shows it, and Space presses it.

#include "FileListPage.h"
#include "MainWindow.h"
#include "OptionsDialog.h"
#include "UiTestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QImage>
#include <QTest>

#include <algorithm>

class AccessibilityTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<UiScratch> scratch;
    std::unique_ptr<MainWindow> frame;

    QWidget* widget(const char* name) const { return child<QWidget>(frame.get(), name); }

    void openActive(const std::string& settings = {}) {
        if (!settings.empty()) scratch->writeSettings(settings);
        frame = openMainWindow(scratch->store()); // shown and active
        QVERIFY(frame);
    }

    // The object names of the widgets Tab goes to from `start`, until it comes back.
    QStringList tabChain(const char* start) {
        QWidget* first = widget(start);
        first->setFocus(Qt::TabFocusReason);
        QStringList names{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == first) break;
            names << QApplication::focusWidget()->objectName();
        }
        return names;
    }

  private slots:
    void init() { scratch = std::make_unique<UiScratch>(); }
    void cleanup() {
        frame.reset();
        scratch.reset();
    }

    void theSkinButtonsAreNamedButtonsThatCanBePressed() {
        openActive();
        const struct {
            const char* objectName;
            const char* name;
        } buttons[] = {{"navFilesButton", "Convert"},
                       {"navPreferencesButton", "Preferences"},
                       {"navAboutButton", "Help & About"},
                       {"minimiseButton", "Minimise"},
                       {"closeButton", "Close"}};
        for (const auto& button : buttons) {
            QAccessibleInterface* accessible =
                QAccessible::queryAccessibleInterface(widget(button.objectName));
            QVERIFY2(accessible != nullptr, button.objectName);
            QCOMPARE(accessible->role(), QAccessible::Button);
            QCOMPARE(accessible->text(QAccessible::Name), QLatin1String(button.name));
            QVERIFY2(accessible->text(QAccessible::Description).size() > 10, button.objectName);
            QVERIFY(accessible->actionInterface() != nullptr);
            QVERIFY(accessible->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::pressAction()));
        }
        // The pictures that are no buttons stay plain.
        QCOMPARE(QAccessible::queryAccessibleInterface(widget("banner"))->role(), QAccessible::Client);

        // Pressing through the screen reader's action works as a click does.
        QAccessible::queryAccessibleInterface(widget("navPreferencesButton"))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(frame->currentPage(), 2);
    }

    void theFileListPageNamesWhatItsTextsDoNotSay() {
        openActive();
        const struct {
            const char* objectName;
            const char* name;
        } controls[] = {{"fileList", "PDF files"},
                        {"addButton", "Add"},
                        {"addFolderButton", "Add folder"},
                        {"convertButton", "Convert"},
                        {"chooseDestinationButton", "Choose destination folder"},
                        {"openDestinationButton", "Open destination folder"},
                        {"destinationEdit", "Destination folder"}};
        for (const auto& control : controls) {
            QAccessibleInterface* accessible =
                QAccessible::queryAccessibleInterface(widget(control.objectName));
            QCOMPARE(accessible->text(QAccessible::Name), QLatin1String(control.name));
            QVERIFY2(!accessible->text(QAccessible::Description).isEmpty(), control.objectName);
        }
    }

    void tabGoesThroughTheWindowInReadingOrder() {
        openActive("[Settings]\noutMode=1\n");
        frame->fileListPage()->addDroppedFiles({scratch->writePdf("docs/a.pdf")});
        // The navigation buttons, the page from the list down to the output controls, the window's
        // own buttons. The two radio buttons are one stop; the arrow keys choose between them.
        const QStringList expected{
            "navFilesButton",  "navPreferencesButton",    "navAboutButton",        "fileList",
            "addButton",       "addFolderButton",         "removeButton",          "upButton",
            "downButton",      "convertButton",           "settingsButton",        "sameFolderRadio",
            "destinationEdit", "chooseDestinationButton", "openDestinationButton", "minimiseButton",
            "closeButton"};
        QCOMPARE(tabChain("navFilesButton"), expected);
    }

    void aFocusedSkinButtonShowsItAndSpacePressesIt() {
        openActive();
        QWidget* button = widget("navAboutButton");
        const QImage plain = button->grab().toImage();
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->hasFocus());
        QVERIFY(button->grab().toImage() != plain);
        // The first button's hover picture lies over it at the start: it shows the focus too.
        QWidget* hover = widget("navFilesHover");
        QVERIFY(hover->isVisible());
        const QImage hoverPlain = hover->grab().toImage();
        widget("navFilesButton")->setFocus(Qt::TabFocusReason);
        QVERIFY(hover->grab().toImage() != hoverPlain);

        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(frame->currentPage(), 3);
        QTest::keyClick(widget("navFilesButton"), Qt::Key_Space);
        QCOMPARE(frame->currentPage(), 1);
        // Enter presses nothing: it never reaches anything inside the window.
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(frame->currentPage(), 1);
    }

    void focusInAPageThatGoesMovesToTheButtonOfThePageThatComes() {
        openActive();
        widget("fileList")->setFocus(Qt::MouseFocusReason);
        clickFrame(*frame, frame->navigationRect(2).center());
        QCOMPARE(frame->currentPage(), 2);
        QCOMPARE(QApplication::focusWidget(), widget("navPreferencesButton"));
        // Focus outside the pages stays where it is.
        widget("closeButton")->setFocus(Qt::TabFocusReason);
        clickFrame(*frame, frame->navigationRect(3).center());
        QCOMPARE(frame->currentPage(), 3);
        QCOMPARE(QApplication::focusWidget(), widget("closeButton"));
    }

    // Every control Tab reaches, on each page and in the options dialog, shows that it has the focus
    // (the list too while it is empty): the window's pixels around it change by at least a frame's
    // worth, not only a text cursor.
    void everyFocusableControlShowsTheFocus() {
        openActive("[Settings]\noutMode=1\nlog=1\n"); // the destination's and the log's controls enabled
        QStringList checked, unseen;
        for (int page = 1; page <= 3; ++page) {
            clickFrame(*frame, frame->navigationRect(page).center());
            QCOMPARE(frame->currentPage(), page);
            focusShowsOn(frame.get(), checked, unseen);
        }
        // The file list page again with a PDF in the list: its row, Convert.
        clickFrame(*frame, frame->navigationRect(1).center());
        frame->fileListPage()->addDroppedFiles({scratch->writePdf("docs/a.pdf")});
        focusShowsOn(frame.get(), checked, unseen);
        OptionsDialog dialog(EnteredOptions{});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QApplication::setActiveWindow(&dialog);
        focusShowsOn(&dialog, checked, unseen);
        QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(QLatin1String(", "))));
        for (const char* name : {"fileList", "convertButton", "sameFolderRadio", "destinationEdit",
                                 "afterList", "recordLogCheck", "homePageLink", "navFilesButton",
                                 "closeButton", "okButton", "allPagesRadio", "userPasswordEdit"})
            QVERIFY2(checked.contains(QLatin1String(name)), name);
    }

  private:
    // Checks each control of `window` that Tab reaches and that shows: with the focus, the window's
    // pixels over it (and two around it) differ from those without in more places than half of what
    // the control is high and wide together, or than 100 (a dotted frame around it changes about that
    // many; a text cursor far fewer). Adds the names of the controls checked to `checked`, and those where it
    // does not show, with what changed, to `unseen`.
    void focusShowsOn(QWidget* window, QStringList& checked, QStringList& unseen) {
        for (QWidget* control : window->findChildren<QWidget*>()) {
            if (!(control->focusPolicy() & Qt::TabFocus) || !control->isVisible() || !control->isEnabled() ||
                control->focusProxy() != nullptr || control->objectName().isEmpty())
                continue;
            const QRect area(control->mapTo(window, QPoint(-2, -2)), control->size() + QSize(4, 4));
            if (QApplication::focusWidget() != nullptr) QApplication::focusWidget()->clearFocus();
            const QImage without = window->grab(area).toImage();
            control->setFocus(Qt::TabFocusReason);
            if (!control->hasFocus()) continue;
            const QImage with = window->grab(area).toImage();
            int changed = 0;
            for (int y = 0; y < with.height(); ++y)
                for (int x = 0; x < with.width(); ++x)
                    changed += with.pixel(x, y) != without.pixel(x, y) ? 1 : 0;
            const int enough = std::min((control->width() + control->height()) / 2, 100);
            checked << control->objectName();
            if (changed < enough)
                unseen << QStringLiteral("%1 (%2 pixels)").arg(control->objectName()).arg(changed);
        }
    }
};

LUMARCH_UI_TEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
