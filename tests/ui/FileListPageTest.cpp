// The file list page: its first start, the output settings and when they are stored, adding files
// through the dialog and by dropping, editing the list through its buttons, keys and context menu,
// and the destination's "..." and Open.

#include "FileListPage.h"
#include "BackgroundAddition.h"
#include "DesktopOpener.h"
#include "FileDialogs.h"
#include "FileListView.h"
#include "FileSystem.h"
#include "MainWindow.h"
#include "UiTestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// Reads the bytes as UTF-8, which suits the paths and expected texts compared here; bytes that are
// not UTF-8 would not survive the conversion.
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// Each test sets up its files and settings in `scratch`, calls open(), then drives the window with
// synthetic mouse, key and drag events. Results are read back from what the user would see (cell
// texts, enabled states, dialogs) and from the raw text of the settings file, so the order of the
// keys in that file is part of what is checked.
class FileListPageTest : public QObject {
    Q_OBJECT

  private:
    // Declared before `frame` so that it is destroyed after it: the window works on this object's
    // store and still writes settings while it is being destroyed.
    std::unique_ptr<UiScratch> scratch;
    std::unique_ptr<MainWindow> frame;
    // Filled by the opener that openHandsTheDestinationToTheDesktop installs, and emptied before
    // each test so that a URL from an earlier one cannot count.
    QList<QUrl> openedUrls;

    // Settings the page should start from have to be written before this call. The model tester is
    // a child of the list, so it lives exactly as long as the view it watches, and a broken model
    // signal is reported as a failure of the running test.
    void open() {
        frame = openMainWindow(scratch->store());
        QVERIFY(frame);
        // Every change the list's model tells its view is checked as it happens.
        new QAbstractItemModelTester(list()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     list());
    }
    // Looks the widget up by object name on each call, so no pointer is kept that a destroyed
    // window could leave dangling. The plain QWidget default is enough for clicks and isEnabled();
    // a test names the class when it needs more.
    template <class Widget = QWidget> Widget* widget(const char* name) const {
        return child<Widget>(frame.get(), name);
    }
    FileListView* list() const { return widget<FileListView>("fileList"); }

    // Reads the display text of one column from the top row down: 0 holds the full path, 1 the
    // size, 2 the status. An empty list gives an empty QStringList.
    QStringList column(int column) const {
        QStringList cells;
        for (int row = 0; row < list()->model()->rowCount(); ++row)
            cells << list()->model()->index(row, column).data().toString();
        return cells;
    }
    // The rows the list shows selected once the event in hand has been handled.
    QList<int> selectedRows() const {
        // Delivers the events already posted, without waiting for timers or new input, so that a
        // selection change made through a queued event is counted.
        QCoreApplication::sendPostedEvents();
        QList<int> rows;
        for (const QModelIndex& index : list()->selectionModel()->selectedRows())
            rows << index.row();
        // The selection model gives the rows in no promised order; sorted, they can be compared
        // with a literal such as {1, 2} whichever row was clicked first.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    QString header() const { return list()->model()->headerData(0, Qt::Horizontal).toString(); }
    // Which of the list's buttons are enabled, in the order Convert, Remove, Up, Down.
    QList<bool> listButtons() const {
        // isEnabled() is also false while a parent widget is disabled, so this tells what the user
        // could really press.
        return {widget("convertButton")->isEnabled(), widget("removeButton")->isEnabled(),
                widget("upButton")->isEnabled(), widget("downButton")->isEnabled()};
    }
    // The click goes to the viewport, because that is the widget that receives an item view's
    // mouse events and the one whose coordinates visualRect() uses. The row has to be in view for
    // its centre to hit it.
    void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  Qt::MouseButton button = Qt::LeftButton) {
        const QRect rect = list()->visualRect(list()->model()->index(row, 0));
        QTest::mouseClick(list()->viewport(), button, modifiers, rect.center());
    }
    // Drops `paths` on the page; `taken` says whether the page takes the drag (it refuses one without
    // a PDF, but should the drop come all the same, it adds nothing).
    void drop(const QStringList& paths, bool taken = true) {
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        // Both events below only point to this object, so it has to outlive them. They are sent
        // synchronously, and the page's answer to the drag can be read as soon as sendEvent()
        // returns.
        QMimeData data;
        data.setUrls(urls);
        QWidget* page = widget("fileListPage");
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page, &enter);
        QCOMPARE(enter.isAccepted(), taken);
        // Sent whatever the page answered to the drag, so that with `taken` false the test also
        // proves that a drop arriving after a refusal leaves the list alone.
        QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page, &dropped);
    }
    // Four PDFs in the list, a.pdf to d.pdf.
    QStringList addFour() {
        // The paths come back in row order, so files[0] is the path first shown in row 0. The
        // tests compare moved rows against these values instead of building the paths again.
        QStringList files;
        for (const char* name : {"in/a.pdf", "in/b.pdf", "in/c.pdf", "in/d.pdf"})
            files << q(scratch->writeFile(name, "%PDF-1.4\n"));
        drop(files);
        return files;
    }

  private slots:
    // Runs before each test function and each data row. Only the scratch folder is made here; the
    // window waits for open(), which leaves the test time to write the files and settings the
    // window should find.
    void init() {
        scratch = std::make_unique<UiScratch>();
        openedUrls.clear();
    }

    // Runs after a failed test too. The window goes first, since its destruction stores the
    // destination settings and needs the scratch store for that. The opener is replaced last
    // because it applies to the whole process and may hold a `this` pointer from the test just
    // ended.
    void cleanup() {
        frame.reset();
        scratch.reset();
        DesktopOpener::setOpener({});
    }

    void firstStartWithoutASettingsFile() {
        open();
        const std::string destination = scratch->home() + "/Brindlex/Lumarch/";
        QVERIFY(widget<QRadioButton>("sameFolderRadio")->isChecked());
        QCOMPARE(widget<QRadioButton>("sameFolderRadio")->text(),
                 QStringLiteral("Save in the same folder  as source"));
        QCOMPARE(widget<QRadioButton>("destinationRadio")->text(), QStringLiteral("Destination folder"));
        QCOMPARE(widget<QLineEdit>("destinationEdit")->text(), q(destination));
        QVERIFY(!std::filesystem::exists(scratch->home() + "/Brindlex")); // not before a run writes there
        // The first three belong to the destination and are off while the same-folder choice is
        // active; the other four need rows in the list, and it starts empty.
        for (const char* disabled : {"destinationEdit", "chooseDestinationButton", "openDestinationButton",
                                     "convertButton", "removeButton", "upButton", "downButton"})
            QVERIFY2(!widget(disabled)->isEnabled(), disabled);
        for (const char* enabled : {"addButton", "addFolderButton", "settingsButton", "sameFolderRadio"})
            QVERIFY2(widget(enabled)->isEnabled(), enabled);

        QCOMPARE(header(), QStringLiteral("PDF Files (0)"));
        QCOMPARE(list()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Size"));
        QCOMPARE(list()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Status"));
        QCOMPARE(list()->header()->sectionSize(0), 230);
        QCOMPARE(list()->header()->sectionSize(1), 80);
        QCOMPARE(list()->header()->sectionSize(2), 100);
        // The header gives no click signal to sort by; rows change places through Up and Down.
        QVERIFY(!list()->header()->sectionsClickable());
        QCOMPARE(list()->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(list()->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(widget<QToolButton>("convertButton")->text(), QStringLiteral("Convert"));
        QCOMPARE(widget<QToolButton>("convertButton")->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QVERIFY(!widget<QToolButton>("convertButton")->icon().isNull());
        for (const char* button : {"addButton", "removeButton", "upButton", "downButton"})
            QVERIFY2(!widget<QPushButton>(button)->icon().isNull(), button);

        // Nothing is written until the page is hidden; then output and outMode, in that order.
        QCOMPARE(scratch->settings(), std::string());
        // Clicking another navigation entry hides the list page, and hiding it is what stores the
        // settings. Entry 1 leads back to this page, as a later test shows.
        clickFrame(*frame, frame->navigationRect(2).center());
        QCOMPARE(scratch->settings(), "[Settings]\noutput=" + destination + "\noutMode=0\n");
    }

    // outMode is 0 for the same folder and 1 for the destination folder. A stored 5 is neither, so
    // the page falls back to 0, yet the stored output path is still shown in its disabled field.
    void anOutModeOutOfRangeOpensSameFolderModeAndIsWrittenBack() {
        scratch->writeSettings("[Settings]\noutMode=5\noutput=/data/out/\n");
        open();
        QVERIFY(widget<QRadioButton>("sameFolderRadio")->isChecked());
        QVERIFY(!widget("destinationEdit")->isEnabled());
        QCOMPARE(widget<QLineEdit>("destinationEdit")->text(), QStringLiteral("/data/out/"));
        clickFrame(*frame, frame->navigationRect(3).center());
        // Here outMode stays ahead of output because both keys were already in the file and are
        // updated in place. Only a key that is missing is appended, which is why the first start
        // gives the opposite order.
        QCOMPARE(scratch->settings(), std::string("[Settings]\noutMode=0\noutput=/data/out/\n"));
    }

    void theDestinationChoiceIsStoredWhenThePageIsHiddenAndAtTheEnd() {
        scratch->writeSettings("[Settings]\noutput=/data/out/\n");
        open();
        QTest::mouseClick(widget("destinationRadio"), Qt::LeftButton);
        for (const char* name : {"destinationEdit", "chooseDestinationButton", "openDestinationButton"})
            QVERIFY2(widget(name)->isEnabled(), name);
        // The tilde is stored as typed; it is not expanded to the home folder on the way into the
        // settings file.
        widget<QLineEdit>("destinationEdit")->setText(QStringLiteral("~/Converted"));
        QCOMPARE(scratch->settings(), std::string("[Settings]\noutput=/data/out/\n")); // not yet

        clickFrame(*frame, frame->navigationRect(2).center());
        QCOMPARE(scratch->settings(), std::string("[Settings]\noutput=~/Converted\noutMode=1\n"));
        clickFrame(*frame, frame->navigationRect(1).center());
        QVERIFY(widget<QRadioButton>("destinationRadio")->isChecked());

        // Back to the same folder; the program ends without another page switch. (The preferences page,
        // hidden on the way back, has stored its keys too.)
        QTest::mouseClick(widget("sameFolderRadio"), Qt::LeftButton);
        QVERIFY(!widget("destinationEdit")->isEnabled());
        // Destroying the window is how the test ends the program. The scratch folder is still
        // there, so the file can be read afterwards: outMode goes from 1 to 0 in its old place,
        // while the preferences page's three keys follow at the end.
        frame.reset();
        QCOMPARE(scratch->settings(), "[Settings]\noutput=~/Converted\noutMode=0\nafter=0\nlog=0\nlogpath=" +
                                          ExecutableFolder() + "\n");
    }

    void addingThroughTheOpenFileDialog() {
        const QString folder = q(scratch->path("docs/"));
        // OpenFile names the folder in which the dialog starts. It ends in a slash, while
        // absolutePath() gives none, so the slash is added below before the two are compared.
        scratch->writeSettings("[Settings]\nOpenFile=" + scratch->path("docs/") + "\n");
        for (const char* name : {"docs/one.pdf", "docs/Two.PDF", "docs/notes.txt", "docs/three.pdf"})
            scratch->writeFile(name, std::string(1536, 'x'));
        open();

        QString title, directory;
        QStringList filters;
        // The answer is set up before the click that opens the dialog, because the checks after
        // the click expect the dialog to have been answered and closed by then. The values are
        // copied out to locals, as the dialog cannot be asked later.
        answerNext<QFileDialog>([&](QFileDialog* dialog) {
            title = dialog->windowTitle();
            directory = dialog->directory().absolutePath() + QLatin1Char('/');
            filters = dialog->nameFilters();
            // Several quoted names in the name field are how a QFileDialog takes more than one
            // file. notes.txt is among them on purpose: the page has to leave it out even though
            // the dialog returns it.
            acceptFileDialogWith(dialog,
                                 QStringLiteral("\"one.pdf\" \"Two.PDF\" \"notes.txt\" \"three.pdf\""));
        });
        QTest::mouseClick(widget("addButton"), Qt::LeftButton);

        QCOMPARE(title, QStringLiteral("Lumarch"));
        QCOMPARE(directory, folder);
        QCOMPARE(filters, (QStringList{"PDF Files (*.pdf)", "All Files (*)"}));
        // Two.PDF is kept, so the suffix is matched without regard to case, and the rows follow
        // the order of the names given to the dialog.
        QCOMPARE(column(0), (QStringList{folder + "one.pdf", folder + "Two.PDF", folder + "three.pdf"}));
        // The files hold 1536 bytes, which is 1.5 KB and shows as 2 KB. The 9-byte files of other
        // tests show as 1 KB, so a part of a kilobyte counts as a whole one.
        QCOMPARE(column(1), (QStringList{"2 KB", "2 KB", "2 KB"}));
        QCOMPARE(column(2), (QStringList{"-", "-", "-"}));
        QCOMPARE(header(), QStringLiteral("PDF Files (3)"));
        // After an addition the last row added is selected, which is also why Remove, Up and Down
        // are enabled at once.
        QCOMPARE(selectedRows(), (QList<int>{2}));
        QCOMPARE(listButtons(), (QList<bool>{true, true, true, true}));
        QCOMPARE(scratch->settings(), "[Settings]\nOpenFile=" + scratch->path("docs/") + "\n");

        // A Report.PDF shows under the PDF filter; the detail view's size and type show whole.
        answerNext<QFileDialog>([&](QFileDialog* dialog) {
            // "listView" and "treeView" are the object names inside Qt's own file dialog, so this
            // part works only with that dialog and not with a native one. The dialog's file model
            // reads the folder in the background, hence the waiting checks. The expected 3 is the
            // folder's four files less notes.txt.
            auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 3);
            dialog->setViewMode(QFileDialog::Detail);
            auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            QTRY_VERIFY(details->isVisible());
            // Columns 1 and 2 of the dialog's detail view are the size and the type. The section
            // has to be wider than the text itself, as an equal width would leave no room for the
            // cell's margins.
            for (const int column : {1, 2}) {
                const QString text =
                    details->model()->index(0, column, details->rootIndex()).data().toString();
                QVERIFY(!text.isEmpty());
                QTRY_VERIFY2(details->header()->sectionSize(column) >
                                 details->fontMetrics().horizontalAdvance(text),
                             qPrintable(text));
            }
            dialog->reject();
        });
        QTest::mouseClick(widget("addButton"), Qt::LeftButton);
        QCOMPARE(header(), QStringLiteral("PDF Files (3)"));
    }

    void aDragOverTheListShowsWhetherTheListTakesIt() {
        open();
        const QString pdf = q(scratch->writeFile("in/a.pdf", "%PDF-1.4\n"));
        const QString text = q(scratch->writeFile("in/b.txt", "text"));
        const QString folder = q(scratch->path("in"));
        QWidget* viewport = list()->viewport();
        // Shared by the `enter` lambda and the later events: each call of `enter` replaces the
        // URLs, so a drop or page event built afterwards carries the files of the latest drag.
        QMimeData data;
        const auto enter = [&](const QStringList& paths) {
            QList<QUrl> urls;
            for (const QString& path : paths)
                urls << QUrl::fromLocalFile(path);
            data.setUrls(urls);
            QDragEnterEvent event(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &event);
            return event.isAccepted();
        };
        const QColor accent = list()->palette().color(QPalette::Active, QPalette::Highlight);
        // Renders the viewport anew at each call and takes its top left pixel, which the highlight
        // frame covers when it is drawn. The check that follows makes sure this pixel differs from
        // the accent colour at rest; otherwise the later comparisons would prove nothing.
        const auto edgeColour = [&] { return viewport->grab().toImage().pixelColor(0, 0); };
        QVERIFY(edgeColour() != accent);

        // A drag with a PDF among other files is taken: the list is framed in the highlight colour
        // until the drag leaves it.
        QVERIFY(enter({text, pdf}));
        QVERIFY(list()->isDropHighlighted());
        QCOMPARE(edgeColour(), accent);
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(viewport, &leave);
        QVERIFY(!list()->isDropHighlighted());
        QVERIFY(edgeColour() != accent);

        // Dropped, the frame goes and the PDF is added.
        QVERIFY(enter({pdf, text}));
        // Carries {pdf, text} from the `enter` call just above. Only the PDF becomes a row, so
        // taking a mixed drag does not mean taking all of its files.
        QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &dropped);
        QVERIFY(dropped.isAccepted());
        QVERIFY(!list()->isDropHighlighted());
        QCOMPARE(column(0), QStringList{pdf});

        // A folder is taken (its PDFs are added); without a PDF or a folder neither the list nor the page
        // takes a drag.
        QVERIFY(enter({folder, text}));
        // Ends the accepted folder drag without a drop, so the highlight is off before the refused
        // drags are tried and cannot be mistaken for theirs.
        QDragLeaveEvent left;
        QCoreApplication::sendEvent(viewport, &left);
        for (const QStringList& paths : {QStringList{text}, QStringList{text, text}}) {
            QVERIFY2(!enter(paths), qPrintable(paths.join(' ')));
            QVERIFY(!list()->isDropHighlighted());
            // The same files are offered to the page directly, because the page handles drags
            // outside the list itself and has to give the same answer.
            QDragEnterEvent onPage(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget("fileListPage"), &onPage);
            QVERIFY(!onPage.isAccepted());
        }
    }

    // The destination's "..." opens its picker at the destination folder, or at the nearest folder
    // above it that exists.
    void theDestinationPickerOpensAtTheDestination() {
        std::filesystem::create_directories(scratch->path("out/dest"));
        scratch->writeSettings("[Settings]\noutMode=1\noutput=" + scratch->path("out/dest/") + "\n");
        open();
        // Opens the picker, notes its folder and cancels, so the destination field is left as it
        // was and the helper can be called again for another path.
        const auto pickerFolder = [&] {
            QString directory;
            answerNext<QFileDialog>([&](QFileDialog* dialog) {
                directory = dialog->directory().absolutePath();
                dialog->reject();
            });
            QTest::mouseClick(widget("chooseDestinationButton"), Qt::LeftButton);
            return directory;
        };
        QCOMPARE(pickerFolder(), q(scratch->path("out/dest")));
        // Neither "missing" nor "deeper" exists, so the search climbs two levels to "out", which
        // was created together with "out/dest".
        widget<QLineEdit>("destinationEdit")->setText(q(scratch->path("out/missing/deeper/")));
        QCOMPARE(pickerFolder(), q(scratch->path("out")));
    }

    void openSaysWhenTheDestinationCannotBeOpened() {
        scratch->writeSettings("[Settings]\noutMode=1\noutput=" + scratch->path("gone/") + "\n");
        open();
        // Stands in for the desktop, records what it is asked to open and reports failure. The
        // folder "gone" was never created, yet its path is still among the targets: the page hands
        // the path on and goes by the answer it gets.
        FakeDesktopHandler failing;
        QString text;
        answerNext<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            box->accept();
        });
        QTest::mouseClick(widget("openDestinationButton"), Qt::LeftButton);
        // The message box may come up only after the click has returned, so the test waits for its
        // text instead of reading it at once.
        QTRY_VERIFY(!text.isEmpty());
        QCOMPARE(failing.targets(), QStringList{q(scratch->path("gone/"))});
        QCOMPARE(text, QStringLiteral("Could not open \"%1\".").arg(q(scratch->path("gone/"))));
    }

    void dropsAddPdfFilesAndTheFoldersPdfs() {
        open();
        const QString folder = q(scratch->path("in/"));
        scratch->writeFile("in/sub/inner.pdf", "%PDF-1.4\n");
        // Five entries, of which two files count. b.txt has the wrong suffix and missing.pdf does
        // not exist, while C.Pdf is kept because case does not matter. "sub" stands second in the
        // drop but its inner.pdf comes out first. The 3000 bytes of C.Pdf are about 2.9 KB and
        // show as 3 KB.
        const QStringList dropped{q(scratch->writeFile("in/a.pdf", "%PDF-1.4\n")), folder + "sub",
                                  q(scratch->writeFile("in/b.txt", "text")), folder + "missing.pdf",
                                  q(scratch->writeFile("in/C.Pdf", std::string(3000, 'x')))};
        drop(dropped);
        // The folder's PDFs first, then the files in drop order.
        QCOMPARE(column(0), (QStringList{folder + "sub/inner.pdf", folder + "a.pdf", folder + "C.Pdf"}));
        QCOMPARE(column(1), (QStringList{"1 KB", "1 KB", "3 KB"}));
        QCOMPARE(header(), QStringLiteral("PDF Files (3)"));
        QCOMPARE(listButtons(), (QList<bool>{true, true, true, true}));

        // A folder alone is taken too, with its subfolders; what holds no PDF is refused.
        scratch->writeFile("tree/x.pdf", "%PDF-1.4\n");
        scratch->writeFile("tree/deeper/y.pdf", "%PDF-1.4\n");
        drop({q(scratch->path("tree"))});
        QTRY_VERIFY(!frame->fileListPage()->addition().isRunning()); // searched off the interface thread
        // mid(3) skips the rows of the first drop. Within the new ones a folder's own PDFs come
        // before those of its subfolders.
        QCOMPARE(column(0).mid(3),
                 (QStringList{q(scratch->path("tree/x.pdf")), q(scratch->path("tree/deeper/y.pdf"))}));
        drop({folder + "b.txt"}, false);
        // Three rows from the first drop and two from the folder; the refused text file added
        // none.
        QCOMPARE(column(0).size(), 5);
    }

    void aBigFolderIsSearchedOffTheInterfaceThreadAndCanBeCancelled() {
        open();
        const int files = 2000;
        std::filesystem::create_directories(scratch->path("big"));
        // The numbers run from 100000 to 101999, so the names are equally long and their
        // alphabetical order is the numeric one. That makes 100000.pdf the first row expected at
        // the end.
        for (int i = 0; i < files; ++i)
            std::ofstream(scratch->path("big/" + std::to_string(100000 + i) + ".pdf")) << "%PDF-1.4\n";
        // The search waits after each batch it hands over until the test lets it go on.
        static std::atomic<bool> goOn;
        goOn = false;
        BackgroundAddition::setBatchSentHook([] {
            while (!goOn)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        // Releases the search on every way out, including a failed check that returns early.
        // Without it the search thread would loop in the hook for ever. The flag is set first, so
        // a thread already waiting gets free before the hook is taken away.
        const auto letGo = qScopeGuard([] {
            goOn = true;
            BackgroundAddition::setBatchSentHook(nullptr);
        });
        auto* convert = qobject_cast<QAbstractButton*>(widget("convertButton"));
        frame->fileListPage()->addFolder(scratch->path("big"), false);
        // The call returns at once: the search goes on while the window handles its events. Convert
        // reads "Cancel" and is the one control that takes input meanwhile.
        QVERIFY(frame->fileListPage()->addition().isRunning());
        QCOMPARE(convert->text(), QStringLiteral("Cancel"));
        QVERIFY(convert->isEnabled());
        QVERIFY(frame->fileListPage()->isInputBlocked());
        QTRY_VERIFY(column(0).size() > 0); // the first batch is in; the search waits
        QVERIFY(frame->fileListPage()->addition().isRunning());
        // The button that started as Convert now cancels. isRunning() has to be false directly
        // after the click, although the search thread is still held in the hook.
        QTest::mouseClick(convert, Qt::LeftButton);
        QVERIFY(!frame->fileListPage()->addition().isRunning());
        const int kept = static_cast<int>(column(0).size());
        // The hook stops the search after its first batch, so the number kept is above 0 and below
        // 2000. The exact batch size is deliberately not fixed here.
        QVERIFY(kept > 0 && kept < files);
        goOn = true;
        // The search thread is free again, and the wait runs the event loop, so a batch delivered
        // late would show up as extra rows in the next check.
        QTest::qWait(200); // nothing found after the cancel is added
        QCOMPARE(static_cast<int>(column(0).size()), kept);
        QCOMPARE(convert->text(), QStringLiteral("Convert"));
        QVERIFY(convert->isEnabled());
        QVERIFY(!frame->fileListPage()->isInputBlocked());
        QCOMPARE(header(), QStringLiteral("PDF Files (%1)").arg(kept));
        QCOMPARE(column(0).first(), q(scratch->path("big/100000.pdf")));
    }

    void addingAFolderWithAndWithoutItsSubfolders() {
        open();
        for (const char* name :
             {"tree/b.pdf", "tree/a.PDF", "tree/notes.txt", "tree/sub/c.pdf", "tree/sub/deeper/d.pdf"})
            scratch->writeFile(name, "%PDF-1.4\n");
        const QString tree = q(scratch->path("tree/"));
        // `false` leaves the subfolders out. The two PDFs come out sorted by name although b.pdf
        // was written first. The path has no trailing slash here and has one in the second call;
        // the rows read the same either way.
        frame->fileListPage()->addFolder(scratch->path("tree"), false);
        QTRY_VERIFY(!frame->fileListPage()->addition().isRunning());
        QCOMPARE(column(0), (QStringList{tree + "a.PDF", tree + "b.pdf"}));
        QCOMPARE(header(), QStringLiteral("PDF Files (2)"));
        QCOMPARE(selectedRows(), (QList<int>{1}));
        QCOMPARE(listButtons(), (QList<bool>{true, true, true, true}));

        frame->fileListPage()->addFolder(scratch->path("tree/"), true);
        QTRY_VERIFY(!frame->fileListPage()->addition().isRunning());
        // a.PDF and b.pdf are added a second time: a path already in the list is not skipped, so 2
        // rows and 4 new ones make 6, and the last, row 5, is selected.
        QCOMPARE(column(0).mid(2), (QStringList{tree + "a.PDF", tree + "b.pdf", tree + "sub/c.pdf",
                                                tree + "sub/deeper/d.pdf"}));
        QCOMPARE(header(), QStringLiteral("PDF Files (6)"));
        QCOMPARE(selectedRows(), (QList<int>{5}));
        QVERIFY(widget("addButton")->isEnabled()); // the page takes input again
        QVERIFY(!frame->fileListPage()->isInputBlocked());
    }

    void editingTheListThroughButtonsAndKeys() {
        open();
        const QStringList files = addFour();
        // Answers each message box with Cancel until setAnswer() changes it, and records the
        // boxes, so their number also shows when no question was asked.
        MessageBoxAnswerer answerer(QMessageBox::Cancel);

        // A click selects one row; Up moves it; the arrow keys never move the selection.
        clickRow(2);
        QCOMPARE(selectedRows(), (QList<int>{2}));
        QTest::mouseClick(widget("upButton"), Qt::LeftButton);
        // With the files as a, b, c, d, moving row 2 up gives a, c, b, d. The selection follows
        // the file, so it is now on row 1.
        QCOMPARE(column(0), (QStringList{files[0], files[2], files[1], files[3]}));
        QCOMPARE(selectedRows(), (QList<int>{1}));
        QTest::keyClick(list(), Qt::Key_Down);
        QTest::keyClick(list(), Qt::Key_Up);
        QCOMPARE(selectedRows(), (QList<int>{1}));

        // Two rows with Ctrl: Down moves both as a block.
        clickRow(2, Qt::ControlModifier);
        QCOMPARE(selectedRows(), (QList<int>{1, 2}));
        QTest::mouseClick(widget("downButton"), Qt::LeftButton);
        // Rows 1 and 2 hold c and b. Moving them down as a block puts d above both: a, d, c, b,
        // with rows 2 and 3 selected.
        QCOMPARE(column(0), (QStringList{files[0], files[3], files[2], files[1]}));
        QCOMPARE(selectedRows(), (QList<int>{2, 3}));

        // Removing two rows asks first; Cancel keeps them.
        QTest::mouseClick(widget("removeButton"), Qt::LeftButton);
        QCOMPARE(answerer.boxes().size(), 1);
        QCOMPARE(answerer.boxes()[0].text, QStringLiteral("Are you sure to delete selected item(s)?"));
        QCOMPARE(answerer.boxes()[0].caption, QStringLiteral("Lumarch"));
        QCOMPARE(answerer.boxes()[0].icon, QMessageBox::Warning);
        QCOMPARE(answerer.boxes()[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(column(0).size(), 4);
        answerer.setAnswer(QMessageBox::Ok);
        // The Delete key goes the same way as the Remove button, question included. This time the
        // answer is Ok and c and b go. Row 2, where the removed block began, no longer exists, so
        // the selection falls to row 1, the new last row.
        QTest::keyClick(list(), Qt::Key_Delete);
        QCOMPARE(column(0), (QStringList{files[0], files[3]}));
        QCOMPARE(selectedRows(), (QList<int>{1}));
        QCOMPARE(header(), QStringLiteral("PDF Files (2)"));

        // A click on no row clears the selection and disables Remove, Up and Down; Ctrl+A selects all.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          QPoint(40, list()->viewport()->height() - 5));
        QCOMPARE(selectedRows(), QList<int>{});
        // Convert stays enabled without a selection, since it needs only rows in the list; the
        // other three act on selected rows.
        QCOMPARE(listButtons(), (QList<bool>{true, false, false, false}));
        QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(selectedRows(), (QList<int>{0, 1}));
        QCOMPARE(listButtons(), (QList<bool>{true, true, true, true}));

        // Removing one row asks nothing; removing the last leaves everything disabled.
        clickRow(0);
        QTest::mouseClick(widget("removeButton"), Qt::LeftButton);
        // No row is clicked in between: after the first removal the remaining row is selected by
        // itself, or this second press would do nothing. The box count stays at 2, the Cancel and
        // the Ok from before.
        QTest::mouseClick(widget("removeButton"), Qt::LeftButton);
        QCOMPARE(answerer.boxes().size(), 2);
        QCOMPARE(column(0), QStringList{});
        QCOMPARE(header(), QStringLiteral("PDF Files (0)"));
        QCOMPARE(listButtons(), (QList<bool>{false, false, false, false}));
    }

    // The flags follow the order of the menu texts checked in the test: Add Files, Add Folder,
    // Remove, Clear All, Up, Down, Select All, Open Result. Clear All and Select All need rows;
    // Remove, Up and Down need a selection. So four rows with none selected enable entries 1, 2, 4
    // and 7.
    void theContextMenuOffersWhatApplies_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QList<bool>>("enabled");
        // "Open Result" waits for a conversion (see the run's tests).
        QTest::newRow("empty list") << 0 << false
                                    << QList<bool>{true, true, false, false, false, false, false, false};
        QTest::newRow("rows, none selected")
            << 4 << false << QList<bool>{true, true, false, true, false, false, true, false};
        QTest::newRow("a row selected")
            << 4 << true << QList<bool>{true, true, true, true, true, true, true, false};
    }

    void theContextMenuOffersWhatApplies() {
        QFETCH(int, rows);
        QFETCH(bool, selected);
        QFETCH(QList<bool>, enabled);
        open();
        if (rows > 0) addFour();
        // addFour() leaves its last row selected. Clearing that first means a selection found
        // later can only come from the right click.
        list()->selectionModel()->clear();
        QStringList texts;
        QList<bool> states;
        answerNext<QMenu>([&](QMenu* menu) {
            for (QAction* action : menu->actions()) {
                if (action->isSeparator()) continue;
                texts << action->text();
                states << action->isEnabled();
            }
            // Closes the menu without choosing an entry, so the list is unchanged when the button
            // states are checked below.
            menu->close();
        });
        // A right click on the row selects it; below the rows it selects nothing.
        const QPoint at = selected ? list()->visualRect(list()->model()->index(1, 0)).center()
                                   : QPoint(40, list()->viewport()->height() - 5);
        QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, at);
        QCOMPARE(texts, (QStringList{"Add Files(s)...", "Add Folder...",
                                     "Remove                          Del", "Clear All", "Up", "Down",
                                     "Select All                  Ctrl+A", "Open Result"}));
        QCOMPARE(states, enabled);
        // Leaves out Convert, which depends on the rows alone. Remove, Up and Down have to agree
        // with the selection the right click made.
        QCOMPARE(listButtons().mid(1), (QList<bool>{selected, selected, selected}));
    }

    void clearAllFromTheContextMenuAsksFirst() {
        open();
        addFour();
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        answerNext<QMenu>([](QMenu* menu) {
            QAction* clearAll = menu->findChild<QAction*>(QStringLiteral("menuClearAll"));
            // Clicks the entry where it is drawn instead of triggering the action directly, so the
            // menu closes and acts as it would for a user.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(clearAll).center());
        });
        QTest::mouseClick(list()->viewport(), Qt::RightButton, {},
                          QPoint(40, list()->viewport()->height() - 5));
        QCOMPARE(answerer.boxes().size(), 1);
        QCOMPARE(answerer.boxes()[0].text, QStringLiteral("Are you sure to clear all items?"));
        QCOMPARE(column(0), QStringList{});
        QCOMPARE(header(), QStringLiteral("PDF Files (0)"));
        QCOMPARE(listButtons(), (QList<bool>{false, false, false, false}));
    }

    void aChosenDestinationEndsInASlash() {
        // The "..." button is enabled only in destination mode, so outMode=1 is needed for the
        // click below to have an effect.
        scratch->writeSettings("[Settings]\noutMode=1\n");
        open();
        const QString chosen = q(scratch->path("target"));
        std::filesystem::create_directories(chosen.toStdString());
        QString title;
        answerNext<QFileDialog>([&](QFileDialog* dialog) {
            title = dialog->windowTitle();
            acceptFileDialogWith(dialog, chosen);
        });
        QTest::mouseClick(widget("chooseDestinationButton"), Qt::LeftButton);
        QCOMPARE(title, QStringLiteral("Please choose destination folder:"));
        // The dialog gives the folder without a trailing slash, and the page adds it. The
        // cancelled second dialog below must leave this text as it is, with no second slash.
        QCOMPARE(widget<QLineEdit>("destinationEdit")->text(), chosen + "/");

        answerNext<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
        QTest::mouseClick(widget("chooseDestinationButton"), Qt::LeftButton);
        QCOMPARE(widget<QLineEdit>("destinationEdit")->text(), chosen + "/");
    }

    void openHandsTheDestinationToTheDesktop() {
        // Takes the place of the desktop and records the URL. Returning true reports success, so
        // no message box comes up that the test would have to answer.
        DesktopOpener::setOpener([this](const QUrl& url) {
            openedUrls << url;
            return true;
        });
        scratch->writeSettings("[Settings]\noutMode=1\noutput=~/out put/\n");
        open();
        QTest::mouseClick(widget("openDestinationButton"), Qt::LeftButton);
        // The tilde is expanded to the home folder only when the folder is opened. The expected
        // URL is built with fromLocalFile(), so the space in the name is handled the same way on
        // both sides.
        QCOMPARE(openedUrls, (QList<QUrl>{QUrl::fromLocalFile(q(scratch->home() + "/out put/"))}));
    }

    void longPathsStayWhole() {
        std::string deep = "in/";
        // Starts from the 3 characters of "in/" and adds 26 per folder: twelve rounds give 315,
        // the first length of at least 300. The length comes from many folders, as a single name
        // that long would be refused by common file systems.
        while (deep.size() < 300)
            deep += "a-rather-long-folder-name/";
        const std::string pdf = scratch->writeFile(deep + "file.pdf", "%PDF-1.4\n");
        scratch->writeSettings("[Settings]\noutMode=1\n");
        open();
        drop({q(pdf)});
        QCOMPARE(column(0), QStringList{q(pdf)});
        // The field gets the long folder path as well, to show that neither the list's cells nor
        // the line edit cuts it.
        widget<QLineEdit>("destinationEdit")->setText(q(scratch->path(deep)));
        QCOMPARE(widget<QLineEdit>("destinationEdit")->text(), q(scratch->path(deep)));
    }

    // The input is label|patterns pairs ended by "||". Patterns separated by semicolons become
    // space-separated ones in brackets after the label, as in "Documents (*.pdf *.ps)". "*.*"
    // turns into "*", because in a Qt filter "*.*" would miss names without a dot.
    void filterTextsForQt_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("pdf and all") << "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*||"
                                     << QStringList{"PDF Files (*.pdf)", "All Files (*)"};
        QTest::newRow("label without patterns")
            << "Documents|*.pdf;*.ps||" << QStringList{"Documents (*.pdf *.ps)"};
        QTest::newRow("empty") << "" << QStringList{};
    }

    // Calls the conversion directly; no window is opened, so this test does not depend on the
    // page.
    void filterTextsForQt() {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        QCOMPARE(FileDialogs::qtNameFilters(filter.toStdString()), expected);
    }
};

// The .moc file is included after the class because a Q_OBJECT class defined in a .cpp file needs
// its generated code in the same translation unit.
LUMARCH_UI_TEST_MAIN(FileListPageTest)
#include "FileListPageTest.moc"
