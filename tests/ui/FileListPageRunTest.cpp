// Conversion runs started from the file list page's Convert button: through the real conversion
// worker to the end, and through a stand-in worker that holds a file until the test lets it go, to
// see the page during a run and to stop one in the middle.

#include "AfterActions.h"
#include "BackgroundAddition.h"
#include "DesktopOpener.h"
#include "FileListPage.h"
#include "FileListView.h"
#include "MainWindow.h"
#include "UiTestSupport.h"

#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <filesystem>
#include <functional>

#ifndef CORVASET_WORKER
#error "CORVASET_WORKER must name the corvaset-worker program"
#endif

namespace {

// Long enough for a conversion under the sanitizers on a busy machine.
constexpr int kRunTimeoutMs = 120000;

bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

} // namespace

class FileListPageRunTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<UiScratch> scratch;
    std::unique_ptr<MainWindow> frame;

    void open(const char* worker) {
        frame = openMainWindow(scratch->store(), worker);
        QVERIFY(frame);
    }
    template <class Widget = QWidget> Widget* widget(const char* name) const {
        return child<Widget>(frame.get(), name);
    }
    FileListView* list() const { return widget<FileListView>("fileList"); }
    QString label(const char* name) const { return widget<QLabel>(name)->text(); }
    QToolButton* convertButton() const { return widget<QToolButton>("convertButton"); }

    QStringList statuses() const {
        QStringList cells;
        for (int row = 0; row < list()->model()->rowCount(); ++row)
            cells << list()->model()->index(row, 2).data().toString();
        return cells;
    }
    // The rows the list shows selected once the event in hand has been handled.
    QList<int> selectedRows() const {
        QCoreApplication::sendPostedEvents();
        QList<int> rows;
        for (const QModelIndex& index : list()->selectionModel()->selectedRows())
            rows << index.row();
        return rows;
    }
    void add(const QStringList& paths) {
        std::vector<std::string> files;
        for (const QString& path : paths)
            files.push_back(path.toStdString());
        frame->fileListPage()->addDroppedFiles(files);
    }
    // The destination's edit box, "..." and Open: enabled or not.
    QList<bool> destinationControls() const {
        QList<bool> states;
        for (const char* name : {"destinationEdit", "chooseDestinationButton", "openDestinationButton"})
            states << widget(name)->isEnabled();
        return states;
    }
    QImage convertIcon() const { return convertButton()->icon().pixmap(32, 32).toImage(); }
    // The enabled state of the controls a run disables, in a fixed order.
    QList<bool> editingControls() const {
        QList<bool> states;
        for (const char* name : {"addButton", "addFolderButton", "removeButton", "upButton", "downButton",
                                 "settingsButton", "sameFolderRadio", "destinationRadio"})
            states << widget(name)->isEnabled();
        return states;
    }

  private slots:
    // The run converts one file after the other here, so that these tests can follow its files in
    // turn; the run's own tests cover several at once.
    void initTestCase() { qputenv("LUMARCH_FILES_AT_ONCE", "1"); }

    void init() { scratch = std::make_unique<UiScratch>(); }

    void cleanup() {
        frame.reset();
        SetSystemLauncher(nullptr);
        DesktopOpener::setOpener({});
        scratch.reset();
    }

    void aWholeRunThroughTheConversionWorker() {
        open(CORVASET_WORKER);
        const QString a = QString::fromStdString(scratch->writePdf("docs/a.pdf", 2));
        const QString report = QString::fromStdString(scratch->writePdf("docs/Report.PDF"));
        const QString damaged = QString::fromStdString(scratch->writeFile("docs/damaged.pdf", "not a PDF"));
        add({a, report, damaged});

        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), kRunTimeoutMs);

        QCOMPARE(statuses(), (QStringList{"Succeed", "Succeed", "Failed"}));
        QCOMPARE(label("runSummaryLabel"),
                 QStringLiteral("Converted 2 of 3 files; 1 failed. Output: beside each PDF"));
        QVERIFY(widget("runSummaryLabel")->isVisible());
        QVERIFY(!widget("runProgressBar")->isVisible());
        for (const char* output : {"docs/a/", "docs/Report/", "docs/damaged/"})
            QVERIFY2(exists(scratch->path(output) + "index.html"), output);
        QVERIFY(exists(scratch->path("docs/a/page2.html")));
        QVERIFY(exists(scratch->path("docs/a/page2.png")));
        QCOMPARE(editingControls(), QList<bool>(8, true));
        QVERIFY(convertButton()->isEnabled());
        QCOMPARE(selectedRows(), (QList<int>{2}));

        // The next run is a new conversion: every file was processed, so nothing is asked.
        MessageBoxAnswerer answerer;
        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), kRunTimeoutMs);
        QCOMPARE(answerer.boxes().size(), 0);
        QVERIFY(exists(scratch->path("docs/a001/index.html")));

        // The line stays until the list changes: moving, adding or removing a row puts it away.
        QVERIFY(widget("runSummaryLabel")->isVisible());
        frame->fileListPage()->addFolder(scratch->path("none"), false); // nothing added
        QTRY_VERIFY(!frame->fileListPage()->addition().isRunning());
        QVERIFY(widget("runSummaryLabel")->isVisible());
        add({QString::fromStdString(scratch->writePdf("docs/more.pdf"))});
        QVERIFY(!widget("runSummaryLabel")->isVisible());
        QVERIFY(!widget("runProgress")->isVisible());
    }

    void aConvertedRowOpensItsResult() {
        open(CORVASET_WORKER);
        const QString a = QString::fromStdString(scratch->writePdf("docs/a.pdf"));
        const QString damaged = QString::fromStdString(scratch->writeFile("docs/damaged.pdf", "not a PDF"));
        add({a, damaged});
        const QString entry = QString::fromStdString(scratch->path("docs/a/index.html"));
        const auto rowCentre = [&](int row) {
            return list()->visualRect(list()->model()->index(row, 0)).center();
        };
        // What the list's menu offers as "Open Result" on row `row`, chosen when `choose` is set.
        const auto openResultOffered = [&](int row, bool choose) {
            bool enabled = false;
            answerNext<QMenu>([&](QMenu* menu) {
                QAction* openResult = menu->findChild<QAction*>(QStringLiteral("menuOpenResult"));
                QVERIFY(openResult != nullptr);
                QCOMPARE(openResult->text(), QStringLiteral("Open Result"));
                enabled = openResult->isEnabled();
                if (choose)
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(openResult).center());
            });
            QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, rowCentre(row));
            return enabled;
        };
        FakeDesktopHandler handler(0);

        // Nothing converted yet: nothing to open.
        QVERIFY(!openResultOffered(0, false));
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, rowCentre(0));

        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), kRunTimeoutMs);
        QCOMPARE(statuses(), (QStringList{"Succeed", "Failed"}));

        // A double-click on the converted row opens its entry page; on the failed one nothing.
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, rowCentre(0));
        QTRY_COMPARE(handler.targets(), QStringList{entry});
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, rowCentre(1));
        QVERIFY(!openResultOffered(1, false));
        // So does the menu's entry.
        QVERIFY(openResultOffered(0, true));
        QTRY_COMPARE(handler.targets(), (QStringList{entry, entry}));

        // An entry page that is gone is told, not handed to the browser.
        std::filesystem::remove(entry.toStdString());
        QString text;
        QString informative;
        answerNext<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            informative = box->informativeText();
            box->accept();
        });
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, rowCentre(0));
        QCOMPARE(text, QStringLiteral("Could not open \"%1\".").arg(entry));
        QCOMPARE(
            informative,
            QStringLiteral(
                "It is no longer there: it was moved or deleted. Convert the PDF again to make it anew."));
        QTest::qWait(200);
        QCOMPARE(handler.targets().size(), 2);
    }

    void openingTheOutputFolderAtTheEndSaysWhenNothingOpensIt() {
        scratch->writeSettings("[Settings]\nafter=6\n");
        open(CORVASET_WORKER);
        add({QString::fromStdString(scratch->writePdf("docs/a.pdf"))});
        const QString folder = QString::fromStdString(scratch->path("docs/"));
        {
            FakeDesktopHandler failing;
            QString text;
            answerNext<QMessageBox>([&](QMessageBox* box) {
                text = box->text();
                box->accept();
            });
            QTest::mouseClick(convertButton(), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), kRunTimeoutMs);
            QTRY_VERIFY(!text.isEmpty());
            QCOMPARE(failing.targets(), QStringList{folder});
            QCOMPARE(text, QStringLiteral("Could not open \"%1\".").arg(folder));
        }
        // A handler that works is left to show the folder; nothing is said.
        FakeDesktopHandler working(0);
        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), kRunTimeoutMs);
        QTRY_COMPARE(working.targets(), QStringList{folder});
        QTest::qWait(200);
    }

    void exitProgramAsksTheProgramToEndOnceTheRunHasEnded() {
        scratch->writeSettings("[Settings]\nafter=5\n");
        open(CORVASET_WORKER);
        add({QString::fromStdString(scratch->writePdf("docs/a.pdf"))});
        QSignalSpy quit(frame->fileListPage(), &FileListPage::quitAsked);
        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QCOMPARE(quit.count(), 0); // not while the run goes on
        QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), kRunTimeoutMs);
        QTRY_COMPARE(quit.count(), 1);
        QVERIFY(QFileInfo::exists(QString::fromStdString(scratch->path("docs/a/index.html"))));
    }

    void aDestinationInTheHomeFolder() {
        scratch->writeSettings("[Settings]\noutMode=1\noutput=~/Converted\n");
        open(CORVASET_WORKER);
        add({QString::fromStdString(scratch->writePdf("docs/a.pdf"))});
        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), kRunTimeoutMs);
        QCOMPARE(statuses(), QStringList{"Succeed"});
        QCOMPARE(label("runSummaryLabel"), "Converted 1 of 1 files. Output: " +
                                               QString::fromStdString(scratch->home()) + "/Converted/");
        QVERIFY(exists(scratch->home() + "/Converted/a/index.html"));
        QVERIFY(exists(scratch->home() + "/Converted/a/page1.png"));
    }

    // The default destination, ~/Brindlex/Lumarch/, is made by the first run that writes there.
    void theDefaultDestinationIsMadeByTheFirstRunThatWritesThere() {
        open(CORVASET_WORKER);
        add({QString::fromStdString(scratch->writePdf("docs/a.pdf"))});
        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), kRunTimeoutMs);
        QVERIFY(!exists(scratch->home() + "/Brindlex"));

        widget<QRadioButton>("destinationRadio")->click();
        MessageBoxAnswerer answerer(QMessageBox::No); // a new conversion
        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), kRunTimeoutMs);
        QCOMPARE(statuses(), QStringList{"Succeed"});
        QVERIFY(exists(scratch->home() + "/Brindlex/Lumarch/a/index.html"));
    }

    void inDestinationModeTheDestinationControlsFollowTheRun() {
        scratch->writeSettings("[Settings]\noutMode=1\noutput=" + scratch->path("out/") + "\n");
        open(FAKE_CORVASET_WORKER);
        add({QString::fromStdString(scratch->writePdf("docs/a-hold.pdf"))});
        QCOMPARE(destinationControls(), QList<bool>(3, true));
        const QImage idleIcon = convertIcon();

        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(exists(scratch->path("out/a-hold/started")), kRunTimeoutMs);
        QCOMPARE(editingControls(), QList<bool>(8, false));
        QCOMPARE(destinationControls(), QList<bool>(3, false));
        QVERIFY(convertIcon() != idleIcon); // Stop's

        scratch->writeFile("out/a-hold/release", "");
        QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), kRunTimeoutMs);
        QCOMPARE(editingControls(), QList<bool>(8, true));
        QCOMPARE(destinationControls(), QList<bool>(3, true));
        QCOMPARE(convertIcon(), idleIcon);
        QCOMPARE(statuses(), QStringList{"Succeed"});
    }

    void aBlankDestinationIsRefused() {
        scratch->writeSettings("[Settings]\noutMode=1\n");
        open(CORVASET_WORKER);
        add({QString::fromStdString(scratch->writePdf("docs/a.pdf"))});
        widget<QLineEdit>("destinationEdit")->setText(QStringLiteral("   "));
        MessageBoxAnswerer answerer;
        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QCOMPARE(answerer.boxes().size(), 1);
        QCOMPARE(answerer.boxes()[0].text,
                 QStringLiteral("Can't convert, please choose a destination folder first!"));
        QCOMPARE(answerer.boxes()[0].icon, QMessageBox::Critical);
        QVERIFY(!frame->isRunActive());
        QCOMPARE(statuses(), QStringList{"-"});
    }

    // A failed row keeps "Failed" in its cell and says why in its tooltip and to assistive tools (a
    // PDF that cannot be opened more exactly than the log); a PDF deleted after it was added is not
    // found rather than damaged.
    void aFailedRowSaysWhyInItsTooltip() {
        open(CORVASET_WORKER);
        const std::string good = scratch->writePdf("docs/good.pdf");
        const std::string damaged = scratch->writeFile("docs/damaged.pdf", "not a PDF");
        const std::string gone = scratch->writePdf("docs/gone.pdf");
        add({QString::fromStdString(good), QString::fromStdString(damaged), QString::fromStdString(gone)});
        std::filesystem::remove(gone);
        QCOMPARE(list()->model()->index(0, 2).data(Qt::ToolTipRole), QVariant()); // no run yet

        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), kRunTimeoutMs);
        QCOMPARE(statuses(), (QStringList{"Succeed", "Failed", "Failed"}));
        const QStringList reasons{"Succeed", "Failed: the file is damaged.",
                                  "Failed: The PDF file \"" + QString::fromStdString(gone) +
                                      "\" was not found."};
        for (int row = 0; row < 3; ++row) {
            const QModelIndex status = list()->model()->index(row, 2);
            QCOMPARE(status.data(Qt::ToolTipRole).toString(), reasons[row]);
            QCOMPARE(status.data(Qt::AccessibleDescriptionRole).toString(), reasons[row]);
            // Failed rows stand out by a mark beside "Failed" and by colour.
            const bool failed = row > 0;
            QCOMPARE(!status.data(Qt::DecorationRole).value<QIcon>().isNull(), failed);
            QCOMPARE(status.data(Qt::ForegroundRole).isValid(), failed);
            QCOMPARE(list()->model()->index(row, 0).data(Qt::DecorationRole), QVariant());
        }
        QVERIFY(!exists(scratch->path("docs/gone")));

        // A new conversion starts the rows afresh: no reason stands beside a "-".
        scratch->writePdf("docs/gone.pdf");
        MessageBoxAnswerer answerer;
        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), kRunTimeoutMs);
        QCOMPARE(list()->model()->index(2, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("Succeed"));
    }

    // A range that holds none of a PDF's pages fails that PDF, saying so; another PDF with pages in
    // the range converts them.
    void aRangeWithoutAPageOfThePdfFailsIt() {
        scratch->writeSettings("[Settings]\nrange=1\nfrom=5\nto=10\n");
        open(CORVASET_WORKER);
        add({QString::fromStdString(scratch->writePdf("docs/short.pdf", 3)),
             QString::fromStdString(scratch->writePdf("docs/long.pdf", 5))});
        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), kRunTimeoutMs);
        QCOMPARE(statuses(), (QStringList{"Failed", "Succeed"}));
        QCOMPARE(list()->model()->index(0, 2).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Failed: The PDF has 3 pages; pages 5 to 10 hold none."));
        QVERIFY(exists(scratch->path("docs/long/page5.html")));
    }

    // A destination no file can be written to stops the run before its first file, with one error
    // that says what to do and where; the last run's results stay and no after-conversion action
    // follows.
    void anUnwritableDestinationIsReportedOnceBeforeAnyFile() {
        RecordingLauncher launcher;
        SetSystemLauncher(&launcher);
        // "Open Output" is chosen: a run that never started opens no folder at its end.
        QStringList opened;
        DesktopOpener::setOpener([&opened](const QUrl& target) {
            opened << target.toString();
            return true;
        });
        scratch->writeFile("file", "x");
        const std::string destination = scratch->path("file/out/");
        scratch->writeSettings("[Settings]\noutMode=1\nafter=6\noutput=" + scratch->path("out/") + "\n");
        open(CORVASET_WORKER);
        add({QString::fromStdString(scratch->writePdf("docs/a.pdf")),
             QString::fromStdString(scratch->writePdf("docs/b.pdf"))});
        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), kRunTimeoutMs);
        QCOMPARE(statuses(), (QStringList{"Succeed", "Succeed"}));
        QCOMPARE(opened.size(), 1);
        opened.clear();
        widget<QLineEdit>("destinationEdit")->setText(QString::fromStdString(destination));
        MessageBoxAnswerer answerer;

        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QCOMPARE(convertButton()->text(), QStringLiteral("Convert"));
        QTRY_COMPARE(answerer.boxes().size(), 1);
        QCOMPARE(answerer.boxes()[0].text,
                 "The output folder \"" + QString::fromStdString(destination) +
                     "\" could not be written: Not a directory. Choose another destination folder in the "
                     "Output box under the list, and convert again.");
        QCOMPARE(answerer.boxes()[0].caption, QStringLiteral("Lumarch"));
        QCOMPARE(answerer.boxes()[0].icon, QMessageBox::Critical);
        QCOMPARE(answerer.boxes()[0].owner, static_cast<QWidget*>(frame->fileListPage()));
        QCOMPARE(statuses(), (QStringList{"Succeed", "Succeed"}));
        QVERIFY(!frame->isRunActive());
        QCOMPARE(editingControls(), QList<bool>(8, true));
        QVERIFY(launcher.started().empty());
        QCOMPARE(opened, QStringList{});
    }

    void duringARunThePageTakesNoEditsAndStopEndsItAfterTheCurrentFile() {
        open(FAKE_CORVASET_WORKER);
        const QStringList files{QString::fromStdString(scratch->writePdf("docs/a.pdf")),
                                QString::fromStdString(scratch->writePdf("docs/b-hold.pdf")),
                                QString::fromStdString(scratch->writePdf("docs/c.pdf"))};
        add(files);

        QTest::mouseClick(convertButton(), Qt::LeftButton);
        // The stand-in worker holds b-hold.pdf until the test releases it.
        QTRY_VERIFY_WITH_TIMEOUT(exists(scratch->path("docs/b-hold/started")), kRunTimeoutMs);
        QVERIFY(frame->isRunActive());
        QCOMPARE(convertButton()->text(), QStringLiteral("Stop"));
        QVERIFY(convertButton()->isEnabled());
        QCOMPARE(editingControls(), QList<bool>(8, false));
        // The run's events reach the list once the interface thread has taken them in.
        QTRY_COMPARE(statuses(), (QStringList{"Succeed", "Converting...", "-"}));
        QCOMPARE(selectedRows(), QList<int>{1});

        // Clicks, right clicks, keys and drops on the list change nothing; page switches are refused.
        MessageBoxAnswerer answerer;
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualRect(list()->model()->index(0, 0)).center());
        QTest::mouseClick(list()->viewport(), Qt::RightButton, {},
                          list()->visualRect(list()->model()->index(2, 0)).center());
        QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(list(), Qt::Key_Delete);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(scratch->writePdf("docs/d.pdf")))});
        QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frame->fileListPage(), &dropped);
        QDragEnterEvent dragged(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list()->viewport(), &dragged);
        QVERIFY(!dragged.isAccepted());
        QVERIFY(!list()->isDropHighlighted());
        // The converted first row opens nothing until the run has ended.
        FakeDesktopHandler handler(0);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {},
                           list()->visualRect(list()->model()->index(0, 0)).center());
        QCOMPARE(selectedRows(), QList<int>{1});
        QCOMPARE(list()->model()->rowCount(), 3);
        QVERIFY(QApplication::activePopupWidget() == nullptr);
        clickFrame(*frame, frame->navigationRect(2).center());
        clickFrame(*frame, frame->closeRect().center());
        QCOMPARE(answerer.boxes().size(), 2);
        QCOMPARE(frame->currentPage(), 1);
        QVERIFY(frame->isVisible());

        // Stop: heard at once, though the held file finishes; the last one does not start. The button
        // offers Stop Now meanwhile.
        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QCOMPARE(convertButton()->text(), QStringLiteral("Stop Now"));
        QVERIFY(convertButton()->isEnabled());
        QCOMPARE(
            convertButton()->toolTip(),
            QStringLiteral("The run stops after the files being converted. Stop Now ends them at once."));
        const QString stopping =
            QStringLiteral("Stopping after the current files... Stop Now ends them at once.");
        QCOMPARE(label("runTimeLeftLabel"), stopping);
        QTest::qWait(1200); // the clock ticks: the line stays
        QCOMPARE(label("runTimeLeftLabel"), stopping);
        scratch->writeFile("docs/b-hold/release", "");
        QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), kRunTimeoutMs);
        QVERIFY(convertButton()->isEnabled());
        QCOMPARE(convertButton()->toolTip(), QString());
        QCOMPARE(statuses(), (QStringList{"Succeed", "Succeed", "-"}));
        QVERIFY(!exists(scratch->path("docs/c")));
        QCOMPARE(editingControls(), QList<bool>(8, true));
        QCOMPARE(label("runSummaryLabel"),
                 QStringLiteral("Stopped. Converted 2 of 3 files. Output: beside each PDF"));
        QVERIFY(widget("runSummaryLabel")->isVisible());
        QCOMPARE(handler.targets(), QStringList{});

        // Convert again: continue, and only the file left over is converted.
        answerer.setAnswer(QMessageBox::Yes);
        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), kRunTimeoutMs);
        QCOMPARE(answerer.boxes().size(), 3);
        QCOMPARE(answerer.boxes()[2].text,
                 QStringLiteral("Some files has been processed,\nYes = Continue convert, No = New convert"));
        QCOMPARE(answerer.boxes()[2].icon, QMessageBox::Information);
        QCOMPARE(statuses(), (QStringList{"Succeed", "Succeed", "Succeed"}));
        QVERIFY(exists(scratch->path("docs/c/index.html")));
        QVERIFY(!exists(scratch->path("docs/a001")));
        QCOMPARE(label("runSummaryLabel"), QStringLiteral("Converted 1 of 1 files. Output: beside each PDF"));
    }

    // Files a later start hands over during a run wait for its end, and the progress says so.
    void filesHandedOverDuringARunAreAnnouncedUntilTheyAreAdded() {
        open(FAKE_CORVASET_WORKER);
        add({QString::fromStdString(scratch->writePdf("docs/a-hold.pdf"))});
        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(exists(scratch->path("docs/a-hold/started")), kRunTimeoutMs);
        auto* waiting = widget<QLabel>("runWaitingLabel");
        QVERIFY(!waiting->isVisible());

        frame->addHandedOverFiles({scratch->writePdf("docs/b.pdf")});
        QCOMPARE(waiting->text(), QStringLiteral("1 file will be added when this run ends."));
        QVERIFY(waiting->isVisible());
        frame->addHandedOverFiles({scratch->writePdf("docs/c.pdf"), scratch->writePdf("docs/d.pdf")});
        QCOMPARE(waiting->text(), QStringLiteral("3 files will be added when this run ends."));
        QCOMPARE(list()->model()->rowCount(), 1);

        scratch->writeFile("docs/a-hold/release", "");
        QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), kRunTimeoutMs);
        QTRY_COMPARE(list()->model()->rowCount(), 4);
        QVERIFY(!waiting->isVisible());
    }

    // Files handed over while a modal window is open wait for it to close, and then come in at once,
    // told by the window system's own event (no polling).
    void filesHandedOverUnderAModalWindowComeInWhenItCloses() {
        open(FAKE_CORVASET_WORKER);
        QDialog modal(frame.get());
        modal.setModal(true);
        modal.show();
        QTRY_COMPARE(QApplication::activeModalWidget(), &modal);
        frame->addHandedOverFiles({scratch->writePdf("docs/b.pdf"), scratch->writePdf("docs/c.pdf")});
        QTest::qWait(50);
        QCOMPARE(list()->model()->rowCount(), 0);
        modal.close();
        QTRY_COMPARE(list()->model()->rowCount(), 2);
    }

    // The question after a stopped run shows Yes and No; Escape and the box's close button answer
    // neither: nothing starts and the results stay.
    void theContinueQuestionClosedUnansweredStartsNothing() {
        open(FAKE_CORVASET_WORKER);
        add({QString::fromStdString(scratch->writePdf("docs/a-hold.pdf")),
             QString::fromStdString(scratch->writePdf("docs/b.pdf"))});
        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(exists(scratch->path("docs/a-hold/started")), kRunTimeoutMs);
        QTest::mouseClick(convertButton(), Qt::LeftButton); // Stop
        scratch->writeFile("docs/a-hold/release", "");
        QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), kRunTimeoutMs);
        QCOMPARE(statuses(), (QStringList{"Succeed", "-"}));

        const std::function<void(QMessageBox&)> closings[] = {
            [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); },
            [](QMessageBox& box) { box.close(); },
        };
        for (const auto& close : closings) {
            QStringList shown;
            answerNext<QMessageBox>([&](QMessageBox* box) {
                for (QAbstractButton* button : box->buttons())
                    if (button->isVisible()) shown << button->text();
                close(*box);
            });
            QTest::mouseClick(convertButton(), Qt::LeftButton);
            QCOMPARE(shown, (QStringList{"&Yes", "&No"}));
            QVERIFY(!frame->isRunActive());
            QCOMPARE(convertButton()->text(), QStringLiteral("Convert"));
            QCOMPARE(statuses(), (QStringList{"Succeed", "-"}));
            QVERIFY(!exists(scratch->path("docs/a-hold001")));
            QVERIFY(!exists(scratch->path("docs/b")));
        }
    }

    void stopNowEndsTheFileBeingConvertedAndRemovesItsFolder() {
        open(FAKE_CORVASET_WORKER);
        add({QString::fromStdString(scratch->writePdf("docs/a.pdf")),
             QString::fromStdString(scratch->writePdf("docs/b-hold.pdf")),
             QString::fromStdString(scratch->writePdf("docs/c.pdf"))});
        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(exists(scratch->path("docs/b-hold/started")), kRunTimeoutMs);
        QTest::mouseClick(convertButton(), Qt::LeftButton); // Stop
        QCOMPARE(convertButton()->text(), QStringLiteral("Stop Now"));
        QTest::mouseClick(convertButton(), Qt::LeftButton); // Stop Now: the held file is not released
        QCOMPARE(convertButton()->text(), QStringLiteral("Stopping..."));
        QVERIFY(!convertButton()->isEnabled());
        QCOMPARE(label("runTimeLeftLabel"), QStringLiteral("Stopping now..."));
        QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), 5000);
        QCOMPARE(statuses(), (QStringList{"Succeed", "Stopped", "-"}));
        QVERIFY(!exists(scratch->path("docs/b-hold")));
        QVERIFY(!exists(scratch->path("docs/c")));
        QCOMPARE(label("runSummaryLabel"),
                 QStringLiteral("Stopped. Converted 1 of 3 files. Output: beside each PDF"));
    }
};

LUMARCH_UI_TEST_MAIN(FileListPageRunTest)
#include "FileListPageRunTest.moc"
