// The preferences page: what it shows on the first start and of stored values, the log folder's box
// and "...", when it loads and stores its values, and that the next run acts on them.

#include "PreferencesPage.h"
#include "AfterActions.h"
#include "FaultyStorage.h"
#include "FileListPage.h"
#include "FileSystem.h"
#include "MainWindow.h"
#include "RunFeedback.h"
#include "Settings.h"
#include "UiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#ifndef CORVASET_WORKER
#error "CORVASET_WORKER must name the corvaset-worker program"
#endif

namespace {

constexpr int kRunTimeoutMs = 120000;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

class PreferencesPageTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<UiScratch> scratch;
    std::unique_ptr<MainWindow> frame;

    void open(const std::string& worker = {}) {
        frame = openMainWindow(scratch->store(), worker);
        QVERIFY(frame);
    }
    template <class Widget = QWidget> Widget* widget(const char* name) const {
        return child<Widget>(frame.get(), name);
    }
    QComboBox* afterList() const { return widget<QComboBox>("afterList"); }
    QCheckBox* recordLog() const { return widget<QCheckBox>("recordLogCheck"); }
    QLineEdit* logFolder() const { return widget<QLineEdit>("logFolderEdit"); }
    void showPage(int page) { clickFrame(*frame, frame->navigationRect(page).center()); }
    // The enabled state of the log folder's box and its "...".
    QList<bool> logControls() const {
        return {logFolder()->isEnabled(), widget("chooseLogFolderButton")->isEnabled()};
    }

  private slots:
    void init() { scratch = std::make_unique<UiScratch>(); }

    void cleanup() {
        frame.reset();
        scratch.reset();
        SetSystemLauncher(nullptr);
    }

    void firstStartWithoutASettingsFile() {
        open();
        showPage(2);
        QStringList entries;
        for (int i = 0; i < afterList()->count(); ++i)
            entries << afterList()->itemText(i);
        QCOMPARE(entries, (QStringList{"Do Nothing", "Shut Down", "Stand By", "Restart", "Log Off",
                                       "Exit Program", "Open Output"}));
        QCOMPARE(afterList()->currentIndex(), 0);
        QVERIFY(!afterList()->isEditable());
        QVERIFY(!recordLog()->isChecked());
        QCOMPARE(recordLog()->text(), QStringLiteral("Record Log"));
        QCOMPARE(logFolder()->text(), q(ExecutableFolder()));
        QVERIFY(logFolder()->text().endsWith(QLatin1Char('/')));
        QCOMPARE(logControls(), (QList<bool>{false, false}));

        // Checking "Record Log" enables the box and "..." at once; unchecking disables them, the text stays.
        QTest::mouseClick(recordLog(), Qt::LeftButton);
        QCOMPARE(logControls(), (QList<bool>{true, true}));
        logFolder()->setText(QStringLiteral("/var/tmp/logs"));
        QTest::mouseClick(recordLog(), Qt::LeftButton);
        QCOMPARE(logControls(), (QList<bool>{false, false}));
        QCOMPARE(logFolder()->text(), QStringLiteral("/var/tmp/logs"));
    }

    void theValuesAreStoredWhenThePageIsLeftAndLoadedWhenItIsShown() {
        scratch->writeSettings("[Settings]\noutput=/data/out/\noutMode=0\n");
        open();
        showPage(2);
        QCOMPARE(scratch->settings(), std::string("[Settings]\noutput=/data/out/\noutMode=0\n"));
        afterList()->setCurrentIndex(3);
        QTest::mouseClick(recordLog(), Qt::LeftButton);
        logFolder()->setText(QStringLiteral("/var/tmp/logs"));
        showPage(1);
        QCOMPARE(
            scratch->settings(),
            std::string("[Settings]\noutput=/data/out/\noutMode=0\nafter=3\nlog=1\nlogpath=/var/tmp/logs\n"));

        // Changed behind the page's back: it shows what is stored when it is shown again.
        scratch->writeSettings("[Settings]\nafter=5\nlog=1\nlogpath=/srv/log\n");
        showPage(2);
        QCOMPARE(afterList()->currentIndex(), 5);
        QVERIFY(recordLog()->isChecked());
        QCOMPARE(logFolder()->text(), QStringLiteral("/srv/log"));
        QCOMPARE(logControls(), (QList<bool>{true, true}));

        // The program ends on this page: the values are stored once more.
        afterList()->setCurrentIndex(6);
        frame.reset();
        QCOMPARE(scratch->settings(),
                 std::string("[Settings]\nafter=6\nlog=1\nlogpath=/srv/log\noutput=/data/out/\noutMode=0\n"));
    }

    void anActionOutsideTheListShowsNoSelectionAndIsStoredAsMinusOne() {
        scratch->writeSettings("[Settings]\nafter=9\nlog=7\n");
        open();
        showPage(2);
        QCOMPARE(afterList()->currentIndex(), -1);
        QCOMPARE(afterList()->currentText(), QString());
        QVERIFY(!recordLog()->isChecked());
        QCOMPARE(logControls(), (QList<bool>{false, false}));
        showPage(3);
        QCOMPARE(scratch->settings(), "[Settings]\nafter=-1\nlog=0\noutput=" + scratch->home() +
                                          "/Brindlex/Lumarch/\noutMode=0\nlogpath=" + ExecutableFolder() +
                                          "\n");
    }

    void anEmptiedFolderIsStoredEmptyAndShowsTheProgramsFolderAgain() {
        scratch->writeSettings("[Settings]\nlog=1\nlogpath=/srv/log\n");
        open();
        showPage(2);
        logFolder()->clear();
        showPage(1);
        QCOMPARE(scratch->settings(), "[Settings]\nlog=1\nlogpath=\noutput=" + scratch->home() +
                                          "/Brindlex/Lumarch/\noutMode=0\nafter=0\n");
        showPage(2);
        QCOMPARE(logFolder()->text(), q(ExecutableFolder()));
    }

    void aChosenLogFolderShowsWithoutATrailingSlash() {
        scratch->writeSettings("[Settings]\nlog=1\n");
        open();
        showPage(2);
        const QString chosen = q(scratch->path("logs"));
        std::filesystem::create_directories(chosen.toStdString());
        QString title;
        answerNext<QFileDialog>([&](QFileDialog* dialog) {
            title = dialog->windowTitle();
            acceptFileDialogWith(dialog, chosen);
        });
        QTest::mouseClick(widget("chooseLogFolderButton"), Qt::LeftButton);
        QCOMPARE(title, QStringLiteral("Select Log Folder"));
        QCOMPARE(logFolder()->text(), chosen);

        answerNext<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
        QTest::mouseClick(widget("chooseLogFolderButton"), Qt::LeftButton);
        QCOMPARE(logFolder()->text(), chosen);
        QVERIFY(scratch->settings().find("logpath") == std::string::npos); // stored at the next page switch
    }

    void theNextRunWritesTheLogAndActsAfterwardsAsChosen() {
        FakeDesktopHandler handler(0);
        open(CORVASET_WORKER);
        const std::string pdf = scratch->writePdf("docs/a.pdf");
        frame->fileListPage()->addDroppedFiles({pdf});

        showPage(2);
        afterList()->setCurrentIndex(6); // "Open Output"
        QTest::mouseClick(recordLog(), Qt::LeftButton);
        logFolder()->setText(q(scratch->path("logs")));
        showPage(1);

        auto* convert = widget<QToolButton>("convertButton");
        QTest::mouseClick(convert, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(convert->text(), QStringLiteral("Convert"), kRunTimeoutMs);

        QStringList logs;
        for (const auto& entry : std::filesystem::directory_iterator(scratch->path("logs")))
            logs << q(entry.path().filename().string());
        QCOMPARE(logs.size(), 1);
        QVERIFY(logs[0].startsWith(QLatin1String("Corvaset_")));
        // The output folder is opened once the run has ended.
        QTRY_COMPARE(handler.targets(), QStringList{q(scratch->path("docs/"))});
    }

    // A folder the log cannot be written to is said at once, by a warning the page owns, however it was
    // chosen: with "...", typed, or already stored when "Record Log" is checked.
    void anUnwritableLogFolderIsReportedWhenChosen() {
        UnwritableFolder readonly(scratch->path("readonly"));
        if (!readonly.usable()) QSKIP("no unwritable folder can be made here");
        scratch->writeFile("file", "x");
        const std::string typed = scratch->path("file/logs");
        scratch->writeSettings("[Settings]\nlog=0\nlogpath=" + typed + "\n");
        open();
        showPage(2);
        MessageBoxAnswerer warnings;

        // Stored, and found when logging is switched on; nothing said when it is switched off.
        QTest::mouseClick(recordLog(), Qt::LeftButton);
        QCOMPARE(warnings.boxes().size(), 1);
        QCOMPARE(
            warnings.boxes()[0].text,
            QStringLiteral("The log cannot be written to the folder \"%1\": %2.\nChoose a folder you may "
                           "write to.")
                .arg(q(typed), QString::fromLocal8Bit(std::strerror(ENOTDIR))));
        QCOMPARE(warnings.boxes()[0].caption, QStringLiteral("Lumarch"));
        QCOMPARE(warnings.boxes()[0].icon, QMessageBox::Warning);
        QCOMPARE(warnings.boxes()[0].owner, widget("preferencesPage"));
        QTest::mouseClick(recordLog(), Qt::LeftButton);
        QCOMPARE(warnings.boxes().size(), 1);
        QTest::mouseClick(recordLog(), Qt::LeftButton);
        QCOMPARE(warnings.boxes().size(), 2);

        // Chosen with "...": the box shows the choice, and the warning says why it will not do.
        answerNext<QFileDialog>(
            [&](QFileDialog* dialog) { acceptFileDialogWith(dialog, q(scratch->path("readonly"))); });
        QTest::mouseClick(widget("chooseLogFolderButton"), Qt::LeftButton);
        QCOMPARE(warnings.boxes().size(), 3);
        QCOMPARE(logFolder()->text(), q(scratch->path("readonly")));
        QVERIFY(warnings.boxes()[2].text.contains(q("\"" + scratch->path("readonly") + "\": ")));
        QCOMPARE(warnings.boxes()[2].owner, widget("preferencesPage"));

        // Typed: when the editing ends. A folder that can be written, or made, is taken without a word.
        int expected = 3;
        for (const auto& [folder, warned] :
             {std::pair{scratch->path("new/logs"), false}, std::pair{typed, true},
              std::pair{scratch->path("logs"), false}}) {
            logFolder()->setFocus();
            logFolder()->selectAll();
            QTest::keyClicks(logFolder(), q(folder));
            QTest::keyClick(logFolder(), Qt::Key_Tab);
            expected += warned ? 1 : 0;
            QCOMPARE(warnings.boxes().size(), expected);
        }
        QCOMPARE(warnings.boxes()[3].text.section(QLatin1Char('"'), 1, 1), q(typed));
        QVERIFY(!std::filesystem::exists(scratch->path("new"))); // only the log writer makes folders
    }

    // The run's end says, in one warning owned by the file list page, that its log was not written; the
    // run itself ends as usual, its after-conversion action included.
    void aLogThatCannotBeWrittenIsReportedOnceWhenTheRunEnds() {
        FakeDesktopHandler handler(0);
        scratch->writeFile("file", "x");
        const std::string folder = scratch->path("file/logs/");
        scratch->writeSettings("[Settings]\nlog=1\nafter=6\nlogpath=" + folder + "\n");
        open(CORVASET_WORKER);
        frame->fileListPage()->addDroppedFiles(
            {scratch->writePdf("docs/a.pdf"), scratch->writePdf("docs/b.pdf")});
        MessageBoxAnswerer warnings;

        auto* convert = widget<QToolButton>("convertButton");
        QTest::mouseClick(convert, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(convert->text(), QStringLiteral("Convert"), kRunTimeoutMs);
        QCOMPARE(warnings.boxes().size(), 1);
        QCOMPARE(warnings.boxes()[0].text,
                 QLatin1String(RunFeedback::kLogNotWritten)
                     .arg(q(folder), QString::fromLocal8Bit(std::strerror(ENOTDIR))));
        QCOMPARE(warnings.boxes()[0].caption, QStringLiteral("Lumarch"));
        QCOMPARE(warnings.boxes()[0].icon, QMessageBox::Warning);
        QCOMPARE(warnings.boxes()[0].owner, static_cast<QWidget*>(frame->fileListPage()));
        QTRY_COMPARE(handler.targets(), QStringList{q(scratch->path("docs/"))});
    }

    // With no log folder stored the run writes its log where the page shows it would: the default
    // folder, which for this portable build is the program's own.
    void anEmptyLogFolderIsTheDefaultOne() {
        scratch->writeSettings("[Settings]\nlog=1\nlogpath=\n");
        open(CORVASET_WORKER);
        const std::string pdf = scratch->writePdf("docs/default.pdf");
        frame->fileListPage()->addDroppedFiles({pdf});
        auto* convert = widget<QToolButton>("convertButton");
        QTest::mouseClick(convert, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(convert->text(), QStringLiteral("Convert"), kRunTimeoutMs);

        QCOMPARE(DefaultLogFolder(), ExecutableFolder());
        std::string log;
        for (const auto& entry : std::filesystem::directory_iterator(DefaultLogFolder()))
            if (entry.path().filename().string().starts_with("Corvaset_")) log = entry.path().string();
        QVERIFY(!log.empty());
        const std::string text = readText(log);
        std::filesystem::remove(log);
        QVERIFY(text.find("[Input]: " + pdf + "\r\n") != std::string::npos);

        showPage(2);
        QCOMPARE(logFolder()->text(), q(DefaultLogFolder()));
    }

    void theKeyboardReachesEveryControlInLayoutOrder() {
        scratch->writeSettings("[Settings]\nlog=1\n");
        open();
        showPage(2);
        afterList()->setFocus();
        QStringList visited;
        for (int i = 0; i < 4; ++i) {
            visited << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(visited,
                 (QStringList{"afterList", "recordLogCheck", "logFolderEdit", "chooseLogFolderButton"}));
        for (const char* name : {"afterList", "logFolderEdit", "chooseLogFolderButton"})
            QVERIFY2(!widget(name)->accessibleName().isEmpty(), name);
        QVERIFY(!widget("chooseLogFolderButton")->accessibleDescription().isEmpty());

        // Enter and Escape do nothing on the page.
        for (const char* name : {"afterList", "logFolderEdit"})
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
                QTest::keyClick(widget(name), key);
                QVERIFY(widget("preferencesPage")->isVisible());
                QVERIFY(frame->isVisible());
            }
    }

    void recordLogStandsOnTheFrameOnWhite() {
        open();
        showPage(2);
        // Right of its text the check box shows the page's white, not a button colour.
        const QImage shown = recordLog()->grab().toImage();
        QCOMPARE(shown.pixelColor(shown.width() - 2, 1), QColor(Qt::white));
    }
};

LUMARCH_UI_TEST_MAIN(PreferencesPageTest)
#include "PreferencesPageTest.moc"
