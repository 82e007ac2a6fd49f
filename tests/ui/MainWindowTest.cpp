// The main window: its skin and layout, hover and clicks over the hit rectangles, page switching,
// the busy refusals during a run, and the keys it swallows.

#include "MainWindow.h"
#include "AboutPage.h"
#include "Application.h"
#include "DialogUnits.h"
#include "FileListPage.h"
#include "PreferencesPage.h"
#include "UiTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

// Qt Test calls init before and cleanup after each test slot, so every test gets a fresh window
// and no page, hover or run state carries over. Most tests send mouse events to the frame at
// points taken from its own hit rectangles, then compare the complete list of visible skin parts,
// so a picture too many fails just like a missing one.
class MainWindowTest : public QObject {
    Q_OBJECT

  private:
    // Declared before `frame` so that it is destroyed after it: the window is opened on this
    // scratch store.
    std::unique_ptr<UiScratch> scratch;
    std::unique_ptr<MainWindow> frame;

    QWidget* skin(const char* name) const { return child<QWidget>(frame.get(), name); }

    // The visible parts of the skin that say which page is current and which button is hovered.
    QStringList visibleState() const {
        QStringList shown;
        // The order of these names is the order of the result, so expected lists must name hover
        // pictures first, then page markers, then pages. isVisibleTo asks about visibility
        // relative to the frame, so the answer doesn't depend on the frame itself being on screen.
        for (const char* name :
             {"minimiseHover", "closeHover", "navFilesHover", "navPreferencesHover", "navAboutHover",
              "pageMarker1", "pageMarker2", "pageMarker3", "fileListPage", "preferencesPage", "aboutPage"})
            if (skin(name)->isVisibleTo(frame.get())) shown << QLatin1String(name);
        return shown;
    }

    // Emits the page's signal directly, which puts the window into its busy state without any real
    // conversion.
    void setRunActive(bool running) { emit frame->fileListPage()->runningChanged(running); }

  private slots:
    void commandLineNamesKeepTheirBytes() {
        // "résumé" in Latin-1 is no UTF-8; it must still name its file.
        const QList<QByteArray> arguments{"r\xE9sum\xE9.pdf", "/abs/\xFF.pdf", "", "sub/../a.pdf"};
        // Four arguments give three paths: relative names get the directory in front, the absolute
        // one stays as it is, the empty one is dropped, and "sub/.." is not resolved.
        QCOMPARE(Application::absolutePaths(arguments, "/home/user/Dokumente"),
                 (QList<QByteArray>{"/home/user/Dokumente/r\xE9sum\xE9.pdf", "/abs/\xFF.pdf",
                                    "/home/user/Dokumente/sub/../a.pdf"}));
        // The root already ends in a slash, so no second one may be added.
        QCOMPARE(Application::absolutePaths({"a.pdf"}, "/"), QList<QByteArray>{"/a.pdf"});
    }

    void init() {
        scratch = std::make_unique<UiScratch>();
        frame = openMainWindow(scratch->store());
        // A failure here makes Qt Test skip the test slot, so the tests can use `frame` without
        // checking it.
        QVERIFY(frame);
    }

    void cleanup() {
        // The window goes first, while the store it was opened on still exists.
        frame.reset();
        scratch.reset();
    }

    void dialogUnitsRoundToTheNearestPixel() {
        // One unit is 1.5 pixels across and 1.625 down, so 515 gives 772.5, rounded to 773, and
        // 326 gives 529.75, rounded to 530.
        QCOMPARE(DialogUnits::toPixels(0, 0, 515, 326), QRect(0, 0, 773, 530));
        QCOMPARE(DialogUnits::toPixels(509, 317, 10, 20), QRect(764, 515, 15, 33));
        QCOMPARE(DialogUnits::toPixelsX(1), 2); // 1.5 rounds up
        QCOMPARE(DialogUnits::toPixelsY(1), 2); // 1.625
        QCOMPARE(DialogUnits::toPixelsY(4), 7); // 6.5
        // Halves round away from zero: -1.5 becomes -2, where adding 0.5 and rounding down would
        // give -1.
        QCOMPARE(DialogUnits::toPixelsX(-1), -2);
    }

    void startsWithTheFileListPage() {
        QCOMPARE(frame->size(), QSize(773, 530));
        QCOMPARE(frame->windowTitle(), QStringLiteral("Lumarch"));
        QVERIFY(frame->windowFlags() & Qt::FramelessWindowHint);

        auto* caption = child<QLabel>(frame.get(), "captionLabel");
        QCOMPARE(caption->text(), QStringLiteral("Lumarch"));
        QCOMPARE(caption->palette().color(QPalette::WindowText), QColor(205, 230, 155));
        QCOMPARE(caption->font().pixelSize(), 16);
        QVERIFY(caption->font().bold());

        // The content host lies between the left panel, the banner and the two borders; the pages fill it.
        QCOMPARE(skin("contentHost")->geometry(), QRect(170, 59, 594, 456));
        // Page geometry is relative to the host, hence the origin (0, 0) and the host's own size.
        for (const char* page : {"fileListPage", "preferencesPage", "aboutPage"})
            QCOMPARE(skin(page)->geometry(), QRect(0, 0, 594, 456));
        QCOMPARE(skin("banner")->geometry(), QRect(0, 0, 773, 59));
        // Ends at 310 + 220 = 530, the window's lower edge, and is 170 wide, up to where the
        // content host begins.
        QCOMPARE(skin("panelPicture")->geometry(), QRect(0, 310, 170, 220));
        QCOMPARE(skin("closeButton")->geometry(), QRect(732, 0, 30, 22));
        QCOMPARE(skin("navAboutButton")->geometry(), QRect(15, 146, 135, 35));
        QCOMPARE(frame->navigationRect(2), QRect(15, 98, 135, 33));
        // The drag area ends at x = 702, 30 pixels before the close button's left edge at 732, so
        // the two don't overlap.
        QCOMPARE(frame->dragRect(), QRect(0, 0, 702, 33));

        // Of the hover pictures only the first button's shows, until the pointer moves elsewhere.
        QCOMPARE(visibleState(), (QStringList{"navFilesHover", "pageMarker1", "fileListPage"}));
        for (const char* button :
             {"navFilesButton", "navPreferencesButton", "navAboutButton", "minimiseButton", "closeButton"})
            QVERIFY(skin(button)->isVisible());
        // Pages count from 1, in step with the marker names and navigationRect.
        QCOMPARE(frame->currentPage(), 1);
    }

    void switchesPagesOnClicks() {
        clickFrame(*frame, frame->navigationRect(2).center());
        QCOMPARE(frame->currentPage(), 2);
        // The first button's hover picture stays although the click was on the second: a click
        // alone doesn't move the hover, only pointer movement does.
        QCOMPARE(visibleState(), (QStringList{"navFilesHover", "pageMarker2", "preferencesPage"}));

        clickFrame(*frame, frame->navigationRect(2).center()); // the current page: nothing changes
        QCOMPARE(frame->currentPage(), 2);
        QCOMPARE(visibleState(), (QStringList{"navFilesHover", "pageMarker2", "preferencesPage"}));

        // This click and the one on bottomRight below hit the outermost pixels, which must still
        // count as inside. QRect's bottomRight is the last pixel within: for (15, 98, 135, 33) it
        // is (149, 130).
        clickFrame(*frame, frame->navigationRect(3).topLeft());
        QCOMPARE(visibleState(), (QStringList{"navFilesHover", "pageMarker3", "aboutPage"}));

        clickFrame(*frame, frame->navigationRect(1).bottomRight());
        QCOMPARE(frame->currentPage(), 1);
        QCOMPARE(visibleState(), (QStringList{"navFilesHover", "pageMarker1", "fileListPage"}));
    }

    void aClickCountsWhereTheButtonIsReleased() {
        // Pressed on a button, released outside it: nothing.
        QTest::mousePress(frame.get(), Qt::LeftButton, {}, frame->navigationRect(2).center());
        // (60, 400) lies in the left panel well below the last navigation button, which ends at y
        // = 180.
        QTest::mouseRelease(frame.get(), Qt::LeftButton, {}, QPoint(60, 400));
        QCOMPARE(frame->currentPage(), 1);
        // Pressed elsewhere, released on a button: a click on it.
        QTest::mousePress(frame.get(), Qt::LeftButton, {}, QPoint(60, 400));
        QTest::mouseRelease(frame.get(), Qt::LeftButton, {}, frame->navigationRect(3).center());
        QCOMPARE(frame->currentPage(), 3);
        QCOMPARE(visibleState(), (QStringList{"navFilesHover", "pageMarker3", "aboutPage"}));
    }

    void hoverFollowsThePointerOverTheFrame() {
        QTest::mouseMove(frame.get(), frame->closeRect().center());
        // The first button's initial hover picture goes as soon as the pointer is over another
        // button; at most one hover picture shows at a time.
        QCOMPARE(visibleState(), (QStringList{"closeHover", "pageMarker1", "fileListPage"}));
        QTest::mouseMove(frame.get(), frame->minimiseRect().center());
        QCOMPARE(visibleState(), (QStringList{"minimiseHover", "pageMarker1", "fileListPage"}));
        QTest::mouseMove(frame.get(), frame->navigationRect(3).center());
        QCOMPARE(visibleState(), (QStringList{"navAboutHover", "pageMarker1", "fileListPage"}));
        QTest::mouseMove(frame.get(), QPoint(60, 400)); // the left panel, no button
        QCOMPARE(visibleState(), (QStringList{"pageMarker1", "fileListPage"}));
    }

    void minimisingHidesTheMinimiseHover() {
        QTest::mouseMove(frame.get(), frame->minimiseRect().center());
        QVERIFY(skin("minimiseHover")->isVisibleTo(frame.get()));
        clickFrame(*frame, frame->minimiseRect().center());
        // Checked without waiting for the minimised state, so the picture has to be hidden by the
        // click itself. The state change may arrive later from the window system, hence the
        // retrying check after it.
        QVERIFY(!skin("minimiseHover")->isVisibleTo(frame.get()));
        QTRY_VERIFY(frame->windowState() & Qt::WindowMinimized);
    }

    // Files handed over to a minimised window bring it back to the front; as it then is the active
    // window, its title stays the program's name. The activation token is not left behind.
    void aHandOverBringsTheWindowBackAndTheTitleStays() {
        clickFrame(*frame, frame->minimiseRect().center());
        // The window must really be minimised before the hand-over, or the restoring below would
        // prove nothing.
        QTRY_VERIFY(frame->windowState() & Qt::WindowMinimized);
        frame->bringToFront("test-token", 2);
        QTRY_VERIFY(!(frame->windowState() & Qt::WindowMinimized));
        QTRY_VERIFY(frame->isActiveWindow());
        // Checking the title at once could pass too early, before the delayed check has had its
        // chance to change it.
        QTest::qWait(1200); // past the check whether the window came to the front
        QCOMPARE(frame->windowTitle(), QStringLiteral("Lumarch"));
        QCOMPARE(frame->filesArrivedUnseen(), 0);
        // An unset variable and an empty one both compare equal to an empty QByteArray, so either
        // passes.
        QCOMPARE(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray());
        // The active window never shows these titles here, so the singular and plural forms are
        // checked through the static function.
        QCOMPARE(MainWindow::titleWithFilesArrived(1), QStringLiteral("Lumarch - 1 file added"));
        QCOMPARE(MainWindow::titleWithFilesArrived(3), QStringLiteral("Lumarch - 3 files added"));
    }

    void theCloseButtonClosesWithOk() {
        clickFrame(*frame, frame->closeRect().center());
        QVERIFY(!frame->isVisible());
        // Closing a dialog by rejecting it would leave 0 here instead of 1.
        QCOMPARE(frame->result(), int(QDialog::Accepted));
    }

    void duringARunCloseAndPageSwitchesAreRefused() {
        setRunActive(true);
        QVERIFY(frame->isRunActive());
        MessageBoxAnswerer answerer;
        // The last point is the button of the current page. Outside a run a click there changes
        // nothing; during one it is refused with a message like the others.
        const QPoint refused[] = {frame->closeRect().center(), frame->navigationRect(2).center(),
                                  frame->navigationRect(3).center(), frame->navigationRect(1).center()};
        for (const QPoint at : refused)
            clickFrame(*frame, at);
        frame->close(); // the window manager's close, Alt+F4, the taskbar
        // Four refused clicks and one refused close() give one box each.
        QCOMPARE(answerer.boxes().size(), 5);
        for (const AnsweredBox& box : answerer.boxes()) {
            QCOMPARE(box.text, QStringLiteral("Converting, don't allow this operation."));
            QCOMPARE(box.caption, QStringLiteral("Lumarch"));
            QCOMPARE(box.icon, QMessageBox::Warning);
            QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        }
        QVERIFY(frame->isVisible());
        QCOMPARE(frame->currentPage(), 1);
        QCOMPARE(visibleState(), (QStringList{"navFilesHover", "pageMarker1", "fileListPage"}));

        // Hover still follows the pointer, and the window still minimises.
        QTest::mouseMove(frame.get(), frame->navigationRect(2).center());
        // The run blocks actions, not hover: the picture changes while the page marker stays on
        // the first page.
        QCOMPARE(visibleState(), (QStringList{"navPreferencesHover", "pageMarker1", "fileListPage"}));

        setRunActive(false);
        clickFrame(*frame, frame->navigationRect(2).center());
        QCOMPARE(frame->currentPage(), 2);
        frame->close();
        QVERIFY(!frame->isVisible());
        // Still five: once the run has ended, neither the page switch nor the close brought up
        // another box.
        QCOMPARE(answerer.boxes().size(), 5);
    }

    void enterAndEscapeDoNothing() {
        auto* edit = child<QLineEdit>(frame.get(), "destinationEdit");
        auto* list = child<QTreeView>(frame.get(), "fileList");
        auto* settings = child<QPushButton>(frame.get(), "settingsButton");
        // The casts give the list a single element type. Keys go to the frame and to three child
        // widgets, since a focused edit, list or button may handle a key itself or pass it up to
        // the dialog, which by default closes on Escape.
        for (QWidget* target : {static_cast<QWidget*>(frame.get()), static_cast<QWidget*>(edit),
                                static_cast<QWidget*>(list), static_cast<QWidget*>(settings)}) {
            // Return is the main keyboard's key and Enter the keypad's; Qt reports them as
            // different keys, so both are tried.
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
                target->setFocus();
                QTest::keyClick(target, key);
                QVERIFY(frame->isVisible());
                QVERIFY(skin("fileListPage")->isVisible());
            }
        }
        // 0 is both the initial result and QDialog::Rejected, so this line only catches an accept;
        // a reject by Escape is caught by the visibility checks in the loop.
        QCOMPARE(frame->result(), 0);
    }
};

// Q_OBJECT is used in a .cpp file here, so the moc output is included at the end, after the full
// class definition it needs.
LUMARCH_UI_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
