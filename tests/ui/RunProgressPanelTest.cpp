// The run's progress above Convert as it is drawn: the summary with a long output folder, and the
// lines under the bar when Stop's text and the files waiting show at once.

#include "RunProgressPanel.h"
#include "UiTestSupport.h"

#include <QLabel>
#include <QTest>

namespace {

// The bands of pixel rows in `image` that hold ink (a pixel darker than mid-grey): its lines of text.
int inkedBands(const QImage& image) {
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
        bool inked = false;
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = qGray(image.pixel(x, y)) < 128;
        if (inked && !inBand) ++bands;
        inBand = inked;
    }
    return bands;
}

} // namespace

class RunProgressPanelTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<QWidget> page;
    RunProgressPanel* panel = nullptr;

    QLabel* label(const char* name) const { return child<QLabel>(page.get(), name); }

  private slots:
    void init() {
        page = std::make_unique<QWidget>();
        page->resize(600, 400);
        panel = new RunProgressPanel(page.get());
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }
    void cleanup() { page.reset(); }

    // A long output folder is one line, shortened in the middle and shortened again when the column
    // changes; the whole summary is the label's text and tooltip.
    void aLongOutputFolderTakesOneLineShortenedInTheMiddle() {
        const QString folder =
            QStringLiteral("/home/ann/quarterly-reports-2026-north-east/converted-html-pages-for-the-board/");
        const QString summary = "Converted 1 of 1 files. Output: " + folder;
        panel->showSummary(summary, folder);
        QLabel* shown = label("runSummaryLabel");
        QCOMPARE(panel->shownSummary(), summary);
        QCOMPARE(shown->text(), summary);
        QCOMPARE(shown->toolTip(), summary);

        const QString line = panel->shownSummaryFolder();
        QVERIFY2(line.contains(QChar(0x2026)), qPrintable(line));
        QVERIFY(line.startsWith(QLatin1String("/h")));
        QVERIFY(line.endsWith(QLatin1String("d/")));
        QVERIFY(shown->fontMetrics().horizontalAdvance(line) <= shown->contentsRect().width());
        // The words take a line or two in the narrow column, the folder one more: the path is no
        // longer broken over lines of its own.
        const int lines = inkedBands(shown->grab().toImage());
        QVERIFY2(lines >= 2 && lines <= 3, qPrintable(QString::number(lines)));

        // Wide enough, the whole folder shows.
        shown->resize(1000, shown->height());
        QCOMPARE(panel->shownSummaryFolder(), folder);

        // Beside each PDF: no folder line, the words wrap.
        panel->showSummary(QStringLiteral("Converted 1 of 1 files. Output: beside each PDF"));
        QCOMPARE(panel->shownSummaryFolder(), QString());
    }

    // Stop's four-line text and the line on files waiting show one under the other, whole, within the
    // panel.
    void stoppingAndFilesWaitingShowOneUnderTheOther() {
        RunProgress progress;
        const auto now = RunProgress::Clock::now();
        progress.start({1000, 2000}, now);
        progress.startFile(0);
        panel->showProgress(progress, now, RunProgressPanel::Stopping::AfterCurrentFiles);
        panel->showWaitingFiles(12);
        QLabel* stopping = label("runTimeLeftLabel");
        QLabel* waiting = label("runWaitingLabel");
        QCOMPARE(stopping->text(), QLatin1String(RunProgressPanel::kStopping));
        QCOMPARE(waiting->text(), QStringLiteral("12 files will be added when this run ends."));
        QVERIFY(waiting->isVisible());
        for (QLabel* line : {stopping, waiting}) {
            QVERIFY2(line->heightForWidth(line->width()) <= line->height(), line->objectName().toLatin1());
            QVERIFY2(panel->rect().contains(line->geometry()), qPrintable(QStringLiteral("%1 at %2 +%3 in %4")
                                                                              .arg(line->objectName())
                                                                              .arg(line->y())
                                                                              .arg(line->height())
                                                                              .arg(panel->height())));
        }
        QVERIFY2(
            stopping->geometry().bottom() < waiting->geometry().top(),
            qPrintable(
                QStringLiteral("%1 %2").arg(stopping->geometry().bottom()).arg(waiting->geometry().top())));
        QVERIFY(label("runFileLabel")->geometry().bottom() < stopping->geometry().top());

        // Back to the time left, one line, and nothing waiting.
        panel->showProgress(progress, now, RunProgressPanel::Stopping::No);
        panel->showWaitingFiles(0);
        QVERIFY(!waiting->isVisible());
        QVERIFY(stopping->height() < waiting->fontMetrics().lineSpacing() * 2);
    }
};

LUMARCH_UI_TEST_MAIN(RunProgressPanelTest)
#include "RunProgressPanelTest.moc"
