// The program as a native Wayland client (run under a compositor with QT_QPA_PLATFORM=wayland): its
// window shows, a dialog opens over it as its transient child and closes, a PDF converts through the
// real worker, files handed over while the compositor keeps the window in the back are announced in
// its title, and the window closes.

#include "FileListPage.h"
#include "MainWindow.h"
#include "UiTestSupport.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <filesystem>

#ifndef CORVASET_WORKER
#error "CORVASET_WORKER must name the corvaset-worker program"
#endif

class WaylandSessionTest : public QObject {
    Q_OBJECT

  private slots:
    void aWholeSessionOnWayland() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        UiScratch scratch;
        // A compositor without a seat activates no window: the test waits for it to show only.
        auto frame = std::make_unique<MainWindow>(scratch.store(), CORVASET_WORKER);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        // The first focus is Add on an empty list, never a window button.
        QCOMPARE(frame->focusWidget(), child<QWidget>(frame.get(), "addButton"));

        // The options dialog opens as the main window's transient child and closes again.
        bool sawDialog = false;
        answerNext<QDialog>([&](QDialog* dialog) {
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            sawDialog = dialog->windowHandle()->transientParent() == frame->windowHandle();
            dialog->reject();
        });
        QTest::mouseClick(child<QPushButton>(frame.get(), "settingsButton"), Qt::LeftButton);
        QVERIFY(sawDialog);

        // A PDF converts through the worker.
        const std::string pdf = scratch.writePdf("docs/wayland.pdf", 2);
        frame->fileListPage()->addDroppedFiles({pdf});
        auto* convert = child<QToolButton>(frame.get(), "convertButton");
        QTRY_VERIFY(convert->isEnabled());
        QTest::mouseClick(convert, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(convert->text(), QStringLiteral("Convert"), 120000);
        QVERIFY(std::filesystem::exists(scratch.path("docs/wayland/index.html")));
        QVERIFY(std::filesystem::exists(scratch.path("docs/wayland/page2.png")));

        // Files handed over by a later start: the compositor (without a seat, and without the activation
        // protocol) does not activate the window, so its title says that they arrived; the token is not
        // left behind for a later window.
        QCOMPARE(frame->windowTitle(), QStringLiteral("Lumarch"));
        frame->addHandedOverFiles({scratch.writePdf("docs/b.pdf"), scratch.writePdf("docs/c.pdf")});
        frame->bringToFront("test-token-1", 2);
        QCOMPARE(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray());
        QTRY_COMPARE(frame->windowTitle(), QStringLiteral("Lumarch - 2 files added"));
        frame->addHandedOverFiles({scratch.writePdf("docs/d.pdf")});
        frame->bringToFront({}, 1);
        QTRY_COMPARE(frame->windowTitle(), QStringLiteral("Lumarch - 3 files added"));

        clickFrame(*frame, frame->closeRect().center());
        QTRY_VERIFY(!frame->isVisible());
    }
};

LUMARCH_UI_TEST_MAIN(WaylandSessionTest)
#include "WaylandSessionTest.moc"
