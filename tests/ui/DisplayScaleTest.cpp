// The windows' lines at the display scale the test runs at (QT_SCALE_FACTOR: 1, 1.5 and 2, one CTest
// test each), read from the pixels of the grabbed windows: every edge of the group boxes and of the
// file list shows, beside the "Record Log" check box too, the Output frame's buttons keep clear of its
// bottom line, and a focus frame is crisp: whole device pixels, no grey in between.

#include "FileListPage.h"
#include "MainWindow.h"
#include "OptionsDialog.h"
#include "PreferencesPage.h"
#include "UiTestSupport.h"

#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <cmath>

namespace {

// Whether the pixel is part of a line: clearly darker than the white of the windows.
bool inked(const QImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return false;
    return qGray(image.pixel(x, y)) < 225;
}

// The widget's rectangle in the device pixels of its window's grabbed image (not rounded).
QRectF deviceRect(const QWidget* widget, double scale) {
    const QRect logical(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    return QRectF(logical.x() * scale, logical.y() * scale, logical.width() * scale,
                  logical.height() * scale);
}

// Which of twelve points along the edge from `from` to `to` (device pixels) have no line within two
// device pixels across the edge; empty when the line is whole.
QList<QPoint> gapsAlong(const QImage& image, QPointF from, QPointF to) {
    QList<QPoint> gaps;
    const bool horizontal = std::abs(to.x() - from.x()) > std::abs(to.y() - from.y());
    for (int i = 0; i < 12; ++i) {
        const QPointF at = from + (to - from) * (i / 11.0);
        const int x = static_cast<int>(std::floor(at.x())), y = static_cast<int>(std::floor(at.y()));
        bool found = false;
        for (int across = -2; across <= 2 && !found; ++across)
            found = horizontal ? inked(image, x, y + across) : inked(image, x + across, y);
        if (!found) gaps << QPoint(x, y);
    }
    return gaps;
}

QString described(const QList<QPoint>& gaps) {
    QStringList points;
    for (const QPoint& gap : gaps)
        points << QStringLiteral("%1,%2").arg(gap.x()).arg(gap.y());
    return points.join(QLatin1Char(' '));
}

} // namespace

class DisplayScaleTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<UiScratch> scratch;
    std::unique_ptr<MainWindow> frame;
    double scale = 1;

    // Checks that the outline of `widget` shows along its four edges (inset `inset` logical pixels;
    // the top edge `topInset` down and only right of `topFrom`, a share of its width, where a title or
    // check box covers its start).
    void checkOutline(const QImage& image, const QWidget* widget, double topInset = 0, double topFrom = 0.1) {
        const QRectF r = deviceRect(widget, scale);
        const double top = r.top() + topInset * scale;
        const double bottom = r.bottom() - 2 * scale, right = r.right() - 2 * scale;
        const struct {
            const char* edge;
            QPointF from, to;
        } edges[] = {
            {"left",
             {r.left() + 0.5 * scale, top + 0.3 * (bottom - top)},
             {r.left() + 0.5 * scale, bottom - 3 * scale}},
            {"right", {right, top + 0.3 * (bottom - top)}, {right, bottom - 3 * scale}},
            {"top",
             {r.left() + topFrom * r.width(), top + 0.5 * scale},
             {right - 3 * scale, top + 0.5 * scale}},
            {"bottom", {r.left() + 0.1 * r.width(), bottom}, {right - 3 * scale, bottom}},
        };
        for (const auto& edge : edges) {
            const QList<QPoint> gaps = gapsAlong(image, edge.from, edge.to);
            QVERIFY2(gaps.isEmpty(),
                     qPrintable(QStringLiteral("%1: the %2 edge is missing at %3")
                                    .arg(widget->objectName(), QLatin1String(edge.edge), described(gaps))));
        }
    }
    // The frame's top line of a titled group box lies about the middle of its title: how far down, in
    // logical pixels, the first line right of the title is found.
    double titleLine(const QImage& image, const QGroupBox* group) const {
        const QRectF r = deviceRect(group, scale);
        const int x = static_cast<int>(r.left() + 0.9 * r.width());
        for (int y = static_cast<int>(r.top()); y < r.top() + group->fontMetrics().height() * scale; ++y)
            if (inked(image, x, y)) return (y - r.top()) / scale;
        return 0; // none: the check of the top edge fails
    }

  private slots:
    void initTestCase() {
        scale = qApp->devicePixelRatio();
        qInfo("display scale %g", scale);
    }
    void init() { scratch = std::make_unique<UiScratch>(); }
    void cleanup() {
        frame.reset();
        scratch.reset();
    }

    void theOptionsDialogsGroupBoxesAreWhole() {
        OptionsDialog dialog(EnteredOptions{});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage image = dialog.grab().toImage();
        QCOMPARE(image.devicePixelRatio(), scale);
        for (const char* name : {"passwordGroup", "dpiGroup", "pageRangeGroup"}) {
            auto* group = child<QGroupBox>(&dialog, name);
            checkOutline(image, group, titleLine(image, group), 0.75);
        }
    }

    void theFileListPagesLinesAreWhole() {
        scratch->writeSettings("[Settings]\noutMode=1\n"); // the destination's buttons enabled
        frame = openMainWindow(scratch->store());
        QVERIFY(frame);
        const QImage image = frame->grab().toImage();
        checkOutline(image, child<QTreeView>(frame.get(), "fileList"));
        for (const char* name : {"outputGroup", "defaultGroup"}) {
            auto* group = child<QGroupBox>(frame.get(), name);
            checkOutline(image, group, titleLine(image, group), 0.75);
        }
        // "..." and "Open" keep at least a device pixel of white from the Output frame's bottom line.
        const QRectF output = deviceRect(child<QWidget>(frame.get(), "outputGroup"), scale);
        for (const char* name : {"chooseDestinationButton", "openDestinationButton"}) {
            const QRectF button = deviceRect(child<QWidget>(frame.get(), name), scale);
            const int x = static_cast<int>(button.center().x());
            int line = static_cast<int>(output.bottom()) - 1;
            while (line > button.bottom() && !inked(image, x, line))
                --line;
            int buttonBottom = static_cast<int>(button.bottom()) + 1;
            while (buttonBottom > button.top() && !inked(image, x, buttonBottom))
                --buttonBottom;
            QVERIFY2(line - buttonBottom >= 2,
                     qPrintable(QStringLiteral("%1 ends at %2, the frame's line at %3")
                                    .arg(name)
                                    .arg(buttonBottom)
                                    .arg(line)));
        }
    }

    void thePreferencesPagesLinesAreWhole() {
        frame = openMainWindow(scratch->store());
        QVERIFY(frame);
        clickFrame(*frame, frame->navigationRect(2).center());
        QTRY_VERIFY(frame->preferencesPage()->isVisible());
        const QImage image = frame->grab().toImage();
        auto* after = child<QGroupBox>(frame.get(), "afterGroup");
        checkOutline(image, after, titleLine(image, after), 0.75);
        // The log group's top line runs through the middle of "Record Log", and on right of it.
        auto* log = child<QGroupBox>(frame.get(), "logGroup");
        checkOutline(image, log, 0, 0.3);
    }

    // A focused push button's dotted frame: each dot whole device pixels of the text's colour, none
    // smeared grey.
    void aFocusFrameIsCrisp() {
        OptionsDialog dialog(EnteredOptions{});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* ok = child<QPushButton>(&dialog, "okButton");
        ok->setFocus();
        QTRY_VERIFY(ok->hasFocus());
        const QImage focused = ok->grab().toImage();
        dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"))->setFocus();
        QTRY_VERIFY(!ok->hasFocus());
        const QImage plain = ok->grab().toImage();
        QCOMPARE(focused.size(), plain.size());
        // The pixels the focus changed, away from the button's label: its dots, black, nothing grey.
        int changed = 0, grey = 0;
        for (int y = 0; y < focused.height(); ++y) {
            for (int x = 0; x < focused.width(); ++x) {
                if (focused.pixel(x, y) == plain.pixel(x, y)) continue;
                const bool nearText = std::abs(y - focused.height() / 2) < focused.height() / 4 &&
                                      std::abs(x - focused.width() / 2) < focused.width() / 4;
                if (nearText) continue;
                ++changed;
                // A shade between the dots' black and the white (Fusion's blue outline of the default
                // button aside): a dot smeared over part of a device pixel.
                const QColor colour = focused.pixelColor(x, y);
                const bool neutral = std::abs(colour.red() - colour.green()) < 12 &&
                                     std::abs(colour.green() - colour.blue()) < 12;
                if (neutral && qGray(colour.rgb()) > 60 && qGray(colour.rgb()) < 200) ++grey;
            }
        }
        QVERIFY(changed > 20);
        QVERIFY2(grey == 0,
                 qPrintable(QStringLiteral("%1 of %2 changed pixels are grey").arg(grey).arg(changed)));
    }
};

LUMARCH_UI_TEST_MAIN(DisplayScaleTest)
#include "DisplayScaleTest.moc"
